/*
 * Keeps the process's Java VM in one atomic pointer and gives each thread its JNI environment.
 * Create, Adopt or a lookup of an existing VM fills the pointer, and Env starts from it, attaching
 * the thread if the VM does not know it yet. A thread-local object undoes that attachment when the
 * thread ends.
 */
#include "engine/jni/JavaVm.h"

#include <atomic>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/jni/JavaString.h"

namespace engine {
namespace {

std::atomic<JavaVM*> g_vm{nullptr};
std::mutex g_createMutex;
bool g_createAttempted = false;  // guarded by g_createMutex

// Detaches the thread at its end when Env attached it. The main thread of a VM created here is
// attached by JNI_CreateJavaVM itself and is never detached by us.
struct ThreadAttachment {
    JavaVM* vm = nullptr;
    ~ThreadAttachment() {
        if (vm != nullptr) vm->DetachCurrentThread();
    }
};
// Its vm stays null on threads that were already attached, so they are not detached behind their
// owner's back.
thread_local ThreadAttachment t_attachment;

}  // namespace

bool JavaVm::Create(const std::vector<std::string>& options) {
    std::lock_guard lock(g_createMutex);
    if (g_createAttempted || Get() != nullptr) {
        Log::Error("JavaVm: a Java VM exists already in this process");
        return false;
    }
    // Set before the attempt and not reset on failure, so a second Create is refused even when the
    // first did not start a VM.
    g_createAttempted = true;
    std::vector<JavaVMOption> vmOptions(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        // Points into the caller's strings without copying; they outlive the JNI_CreateJavaVM
        // call.
        vmOptions[i].optionString = const_cast<char*>(options[i].c_str());
        vmOptions[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    // An option the VM does not recognize makes the start fail.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    const jint rc = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK || vm == nullptr) {
        Log::Error("JavaVm: the Java VM did not start (code " + std::to_string(rc) + ")");
        return false;
    }
    g_vm.store(vm);
    return true;
}

void JavaVm::Adopt(JavaVM* vm) {
    if (vm != nullptr) g_vm.store(vm);
}

JavaVM* JavaVm::Get() {
    JavaVM* vm = g_vm.load();
    if (vm != nullptr) return vm;
    jsize count = 0;
    if (JNI_GetCreatedJavaVMs(&vm, 1, &count) == JNI_OK && count > 0 && vm != nullptr) {
        JavaVM* expected = nullptr;
        // Stores the found VM only if the pointer is still null, so a concurrent Adopt or Create
        // is not overwritten; the reload returns whichever was stored.
        g_vm.compare_exchange_strong(expected, vm);
        return g_vm.load();
    }
    return nullptr;
}

JNIEnv* JavaVm::Env() {
    JavaVM* vm = Get();
    if (vm == nullptr) return nullptr;
    JNIEnv* env = nullptr;
    const jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (rc == JNI_OK) return env;
    // Only a detached thread can be helped by attaching; another error, such as an unsupported
    // version, gives null.
    if (rc != JNI_EDETACHED) return nullptr;
    // The VM does not wait for daemon threads when it shuts down. Later calls on this thread
    // succeed in GetEnv and do not get here.
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
        Log::Error("JavaVm: this thread cannot be attached to the Java VM");
        return nullptr;
    }
    t_attachment.vm = vm;
    return env;
}

std::string JavaVm::TakeException(JNIEnv* env) {
    if (env == nullptr || !env->ExceptionCheck()) return "";
    jthrowable error = env->ExceptionOccurred();
    // Must come before the lookups below, which may not run with an exception pending.
    env->ExceptionClear();
    std::string text = "java exception";
    if (error != nullptr) {
        // Throwable.toString() gives "class: message"; a failure here is cleared and ignored.
        jclass throwable = env->FindClass("java/lang/Throwable");
        jmethodID toString =
            throwable ? env->GetMethodID(throwable, "toString", "()Ljava/lang/String;") : nullptr;
        if (toString != nullptr) {
            auto described = static_cast<jstring>(env->CallObjectMethod(error, toString));
            if (env->ExceptionCheck()) {
                env->ExceptionClear();
            } else if (described != nullptr) {
                text = FromJavaString(env, described);
                env->DeleteLocalRef(described);
            }
        } else {
            // Looking up Throwable or its toString failed and left a new exception; the generic
            // text is returned.
            env->ExceptionClear();
        }
        if (throwable != nullptr) env->DeleteLocalRef(throwable);
        env->DeleteLocalRef(error);
    }
    return text;
}

}  // namespace engine
