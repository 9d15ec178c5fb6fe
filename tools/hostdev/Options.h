#pragma once
// The command line of one hostdev subcommand: "--name value" options and --help. Errors are
// printed as "hostdev <command>: ..." on stderr; a command that gets false from Parse or a
// reader returns exit status 2.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hostdev {

class Options {
public:
    // `known` lists the option names that take a value (e.g. "--port"), `flags` those that
    // take none (e.g. "--json"). An option given twice keeps every value (see GetAll).
    Options(std::string command, std::set<std::string> known, std::set<std::string> flags = {});

    // Reads `args`; false (after printing why) for an unknown option or a missing value.
    bool Parse(const std::vector<std::string>& args);
    bool help() const { return help_; }

    // The option's (last) value, or "" when it was not given.
    std::string Get(const std::string& name) const;
    // Every value of an option, in order.
    std::vector<std::string> GetAll(const std::string& name) const;
    // Whether a flag was given.
    bool Has(const std::string& name) const { return values_.contains(name); }
    // A port from 0 to 65535; nullopt stays when the option was not given. False (after
    // printing why) for anything else.
    bool Port(const std::string& name, std::optional<int>& port) const;
    // Prints "hostdev <command>: <message> (see --help)" and returns false.
    bool Fail(const std::string& message) const;

private:
    std::string command_;
    std::set<std::string> known_;
    std::set<std::string> flags_;
    std::map<std::string, std::vector<std::string>> values_;
    bool help_ = false;
};

}  // namespace hostdev
