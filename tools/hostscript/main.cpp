// hostscript: the script test runner of the host (see ScriptRunner.h).

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "ScriptRunner.h"

namespace {

// Turns the command line into an Options value, hands it to RunScripts and maps the returned
// totals to the exit code. Arguments are read left to right, so whichever of a help request or a
// bad option comes first decides the outcome. No script runs until the whole line has parsed and
// named at least one file. The help text goes to standard output on request and to standard error
// after a usage error.
void PrintHelp(std::ostream& out) {
    out << R"(hostscript [--project DIR] [--lua-path DIR]... [--dt S] FILE.lua...

Runs Lua test files in a real Lua state of the host with the host classes registered, on the
virtual clock. The scripts use step(n) to advance n frames (each frame also advances bundle
loading, as the login scene does), check(cond, msg) to record an assertion and
touch(phase, x, y) to press ("began"), move or release ("ended") touch 0 at a screen point,
applied at the next frame. Prints one line per failed check or Lua error and "N passed, M failed" last; exits
with 1 when anything failed, 2 on a usage error.

  --project DIR    DIR/HostClient/Assets is the data folder, DIR/GameTag.txt the game tag.
                   A built project (its StreamingAssets holds the package manifest
                   constRes.dat, as hostpack makes it) runs in the packaged-content mode: the
                   manifest is read and every packaged bundle is loaded before each file, so
                   templates, sprites and scripts load by name. Any other project is loose:
                   modules come from its files and templates from its Templates/ folder.
                   Without --project: loose files only, no assets.
  --lua-path DIR   a folder searched for modules before the file's own folder (repeatable)
  --dt S           seconds per frame (default 0.016667)
)";
}

}  // namespace

int main(int argc, char** argv) {
    hostscript::Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value but comes last fails its own branch and falls through to
        // the "--" one, which reports it as incomplete.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            PrintHelp(std::cout);
            return 0;
        } else if (arg == "--project" && hasValue) {
            options.project = args[++i];
        } else if (arg == "--lua-path" && hasValue) {
            options.luaPaths.push_back(args[++i]);
        } else if (arg == "--dt" && hasValue) {
            char* end = nullptr;
            const std::string& value = args[++i];
            const float dt = std::strtof(value.c_str(), &end);
            // The first test catches text with no number, the second trailing characters ("0.02s"
            // stops at the "s"). Writing !(dt > 0) rather than dt <= 0 also rejects NaN, which
            // compares false with everything.
            if (end == value.c_str() || *end != '\0' || !(dt > 0)) {
                std::cerr << "hostscript: --dt needs a positive number of seconds\n";
                return 2;
            }
            options.dt = dt;
        } else if (arg.rfind("--", 0) == 0) {
            std::cerr << "hostscript: unknown or incomplete option " << arg << "\n";
            PrintHelp(std::cerr);
            return 2;
        } else {
            options.files.push_back(arg);
        }
    }
    if (options.files.empty()) {
        PrintHelp(std::cerr);
        return 2;
    }
    const hostscript::Totals totals = hostscript::RunScripts(options);
    return totals.failed == 0 ? 0 : 1;
}
