#pragma once
// Registers the LuaCall class (the scripts' main door into the host) in a state. Each family
// of operations binds itself from its own file; this is the one entry point.

namespace engine {
class LuaState;
}

namespace host {

void RegisterLuaCall(engine::LuaState& state);

}  // namespace host
