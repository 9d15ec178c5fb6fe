#pragma once
// `_v`: null and emptiness tests.
//
// isNotEmpty: false for null; a text is empty when it equals ""; a list when it holds no
// element; any other object is not empty. isEmpty is its negation.
// Stateless; safe to call from any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class _v {
public:
    template <typename T>
    static bool isNull(const T* obj) {
        return obj == nullptr;
    }
    template <typename T>
    static bool isNull(const std::shared_ptr<T>& obj) {
        return obj == nullptr;
    }
    template <typename T>
    static bool isNull(const std::optional<T>& obj) {
        return !obj.has_value();
    }
    template <typename T>
    static bool isNotNull(const T& obj) {
        return !isNull(obj);
    }

    static bool isNotEmpty(std::string_view obj) { return !obj.empty(); }
    static bool isNotEmpty(const std::string& obj) { return !obj.empty(); }
    static bool isNotEmpty(const char* obj) { return obj != nullptr && obj[0] != '\0'; }
    static bool isNotEmpty(const std::string* obj) { return obj != nullptr && !obj->empty(); }
    template <typename T>
    static bool isNotEmpty(const std::vector<T>& obj) {
        return !obj.empty();
    }
    template <typename T>
    static bool isNotEmpty(const std::vector<T>* obj) {
        return obj != nullptr && !obj->empty();
    }
    template <typename T>
    static bool isNotEmpty(const std::shared_ptr<T>& obj) {
        return obj != nullptr;
    }

    template <typename T>
    static bool isEmpty(const T& obj) {
        return !isNotEmpty(obj);
    }
};

}  // namespace host
