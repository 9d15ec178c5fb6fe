#include "engine/jni/JavaMessageBridge.h"

#include <exception>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/jni/JavaClass.h"
#include "engine/jni/JavaString.h"
#include "engine/scene/GameObject.h"

namespace engine {
namespace {

// The native method's body. No C++ exception may cross into the Java frames above it.
void JNICALL NativeSendMessage(JNIEnv* env, jclass, jstring objectName, jstring methodName,
                               jstring message) {
    try {
        JavaMessageBridge::Post(FromJavaString(env, objectName), FromJavaString(env, methodName),
                                FromJavaString(env, message));
    } catch (const std::exception& e) {
        Log::Error(std::string("JavaMessageBridge: message dropped: ") + e.what());
    }
}

}  // namespace

bool JavaMessageBridge::Register(const JavaClass& javaClass, std::string_view nativeName) {
    return javaClass.RegisterNative(nativeName,
                                    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                                    reinterpret_cast<void*>(&NativeSendMessage));
}

void JavaMessageBridge::Post(std::string objectName, std::string methodName, std::string message) {
    App::Post([objectName = std::move(objectName), methodName = std::move(methodName),
               message = std::move(message)] {
        // SendMessage logs the object or method it did not find.
        GameObject::SendMessage(objectName, methodName, message);
    });
}

}  // namespace engine
