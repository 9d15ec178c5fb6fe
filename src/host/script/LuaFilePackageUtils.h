#pragma once
// The folder of the scripts in the authoring project. Nothing reads it at run time; the content
// build and the tools refer to it.

namespace host {

class LuaFilePackageUtils {
public:
    static constexpr const char* SCRIPT_PATH = "Assets/Modular/Script/";
};

}  // namespace host
