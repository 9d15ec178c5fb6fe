/*
 * Translates between key codes and their names through one table, searched from the front in both
 * directions. The table is built on the first lookup and does not change afterwards, so a name
 * handed out as a view into it stays valid until static objects are destroyed at exit.
 */
#include "engine/input/KeyCode.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

const std::vector<std::pair<KeyCode, std::string>>& Names() {
    static const std::vector<std::pair<KeyCode, std::string>> names = [] {
        std::vector<std::pair<KeyCode, std::string>> list = {
            {KeyCode::None, "None"},
            {KeyCode::Backspace, "Backspace"},
            {KeyCode::Tab, "Tab"},
            {KeyCode::Return, "Return"},
            {KeyCode::Escape, "Escape"},
            {KeyCode::Space, "Space"},
            {KeyCode::Delete, "Delete"},
            {KeyCode::UpArrow, "UpArrow"},
            {KeyCode::DownArrow, "DownArrow"},
            {KeyCode::RightArrow, "RightArrow"},
            {KeyCode::LeftArrow, "LeftArrow"},
            {KeyCode::Menu, "Menu"},
            {KeyCode::Mouse0, "Mouse0"},
            {KeyCode::Mouse1, "Mouse1"},
            {KeyCode::Mouse2, "Mouse2"},
        };
        // The digit, letter and function key rows are computed by counting up from the first code
        // of each run, so Alpha0 to Alpha9, A to Z and F1 to F12 must stay consecutive in KeyCode.
        for (int i = 0; i < 10; ++i) {
            list.emplace_back(static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i),
                              std::string("Alpha").append(std::to_string(i)));
        }
        for (int i = 0; i < 26; ++i) {
            list.emplace_back(static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i),
                              std::string(1, static_cast<char>('A' + i)));
        }
        for (int i = 0; i < 12; ++i) {
            list.emplace_back(static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i),
                              std::string("F").append(std::to_string(i + 1)));
        }
        return list;
    }();
    return names;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A code without a row gives "None", the same text as KeyCode::None.
std::string_view KeyCodeName(KeyCode key) {
    for (const auto& [code, name] : Names()) {
        if (code == key) return name;
    }
    return "None";
}

// Parsing "None" succeeds with KeyCode::None, while an unknown name gives nullopt. Case is ignored
// but the whole name is needed: "alpha1" is found, "1" is not.
std::optional<KeyCode> ParseKeyCode(std::string_view name) {
    for (const auto& [code, text] : Names()) {
        if (SameIgnoringCase(text, name)) return code;
    }
    return std::nullopt;
}

}  // namespace engine
