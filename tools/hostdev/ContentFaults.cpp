/*
 * Reads fault rules from JSON and deals them out one request at a time. Load passes the file's
 * text to Parse, which builds the rules through ReadList and ReadFault. Parsing stops at the first
 * mistake with a message and returns nothing, so half-read rules do not get out. Next then chooses
 * the fault for each request and moves the counters on, under the mutex that copying also takes.
 */
#include "ContentFaults.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace hostdev {
namespace {

using Json = nlohmann::json;

// Sets just the members present, so {} leaves the defaults and none() stays true. The text in `at`
// opens each message with the place, such as requests[1]. After a failure the fault may be partly
// filled, and the callers drop it.
bool ReadFault(const Json& json, ContentFault& fault, std::string& error, const std::string& at) {
    if (!json.is_object()) {
        error = at + ": a fault must be a JSON object";
        return false;
    }
    for (const auto& [key, value] : json.items()) {
        // The type is tested first because get would throw on a string; 1.5 is refused as well. A
        // number above the signed 64-bit range wraps to a negative one and falls below `low`,
        // which is 0 or more in each call.
        auto integer = [&](std::int64_t low, std::int64_t high, std::int64_t& out) {
            if (!value.is_number_integer() || value.get<std::int64_t>() < low ||
                value.get<std::int64_t>() > high) {
                error = at + ": \"" + key + "\" must be a whole number from " +
                        std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            out = value.get<std::int64_t>();
            return true;
        };
        std::int64_t number = 0;
        if (key == "delayMs") {
            if (!integer(0, 600000, number)) return false;
            fault.delayMs = static_cast<int>(number);
        } else if (key == "rateBytesPerSec") {
            // Starts at 1 because 0 in this field means no limit.
            if (!integer(1, INT64_MAX, number)) return false;
            fault.rateBytesPerSec = number;
        } else if (key == "cutAfterBytes") {
            // Here 0 is a real value, a cut before the first byte of the body; no cut is -1.
            if (!integer(0, INT64_MAX, number)) return false;
            fault.cutAfterBytes = number;
        } else if (key == "wrongBytes") {
            if (!value.is_boolean()) {
                error = at + ": \"wrongBytes\" must be true or false";
                return false;
            }
            fault.wrongBytes = value.get<bool>();
        } else if (key == "status") {
            if (!integer(400, 599, number)) return false;
            fault.status = static_cast<int>(number);
        } else {
            // An unknown member is an error, so a misspelled name does not quietly turn into no
            // fault.
            error = at + ": unknown member \"" + key + "\"";
            return false;
        }
    }
    return true;
}

// The callers have already checked that the JSON is an array. An empty object in it still takes up
// a turn, which lets a list skip a request.
bool ReadList(const Json& json, std::vector<ContentFault>& out, std::string& error,
              const std::string& at) {
    for (std::size_t i = 0; i < json.size(); ++i) {
        ContentFault fault;
        if (!ReadFault(json[i], fault, error, at + "[" + std::to_string(i) + "]")) return false;
        out.push_back(fault);
    }
    return true;
}

}  // namespace

// Gives, for example, "delayMs=300,wrongBytes". A new member must be added to none() too, or a
// fault with that member alone would print as "none".
std::string ContentFault::Describe() const {
    if (none()) return "none";
    std::string text;
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : ",") + part; };
    if (delayMs) add("delayMs=" + std::to_string(delayMs));
    if (rateBytesPerSec) add("rateBytesPerSec=" + std::to_string(rateBytesPerSec));
    if (cutAfterBytes >= 0) add("cutAfterBytes=" + std::to_string(cutAfterBytes));
    if (wrongBytes) add("wrongBytes");
    if (status) add("status=" + std::to_string(status));
    return text;
}

// A mutex cannot be copied, so the new object gets its own and the other's is held while reading.
// The counters are copied too: a copy goes on from where the source stood.
ContentFaults::ContentFaults(const ContentFaults& other) {
    std::lock_guard lock(other.mutex_);
    paths_ = other.paths_;
    requests_ = other.requests_;
    requestCount_ = other.requestCount_;
}

ContentFaults& ContentFaults::operator=(const ContentFaults& other) {
    // Assigning to itself would lock the same mutex twice below.
    if (this == &other) return *this;
    // Takes both locks without risk of deadlock when two threads assign a to b and b to a at once.
    std::scoped_lock lock(mutex_, other.mutex_);
    paths_ = other.paths_;
    requests_ = other.requests_;
    requestCount_ = other.requestCount_;
    return *this;
}

std::optional<ContentFaults> ContentFaults::Parse(const std::string& text, std::string& error) {
    // The last argument turns exceptions off; bad text gives a discarded value instead.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        error = "the faults file is not JSON";
        return std::nullopt;
    }
    if (!json.is_object()) {
        error = "the faults file must hold a JSON object";
        return std::nullopt;
    }
    ContentFaults faults;
    for (const auto& [key, value] : json.items()) {
        if (key == "paths") {
            if (!value.is_object()) {
                error = "\"paths\" must be an object of URL paths";
                return std::nullopt;
            }
            for (const auto& [path, rule] : value.items()) {
                // Next looks up the exact path of the request, which begins with a slash, so a key
                // without one would not match.
                if (path.empty() || path[0] != '/') {
                    error = "paths: \"" + path + "\" must start with /";
                    return std::nullopt;
                }
                PathRule parsed;
                const std::string at = "paths[\"" + path + "\"]";
                // An empty list is accepted: the path is then served normally and does not fall
                // back to "requests".
                if (rule.is_array()) {
                    if (!ReadList(rule, parsed.turns, error, at)) return std::nullopt;
                } else {
                    ContentFault fault;
                    if (!ReadFault(rule, fault, error, at)) return std::nullopt;
                    // The rule holds exactly one fault, which is what lets Next take front()
                    // without checking for an empty list.
                    parsed.always = true;
                    parsed.turns.push_back(fault);
                }
                faults.paths_[path] = std::move(parsed);
            }
        } else if (key == "requests") {
            if (!value.is_array()) {
                error = "\"requests\" must be a list of faults";
                return std::nullopt;
            }
            if (!ReadList(value, faults.requests_, error, "requests")) return std::nullopt;
        } else {
            error = "unknown member \"" + key + "\" (expected \"paths\" and \"requests\")";
            return std::nullopt;
        }
    }
    return faults;
}

std::optional<ContentFaults> ContentFaults::Load(const std::string& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the faults file " + file;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), error);
}

ContentFault ContentFaults::Next(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Counted before the path lookup, so a request with its own path rule uses up a number too.
    // With "requests" [A, B], if the first request matches a path rule, the next one without a
    // rule gets B.
    const std::size_t request = requestCount_++;
    if (auto it = paths_.find(path); it != paths_.end()) {
        PathRule& rule = it->second;
        if (rule.always) return rule.turns.front();
        // Each request takes one turn. With two faults in the list the third request gets an empty
        // fault, whatever "requests" holds for it.
        if (rule.used < rule.turns.size()) return rule.turns[rule.used++];
        return {};
    }
    if (request < requests_.size()) return requests_[request];
    return {};
}

}  // namespace hostdev
