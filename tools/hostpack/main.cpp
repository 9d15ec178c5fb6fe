// hostpack: the content build (see CommandLine.h and `hostpack --help`).

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"

int main(int argc, char** argv) {
    try {
        return hostpack::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::exception& ex) {
        std::cerr << "hostpack: " << ex.what() << "\n";
        return 1;
    }
}
