/*
 * Parses a command's arguments into a map from option name to values, which the getters read, so
 * Parse has to run first. Bad input is reported on standard error and returned as false.
 */
#include "Options.h"

#include <iostream>

namespace hostdev {

Options::Options(std::string command, std::set<std::string> known, std::set<std::string> flags)
    : command_(std::move(command)), known_(std::move(known)), flags_(std::move(flags)) {}

bool Options::Parse(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            help_ = true;
            return true;
        }
        if (flags_.contains(arg)) {
            // Indexing alone creates an empty entry, which records the flag without a value.
            values_[arg];
            continue;
        }
        if (!known_.contains(arg)) return Fail("unknown option " + arg);
        if (i + 1 >= args.size()) return Fail(arg + " needs a value");
        // The next argument is the value even if it begins with a dash. Repeats accumulate: GetAll
        // returns them all, Get and Port use the last.
        values_[arg].push_back(args[++i]);
    }
    return true;
}

std::string Options::Get(const std::string& name) const {
    const auto it = values_.find(name);
    return it == values_.end() || it->second.empty() ? std::string() : it->second.back();
}

std::vector<std::string> Options::GetAll(const std::string& name) const {
    const auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>() : it->second;
}

bool Options::Port(const std::string& name, std::optional<int>& port) const {
    const auto it = values_.find(name);
    // An absent option is no error and leaves port as the caller set it.
    if (it == values_.end() || it->second.empty()) return true;
    const std::string& text = it->second.back();
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        // stoi reads "80x" as 80, so the length test refuses trailing text.
        if (used == text.size() && value >= 0 && value <= 65535) {
            port = value;
            return true;
        }
    } catch (const std::exception&) {
    }
    return Fail(name + " needs a number from 0 to 65535");
}

bool Options::Fail(const std::string& message) const {
    std::cerr << "hostdev " << command_ << ": " << message << " (see --help)\n";
    return false;
}

}  // namespace hostdev
