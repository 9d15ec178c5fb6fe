/*
 * Looks up a Java class, keeps it alive with a global reference and runs its static methods
 * through JNI. The typed calls all go through Call, which builds the signature, finds the method,
 * converts the arguments, invokes it and turns a Java exception into a logged failure. A failed
 * lookup leaves the handle without a class, and later calls check for that before they touch JNI.
 */
#include "engine/jni/JavaClass.h"

#include <algorithm>
#include <vector>

#include "engine/base/Log.h"
#include "engine/jni/JavaString.h"
#include "engine/jni/JavaVm.h"

namespace engine {
namespace {

// FindClass wants slashes while the log messages use dots, so "com.example.Util" is looked up as
// "com/example/Util".
std::string SlashedName(std::string_view name) {
    std::string slashed(name);
    std::replace(slashed.begin(), slashed.end(), '.', '/');
    return slashed;
}

std::string DottedName(std::string_view name) {
    std::string dotted(name);
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    return dotted;
}

// Pops the local frame pushed for one call, so every local reference it made is released
// whichever way the call ends.
class LocalFrame {
public:
    // PushLocalFrame returns a negative value and leaves an exception pending when it fails. No
    // frame exists then, so the destructor must not pop one, as that would release a frame
    // belonging to somebody else.
    explicit LocalFrame(JNIEnv* env) : env_(env), pushed_(env->PushLocalFrame(32) == 0) {}
    ~LocalFrame() {
        if (pushed_) env_->PopLocalFrame(nullptr);
    }
    bool pushed() const { return pushed_; }

private:
    JNIEnv* env_;
    bool pushed_;
};

}  // namespace

// The case numbers are positions in JavaArg::Value, so reordering or inserting alternatives there
// must be matched here. The default case stands for double, the last alternative.
std::string_view JavaArg::Descriptor() const {
    switch (value_.index()) {
        case 0:
            return "Ljava/lang/String;";
        case 1:
            return "Z";
        case 2:
            return "I";
        case 3:
            return "J";
        case 4:
            return "F";
        default:
            return "D";
    }
}

// Result of one call. Besides ok, Call fills in just the field that belongs to the requested
// Result; the others keep their defaults.
struct JavaClass::Outcome {
    bool ok = false;
    std::string text;
    std::int32_t number = 0;
    bool flag = false;
};

JavaClass::JavaClass(std::string_view name) : name_(DottedName(name)) {
    JNIEnv* env = JavaVm::Env();
    if (env == nullptr) {
        Log::Error("JavaClass: no Java VM for class " + name_);
        return;
    }
    jclass local = env->FindClass(SlashedName(name).c_str());
    if (local == nullptr) {
        Log::Error("JavaClass: class " + name_ + " not found: " + JavaVm::TakeException(env));
        return;
    }
    // A local reference is valid only on this thread and until control returns to Java, so the
    // handle keeps a global one. The local one is deleted at once because a native thread may not
    // return to Java for a long time, and it would pile up until then.
    class_ = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
}

JavaClass::~JavaClass() {
    Release();
}

JavaClass::JavaClass(JavaClass&& other) noexcept
    : name_(std::move(other.name_)), class_(other.class_) {
    // Only one handle may own the global reference; without this reset both destructors would
    // delete it.
    other.class_ = nullptr;
}

JavaClass& JavaClass::operator=(JavaClass&& other) noexcept {
    if (this != &other) {
        Release();
        name_ = std::move(other.name_);
        class_ = other.class_;
        other.class_ = nullptr;
    }
    return *this;
}

// Shared by the destructor and move assignment. Clearing class_ makes a second call do nothing,
// and without a JNI environment the reference is just forgotten.
void JavaClass::Release() {
    if (class_ == nullptr) return;
    if (JNIEnv* env = JavaVm::Env()) env->DeleteGlobalRef(class_);
    class_ = nullptr;
}

JavaClass::Outcome JavaClass::Call(std::string_view method, std::initializer_list<JavaArg> args,
                                   Result result) const {
    Outcome outcome;
    const std::string where = name_ + "." + std::string(method);
    if (class_ == nullptr) {
        Log::Error("JavaClass: " + where + " called on a class that was not found");
        return outcome;
    }
    JNIEnv* env = JavaVm::Env();
    if (env == nullptr) {
        Log::Error("JavaClass: no Java VM for " + where);
        return outcome;
    }
    // Declared before any reference is made, so each early return below also releases the strings
    // already converted.
    LocalFrame frame(env);
    if (!frame.pushed()) {
        Log::Error("JavaClass: no room for local references in " + where + ": " +
                   JavaVm::TakeException(env));
        return outcome;
    }

    // JNI matches signatures exactly, without Java's widening. The arguments {"a", 2} with a
    // String result give "(Ljava/lang/String;I)Ljava/lang/String;", and an int32 argument does not
    // find a method that takes a long.
    std::string signature = "(";
    for (const JavaArg& arg : args)
        signature += arg.Descriptor();
    signature += ')';
    switch (result) {
        case Result::Void:
            signature += 'V';
            break;
        case Result::String:
            signature += "Ljava/lang/String;";
            break;
        case Result::Int:
            signature += 'I';
            break;
        case Result::Bool:
            signature += 'Z';
            break;
    }
    const std::string methodName(method);
    jmethodID id = env->GetStaticMethodID(class_, methodName.c_str(), signature.c_str());
    // A failed lookup leaves a Java exception pending. TakeException both describes and clears it,
    // since few JNI functions may be called while one is pending.
    if (id == nullptr) {
        Log::Error("JavaClass: no static method " + where + signature + ": " +
                   JavaVm::TakeException(env));
        return outcome;
    }

    // One jvalue per argument, in order. It is a union without a type tag, so the member written
    // must agree with the descriptor that went into the signature.
    std::vector<jvalue> values(args.size());
    std::size_t i = 0;
    for (const JavaArg& arg : args) {
        jvalue& v = values[i++];
        const JavaArg::Value& value = arg.value();
        if (const auto* text = std::get_if<std::string>(&value)) {
            v.l = ToJavaString(env, *text);
            if (v.l == nullptr) {
                Log::Error("JavaClass: argument of " + where +
                           " not converted: " + JavaVm::TakeException(env));
                return outcome;
            }
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            v.z = *flag ? JNI_TRUE : JNI_FALSE;
        } else if (const auto* i32 = std::get_if<std::int32_t>(&value)) {
            v.i = *i32;
        } else if (const auto* i64 = std::get_if<std::int64_t>(&value)) {
            v.j = *i64;
        } else if (const auto* f = std::get_if<float>(&value)) {
            v.f = *f;
        } else {
            v.d = std::get<double>(value);
        }
    }

    const jvalue* argv = values.empty() ? nullptr : values.data();
    switch (result) {
        case Result::Void:
            env->CallStaticVoidMethodA(class_, id, argv);
            break;
        case Result::String: {
            auto text = static_cast<jstring>(env->CallStaticObjectMethodA(class_, id, argv));
            // The string may be read only when nothing was thrown, because GetStringLength must
            // not be called with an exception pending. A null result without an exception becomes
            // "".
            if (!env->ExceptionCheck()) outcome.text = FromJavaString(env, text);
            break;
        }
        case Result::Int:
            outcome.number = env->CallStaticIntMethodA(class_, id, argv);
            break;
        case Result::Bool:
            outcome.flag = env->CallStaticBooleanMethodA(class_, id, argv) == JNI_TRUE;
            break;
    }
    // After a throw the returned number or flag has no meaning, so a fresh Outcome is returned in
    // place of the partly filled one.
    if (env->ExceptionCheck()) {
        Log::Error("JavaClass: " + where + " threw " + JavaVm::TakeException(env));
        return Outcome{};
    }
    outcome.ok = true;
    return outcome;
}

bool JavaClass::CallStatic(std::string_view method, std::initializer_list<JavaArg> args) const {
    return Call(method, args, Result::Void).ok;
}

// Keeps a failed call (nullopt) apart from a method that returned null or an empty string (both
// "").
std::optional<std::string> JavaClass::CallStaticString(std::string_view method,
                                                       std::initializer_list<JavaArg> args) const {
    Outcome outcome = Call(method, args, Result::String);
    if (!outcome.ok) return std::nullopt;
    return std::move(outcome.text);
}

std::optional<std::int32_t> JavaClass::CallStaticInt(std::string_view method,
                                                     std::initializer_list<JavaArg> args) const {
    const Outcome outcome = Call(method, args, Result::Int);
    if (!outcome.ok) return std::nullopt;
    return outcome.number;
}

// The optional itself tests true whenever the call succeeded, even if Java returned false, so
// callers must look at the value inside.
std::optional<bool> JavaClass::CallStaticBool(std::string_view method,
                                              std::initializer_list<JavaArg> args) const {
    const Outcome outcome = Call(method, args, Result::Bool);
    if (!outcome.ok) return std::nullopt;
    return outcome.flag;
}

bool JavaClass::RegisterNative(std::string_view method, std::string_view signature,
                               void* function) const {
    JNIEnv* env = JavaVm::Env();
    if (class_ == nullptr || env == nullptr) {
        Log::Error("JavaClass: cannot bind native " + std::string(method) + " of " + name_);
        return false;
    }
    const std::string methodName(method);
    const std::string sig(signature);
    // The views need not end in NUL, so both texts are copied into strings that outlive the
    // RegisterNatives call. The casts are there because some jni.h versions declare these fields
    // as plain char*.
    JNINativeMethod native{const_cast<char*>(methodName.c_str()), const_cast<char*>(sig.c_str()),
                           function};
    if (env->RegisterNatives(class_, &native, 1) != JNI_OK) {
        Log::Error("JavaClass: " + name_ + " has no native method " + methodName + sig + ": " +
                   JavaVm::TakeException(env));
        return false;
    }
    return true;
}

}  // namespace engine
