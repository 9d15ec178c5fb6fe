#pragma once
// One Lua 5.3 state with the standard libraries, owned by the host.
//
// Everything here belongs to the thread that created the state (its owner thread); the Lua
// state is not thread safe. Tables and functions taken from the state stay usable while it is
// open and become inert when it closes (see LuaRef). Failures are reported, not raised: a Lua
// error in a chunk or a call comes back as a failed result with a traceback, and also goes to
// the error reporter (by default the engine log at error level).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"

struct lua_State;

namespace engine {

namespace detail {
struct LuaAnchor;
class LuaBindingStore;
}  // namespace detail

class LuaClass;

using LuaRunResult = LuaCallResult;

class LuaState {
public:
    // Finds the bytes of a module by the name given to `require`; nothing when it has none
    // (the search then goes on with the next searcher).
    using Searcher = std::function<std::optional<std::string>(const std::string& name)>;

    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    bool IsOpen() const { return L_ != nullptr; }
    // Closes the state: every held table and function becomes inert. Idempotent.
    void Close();
    // The raw state for binding code; nullptr once closed.
    lua_State* L() const { return L_; }
    // The LuaState that owns `L` (any thread of it), or nullptr.
    static LuaState* From(lua_State* L);

    // Loads and runs `chunk` under `chunkName` in the global environment.
    LuaRunResult DoString(std::string_view chunk, std::string_view chunkName = "chunk");

    // Adds a module searcher, tried after package.preload and before Lua's own file
    // searchers, in the order added. The bytes are loaded as a chunk named "@" + name.
    void AddSearcher(Searcher searcher);

    LuaTable NewTable(int arraySize = 0, int recordSize = 0);
    LuaTable Globals();
    LuaValue GetGlobal(std::string_view name);
    void SetGlobal(std::string_view name, const LuaValue& value);
    // The global function `name`; not Valid() when absent or not a function.
    LuaFunction GetGlobalFunction(std::string_view name);

    // Periodic housekeeping: releases references dropped on other threads and runs a full
    // garbage collection.
    void Tick();

    // The host class `name` as a Lua global (created on first use, shared by later calls).
    LuaClass Class(std::string_view name);
    // A global table of numbers (an enumeration for the scripts).
    void Enum(std::string_view name,
              const std::vector<std::pair<std::string, std::int64_t>>& values);
    // The same for a C++ enumeration E; bound functions taking E then refuse other numbers
    // with a message that lists the valid values. (Defined in LuaClass.h.)
    template <typename E>
    void Enum(std::string_view name,
              const std::vector<std::pair<std::string, std::int64_t>>& values);

    // Where errors of chunks and calls are reported. Passing nullptr restores the default.
    void SetErrorReporter(std::function<void(const std::string&)> reporter);
    void ReportError(const std::string& message) const;

    // Internal to the binding.
    const std::shared_ptr<detail::LuaAnchor>& Anchor() const { return anchor_; }
    detail::LuaBindingStore& Bindings() { return *bindings_; }
    // Calls the function lying below its `nargs` arguments on top of `L`'s stack, protected
    // and with a traceback handler; pops the function and the arguments and returns the
    // results (or the reported error).
    LuaCallResult ProtectedCall(lua_State* L, int nargs);

private:
    lua_State* L_ = nullptr;
    std::shared_ptr<detail::LuaAnchor> anchor_;
    std::vector<std::unique_ptr<Searcher>> searchers_;
    std::unique_ptr<detail::LuaBindingStore> bindings_;
    std::function<void(const std::string&)> reporter_;
};

}  // namespace engine
