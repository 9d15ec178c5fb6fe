#pragma once
// ScriptEventHook: the one way the resources subsystem hands host events to the scripts
// ("abDownloadError" with the field "msg"; bundle loading's "LoadResError" with "pos").
//
// The script layer installs the Lua manager's event call here (LuaMgr.Call2Lua: it puts the
// fields into a Lua table, sets "funName" to the event name and calls the script function
// "CSCallLuaFun"). Until something is installed, events are logged and dropped, as Call2Lua
// drops them before the scripts have started.
//
// NOT thread safe: main thread only.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host {

class ScriptEventHook {
public:
    // The event's table, as (key, text value) pairs in order.
    using Fields = std::vector<std::pair<std::string, std::string>>;
    using Handler = std::function<void(const std::string& funName, const Fields& data)>;

    // Installs the handler (an empty one removes it).
    static void Set(Handler handler);
    // Hands the event to the handler; a handler that throws is logged, never passed on.
    static void Call2Lua(const std::string& funName, const Fields& data);
};

}  // namespace host
