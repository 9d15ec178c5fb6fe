#pragma once
// A handle on a Java class, found by name, with static method calls by name.
//
// The method's JNI signature comes from the boxed arguments and the result type asked for, so
// `CallStaticString("greet", {"a", 2})` calls `static String greet(String, int)`. A call fails,
// logging why and returning nothing (nullopt, or false for CallStatic), when there is no Java VM,
// the class was not found, no static method has that name and signature, or the method throws;
// a thrown exception is cleared and never leaves the call. Every local reference a call makes is
// released before it returns, so calls can be made in any number from native threads.
//
// Ownership: the handle holds a global reference to the class for its own lifetime.
// Thread safety: calls may be made from any thread (each uses its own thread's JNI environment);
// a handle must not be moved or destroyed while another thread uses it.

#include <jni.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/jni/JavaArg.h"

namespace engine {

class JavaClass {
public:
    // Finds the class; `name` uses dots or slashes ("com.example.Util"). Check IsValid.
    explicit JavaClass(std::string_view name);
    ~JavaClass();
    JavaClass(const JavaClass&) = delete;
    JavaClass& operator=(const JavaClass&) = delete;
    JavaClass(JavaClass&& other) noexcept;
    JavaClass& operator=(JavaClass&& other) noexcept;

    bool IsValid() const { return class_ != nullptr; }
    // The dotted class name given to the constructor.
    const std::string& Name() const { return name_; }
    // The global reference to the class, null when not found. Owned by the handle.
    jclass Handle() const { return class_; }

    // A static void method. Returns true when it ran without throwing.
    bool CallStatic(std::string_view method, std::initializer_list<JavaArg> args = {}) const;
    // A static method returning String; a null result is "".
    std::optional<std::string> CallStaticString(std::string_view method,
                                                std::initializer_list<JavaArg> args = {}) const;
    // A static method returning int.
    std::optional<std::int32_t> CallStaticInt(std::string_view method,
                                              std::initializer_list<JavaArg> args = {}) const;
    // A static method returning boolean.
    std::optional<bool> CallStaticBool(std::string_view method,
                                       std::initializer_list<JavaArg> args = {}) const;

    // Binds the class's `static native` method `method` with the JNI `signature` to `function`.
    // Returns false (and logs) when the class has no such native method.
    bool RegisterNative(std::string_view method, std::string_view signature, void* function) const;

private:
    enum class Result { Void, String, Int, Bool };
    struct Outcome;
    Outcome Call(std::string_view method, std::initializer_list<JavaArg> args, Result result) const;
    void Release();

    std::string name_;
    jclass class_ = nullptr;
};

}  // namespace engine
