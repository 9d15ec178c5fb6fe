#pragma once
// Text between the host (UTF-8) and Java (UTF-16 strings).
//
// JNI's own "UTF" calls speak modified UTF-8, which differs from UTF-8 for characters outside
// the basic plane (emoji) and for NUL; the conversions here go through UTF-16 instead, so every
// character and embedded NUL survives the trip. Invalid input becomes U+FFFD.

#include <jni.h>

#include <string>
#include <string_view>

namespace engine {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// A new local reference to a Java string holding `text`; null when the VM is out of memory
// (an exception is then pending). The caller deletes the reference.
jstring ToJavaString(JNIEnv* env, std::string_view text);

// The text of a Java string; "" for a null reference.
std::string FromJavaString(JNIEnv* env, jstring value);

}  // namespace engine
