/*
 * Reads a JSON text into lists of answer steps, one list per action, and picks the step for a
 * given request. Load reads the file and passes its text to Parse, which walks the actions and has
 * ReadStep check and convert each step. The small readers and ReadStep report a bad member by
 * throwing a Fault, which Parse turns into the error text, so callers see an empty optional and
 * not an exception. StepFor keeps no position: the caller counts the requests of an action and
 * passes the number in.
 */
#include "EntranceScenario.h"

#include <fstream>
#include <iterator>

namespace hostdev {
namespace {

using Json = nlohmann::ordered_json;

// Carries the message from the depth of a step up to Parse, the one place that catches it.
struct Fault {
    std::string what;
};

// An absent key gives the fallback, but a key that is present must hold a JSON integer: 5 passes,
// while 5.0, "5" and null are refused.
int Int(const Json& step, const char* key, int fallback, const std::string& where) {
    auto it = step.find(key);
    if (it == step.end()) return fallback;
    if (!it->is_number_integer()) throw Fault{where + ": \"" + key + "\" must be an integer"};
    return it->get<int>();
}

bool Bool(const Json& step, const char* key, const std::string& where) {
    auto it = step.find(key);
    if (it == step.end()) return false;
    if (!it->is_boolean()) throw Fault{where + ": \"" + key + "\" must be true or false"};
    return it->get<bool>();
}

std::optional<std::string> Text(const Json& step, const char* key, const std::string& where) {
    auto it = step.find(key);
    if (it == step.end()) return std::nullopt;
    if (!it->is_string()) throw Fault{where + ": \"" + key + "\" must be a text"};
    return it->get<std::string>();
}

EntranceStep ReadStep(const Json& json, const std::string& where) {
    if (!json.is_object()) throw Fault{where + " must be an object"};
    static const char* known[] = {"ret",     "data",  "msg",  "code",      "httpStatus", "badSign",
                                  "delayMs", "close", "body", "bodyBytes", "chunked"};
    // Unknown names are refused first, so that a misspelt member such as "delayMS" is reported
    // instead of silently leaving its default in force.
    for (const auto& [key, value] : json.items()) {
        bool found = false;
        for (const char* name : known)
            found = found || key == name;
        if (!found) throw Fault{where + ": unknown member \"" + key + "\""};
    }
    EntranceStep step;
    step.ret = Int(json, "ret", 1, where);
    // Any JSON type is taken, null included; without the member the step keeps its default, an
    // empty object.
    if (auto it = json.find("data"); it != json.end()) step.data = *it;
    step.msg = Text(json, "msg", where).value_or("");
    step.code = Text(json, "code", where);
    step.httpStatus = Int(json, "httpStatus", 0, where);
    // 0 stands for "not set", so it has to pass the range check; an explicit 0 means the same as
    // leaving the member out.
    if (step.httpStatus != 0 && (step.httpStatus < 100 || step.httpStatus > 599)) {
        throw Fault{where + ": \"httpStatus\" must lie between 100 and 599"};
    }
    step.badSign = Bool(json, "badSign", where);
    step.delayMs = Int(json, "delayMs", 0, where);
    if (step.delayMs < 0) throw Fault{where + ": \"delayMs\" must not be negative"};
    step.close = Bool(json, "close", where);
    step.body = Text(json, "body", where);
    // Read here and not through Int, because the size is 64 bits wide and may exceed the range of
    // an int.
    if (auto it = json.find("bodyBytes"); it != json.end()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0) {
            throw Fault{where + ": \"bodyBytes\" must be a non-negative integer"};
        }
        step.bodyBytes = it->get<std::int64_t>();
    }
    step.chunked = Bool(json, "chunked", where);
    return step;
}

}  // namespace

std::optional<EntranceScenario> EntranceScenario::Parse(std::string_view text, std::string& error) {
    // The last argument turns exceptions off: broken text comes back as a discarded value, which
    // is tested next.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        error = "the scenario is not valid JSON";
        return std::nullopt;
    }
    if (!json.is_object()) {
        error = "the scenario must be a JSON object of actions";
        return std::nullopt;
    }
    try {
        EntranceScenario scenario;
        for (const auto& [action, steps] : json.items()) {
            if (!steps.is_array()) throw Fault{"\"" + action + "\" must be a list of steps"};
            // An action with an empty list still gets an entry; StepFor treats it like an action
            // that is not there.
            auto& list = scenario.actions[action];
            for (std::size_t i = 0; i < steps.size(); ++i) {
                // Steps are counted from 1 in messages, so the first element is reported as "step
                // 1".
                list.push_back(ReadStep(steps[i], action + " step " + std::to_string(i + 1)));
            }
        }
        return scenario;
    } catch (const Fault& fault) {
        error = fault.what;
        return std::nullopt;
    }
}

std::optional<EntranceScenario> EntranceScenario::Load(const std::string& path,
                                                       std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the scenario file " + path;
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto scenario = Parse(text, error);
    if (!scenario) error = path + ": " + error;
    return scenario;
}

const EntranceStep* EntranceScenario::StepFor(const std::string& action, std::size_t n) const {
    auto it = actions.find(action);
    if (it == actions.end() || it->second.empty()) return nullptr;
    const auto& steps = it->second;
    // With two steps, n = 0 and n = 1 give the first and the second, and n = 5 gives the second
    // again. The pointer leads into `actions` and holds only until that list changes.
    return &steps[n < steps.size() ? n : steps.size() - 1];
}

}  // namespace hostdev
