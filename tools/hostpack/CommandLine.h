#pragma once
// hostpack's command line:
//
//   hostpack build --assets DIR --desc FILE --out DIR [--domain URL] [--stamp DIGITS]
//   hostpack --help
//
// Run() prints the summary to `out` and problems to `err`, and returns the exit status:
// 0 built, 1 the build failed (bad description, missing files, unwritable output), 2 usage.

#include <iosfwd>
#include <string>
#include <vector>

namespace hostpack {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
const char* HelpText();

}  // namespace hostpack
