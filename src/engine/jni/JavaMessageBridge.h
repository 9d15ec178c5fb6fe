#pragma once
// The way in from Java to scene objects: Java code calls a static native method
//   static native void <name>(String objectName, String methodName, String message)
// that this bridge binds, and the message is delivered to the named object's method
// (GameObject::SendMessage) on the main thread.
//
// Threads: the native method runs on whatever Java thread calls it; it only converts the three
// strings and posts the delivery to the main thread (App::Post), which runs it at the input stage
// of the next frame. Messages are delivered in the order they were posted. A message for an
// object or method that does not exist is logged as a warning and dropped.

#include <string>
#include <string_view>

namespace engine {

class JavaClass;

class JavaMessageBridge {
public:
    // Binds `nativeName` of `javaClass` (declared `static native void (String, String, String)`)
    // to the bridge. Returns false (and logs) when the class does not declare it.
    static bool Register(const JavaClass& javaClass, std::string_view nativeName);

    // Posts a delivery as the native method does. Safe to call from any thread.
    static void Post(std::string objectName, std::string methodName, std::string message);
};

}  // namespace engine
