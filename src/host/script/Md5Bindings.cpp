// Md5Util for the scripts: MD5 as 32 lower-case hexadecimal digits of a text, of the bytes of a
// Lua string (all of them, from an offset, or a count from an offset) and of a file.

#include <string>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "host/script/BindingSupport.h"
#include "host/script/HostBindings.h"
#include "host/util/Md5Util.h"

namespace host {

void BindMd5Util(engine::LuaState& state) {
    state.Class("Md5Util")
        .Static("GetFromString", [](const std::string& s) { return Md5Util::GetFromString(s); })
        .Static(
            "GetFromBytes",
            [](const std::string& bytes) { return Md5Util::GetFromBytes(binding::ToBytes(bytes)); })
        .Static("GetFromBytes",
                [](const std::string& bytes, int offset) {
                    return Md5Util::GetFromBytes(binding::ToBytes(bytes), offset);
                })
        .Static("GetFromBytes",
                [](const std::string& bytes, int offset, int count) {
                    return Md5Util::GetFromBytes(binding::ToBytes(bytes), offset, count);
                })
        .Static("GetMD5HashFromFile", &Md5Util::GetMD5HashFromFile);
}

}  // namespace host
