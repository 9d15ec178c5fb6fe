#pragma once
// The subcommands of hostdev, one per local server. Each takes the arguments after its name
// and returns the process exit status.

#include <string>
#include <vector>

namespace hostdev {

int RunEntrance(const std::vector<std::string>& args);
void PrintEntranceHelp();

int RunContent(const std::vector<std::string>& args);
void PrintContentHelp();

int RunGame(const std::vector<std::string>& args);
void PrintGameHelp();

int RunMonitor(const std::vector<std::string>& args);
void PrintMonitorHelp();
// Serves one project for development: every server at once, with its content and settings.
int RunUp(const std::vector<std::string>& args);
void PrintUpHelp();

}  // namespace hostdev
