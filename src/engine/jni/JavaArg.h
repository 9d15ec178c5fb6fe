#pragma once
// One boxed argument of a Java call: the value and the Java type it passes as.
//
//   text         -> java.lang.String   "Ljava/lang/String;"
//   bool         -> boolean            "Z"
//   std::int32_t -> int                "I"
//   std::int64_t -> long               "J"
//   float        -> float              "F"
//   double       -> double             "D"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class JavaArg {
public:
    using Value = std::variant<std::string, bool, std::int32_t, std::int64_t, float, double>;

    JavaArg(const char* text) : value_(std::string(text ? text : "")) {}
    JavaArg(std::string text) : value_(std::move(text)) {}
    JavaArg(std::string_view text) : value_(std::string(text)) {}
    JavaArg(bool value) : value_(value) {}
    JavaArg(std::int32_t value) : value_(value) {}
    JavaArg(std::int64_t value) : value_(value) {}
    JavaArg(float value) : value_(value) {}
    JavaArg(double value) : value_(value) {}

    const Value& value() const { return value_; }
    // The JNI type descriptor of this argument ("I", "Ljava/lang/String;", ...).
    std::string_view Descriptor() const;

private:
    Value value_;
};

}  // namespace engine
