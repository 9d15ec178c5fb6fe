#pragma once
// The command line of gamehost (see HelpText for every option).

#include <optional>
#include <string>

namespace gamehost {

struct CommandLine {
    std::string project;
    std::string writable;
    std::string prefs;
    std::string settings;
    std::string input;
    std::string exitOnScene;
    std::string screenshot;
    std::string audioOut;
    bool headless = false;
    bool log = false;
    bool help = false;
    bool version = false;
    // Reload changed Lua modules while running (loose-file run mode only).
    bool watch = false;
    int screenWidth = 750;
    int screenHeight = 1334;
    int fps = 60;
    std::optional<double> maxSeconds;
    std::optional<long long> maxFrames;
};

// Parses argv; false with `error` for an unknown option, a missing or bad value, or a missing
// --project (unless --help or --version was given).
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);
const char* HelpText();
// "gamehost VERSION", the host's version from the build.
std::string VersionText();

}  // namespace gamehost
