#pragma once
// ModuleServer: which business server handles a module: the server's kind and, once the scripts
// have synchronised it, which server of that kind (the tag written into each instruction).

#include <cstdint>
#include <string>

namespace host {

class ModuleServer {
public:
    explicit ModuleServer(std::string serverType) : ServerType(std::move(serverType)) {}

    std::string ServerType;
    std::int32_t ServerTag = 0;
};

}  // namespace host
