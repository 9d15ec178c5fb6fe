/*
 * Turns a text of timed events, one per line, into a list ordered by time; it only describes the
 * events and carries out none of them. Load reads a file and hands its text to Parse, which splits
 * off lines and words, reads the time and leaves the event itself to ParseEvent. The first bad
 * line ends the parse with nullopt, and the message gains the line number in Parse and the path in
 * Load.
 */
#include "engine/input/InputScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

// Runs of spaces and tabs count as one separator. The words are views into `line`, which Parse
// relies on to find where the third word begins.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Trailing blanks leave `i` equal to `start`, which would otherwise add an empty word.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool ToDouble(std::string_view text, double& out) {
    // std::from_chars for double is in GCC 11+; reject anything that is not fully a number.
    auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    // "1.5s" stops before the "s" and fails the end check. from_chars accepts "inf" and "nan", so
    // isfinite has to turn them away.
    return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
           std::isfinite(out);
}

bool ToInt(std::string_view text, int& out) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    // A number too large for int sets `ec`, and "3.5" leaves ".5" unread; both are refused.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::optional<TouchPhase> ParsePhase(std::string_view word) {
    if (word == "began") return TouchPhase::Began;
    if (word == "moved") return TouchPhase::Moved;
    if (word == "stationary") return TouchPhase::Stationary;
    if (word == "ended") return TouchPhase::Ended;
    if (word == "canceled" || word == "cancelled") return TouchPhase::Canceled;
    return std::nullopt;
}

// `word` between single quotes. Built by appending: GCC 12 reports a false -Wrestrict overlap
// for "'" + std::string(...) once it is inlined.
std::string Quoted(std::string_view word) {
    std::string quoted(1, '\'');
    quoted.append(word);
    quoted += '\'';
    return quoted;
}

// Parses one line's words after the time into `event`; returns an error text or "".
std::string ParseEvent(const std::vector<std::string_view>& w, std::string_view rest,
                       InputEvent& event) {
    // Needs at least two words, which Parse checks before the call.
    const std::string_view name = w[1];
    // Reads x and y from words `at` and `at` + 1. The size test comes first so that a short line
    // never indexes past the end.
    auto position = [&](std::size_t at) -> std::string {
        double x = 0, y = 0;
        if (w.size() <= at + 1 || !ToDouble(w[at], x) || !ToDouble(w[at + 1], y)) {
            return Quoted(name) + " needs a position x y";
        }
        event.position = {static_cast<float>(x), static_cast<float>(y)};
        return "";
    };
    if (name == "touch") {
        if (w.size() < 3) return "'touch' needs a phase and a position";
        auto phase = ParsePhase(w[2]);
        if (!phase) return "unknown touch phase '" + std::string(w[2]) + "'";
        event.kind = InputEvent::Kind::Touch;
        event.phase = *phase;
        // The words are time, "touch", phase, x, y and an optional finger: "0.5 touch began 100
        // 200 1" has six and sets finger 1. With five words the event keeps its default finger.
        if (auto e = position(3); !e.empty()) return e;
        if (w.size() == 6 && !ToInt(w[5], event.fingerId))
            return "bad finger '" + std::string(w[5]) + "'";
        if (w.size() > 6) return "too many words";
        return "";
    }
    if (name == "tap") {
        event.kind = InputEvent::Kind::Tap;
        if (auto e = position(2); !e.empty()) return e;
        // The position check already required four words, so only extra ones are left to refuse.
        if (w.size() > 4) return "too many words";
        return "";
    }
    if (name == "key") {
        if (w.size() != 4) return "'key' needs down, up or press and a key name";
        auto key = ParseKeyCode(w[3]);
        // A name that parses to None is refused too, since it stands for no key to press.
        if (!key || *key == KeyCode::None) return "unknown key '" + std::string(w[3]) + "'";
        event.key = *key;
        if (w[2] == "down" || w[2] == "up") {
            event.kind = InputEvent::Kind::Key;
            event.down = w[2] == "down";
        } else if (w[2] == "press") {
            event.kind = InputEvent::Kind::KeyPress;
        } else {
            return "'key' needs down, up or press, not '" + std::string(w[2]) + "'";
        }
        return "";
    }
    if (name == "pause" || name == "resume" || name == "quit") {
        if (w.size() != 2) return Quoted(name) + " takes no arguments";
        event.kind = name == "pause"    ? InputEvent::Kind::Pause
                     : name == "resume" ? InputEvent::Kind::Resume
                                        : InputEvent::Kind::Quit;
        return "";
    }
    if (name == "focus") {
        if (w.size() != 3) return "'focus' needs on or off";
        if (w[2] == "on" || w[2] == "true") {
            // Focus has no field of its own here; `down` carries on as true and off as false.
            event.down = true;
        } else if (w[2] == "off" || w[2] == "false") {
            event.down = false;
        } else {
            return "'focus' needs on or off, not '" + std::string(w[2]) + "'";
        }
        event.kind = InputEvent::Kind::Focus;
        return "";
    }
    if (name == "screenshot") {
        if (rest.empty()) return "'screenshot' needs a file path";
        event.kind = InputEvent::Kind::Screenshot;
        // Takes `rest` rather than the third word, so a path may hold spaces. It is copied because
        // `rest` views the parsed text, which in Load is a temporary.
        event.path = std::string(rest);
        return "";
    }
    if (name == "tilt") {
        // The two tilt values travel in the event's position field.
        event.kind = InputEvent::Kind::Tilt;
        if (auto e = position(2); !e.empty()) return e;
        if (w.size() > 4) return "too many words";
        return "";
    }
    if (name == "button") {
        if (rest.empty()) return "'button' needs an object path";
        event.kind = InputEvent::Kind::Button;
        event.path = std::string(rest);
        return "";
    }
    return "unknown event '" + std::string(name) + "'";
}

}  // namespace

std::optional<std::vector<InputEvent>> InputScript::Parse(std::string_view text,
                                                          std::string& error) {
    std::vector<InputEvent> events;
    int lineNumber = 0;
    std::size_t start = 0;
    // With `<=`, a text ending in a newline yields one last empty line, which is skipped. For
    // "a\nb" the lines end at 1 and 3, and `start` then becomes 4, past the size of 3.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Load opens the file in binary mode, so Windows line ends still carry their '\r'.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto words = Words(line);
        // Blank and comment lines are skipped but already counted, so messages give the line
        // number as an editor shows it. A '#' starts a comment only as the line's first non-blank
        // character.
        if (words.empty() || words.front().front() == '#') continue;
        const std::string prefix = "line " + std::to_string(lineNumber) + ": ";
        InputEvent event;
        event.line = lineNumber;
        if (!ToDouble(words[0], event.time) || event.time < 0) {
            error = prefix + "expected a time in seconds, not '" + std::string(words[0]) + "'";
            return std::nullopt;
        }
        if (words.size() < 2) {
            error = prefix + "an event is missing after the time";
            return std::nullopt;
        }
        // The rest of the line after the event word (a button path may hold spaces).
        std::string_view rest;
        if (words.size() > 2) {
            // The pointer difference is the third word's offset in the line. In "2 button Main
            // Menu/Play" it is 9, so `rest` is "Main Menu/Play" with its inner space kept.
            rest = line.substr(static_cast<std::size_t>(words[2].data() - line.data()));
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                rest.remove_suffix(1);
        }
        if (std::string message = ParseEvent(words, rest, event); !message.empty()) {
            error = prefix + message;
            return std::nullopt;
        }
        events.push_back(std::move(event));
    }
    // Lines may be in any time order. The sort must be stable so that events with the same time,
    // such as a key's down and up, keep the order in which they were written.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.time < b.time; });
    return events;
}

std::optional<std::vector<InputEvent>> InputScript::Load(const std::string& path,
                                                         std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the input file " + path;
        return std::nullopt;
    }
    std::stringstream text;
    // An empty file inserts nothing and sets failbit on `text`, but str() still returns an empty
    // string, which parses to an empty list and not to an error.
    text << in.rdbuf();
    auto events = Parse(text.str(), error);
    if (!events) error = path + ": " + error;
    return events;
}

}  // namespace engine
