/*
 * Keeps one process-wide handler and forwards named events to it, containing whatever the handler
 * throws so that the code raising an event carries on.
 */
#include "host/resources/ScriptEventHook.h"

#include <exception>

#include "host/logging/_l.h"

namespace host {
namespace {

// A function-local static is built on first use, so Set works even during static initialisation.
ScriptEventHook::Handler& Slot() {
    static ScriptEventHook::Handler handler;
    return handler;
}

}  // namespace

void ScriptEventHook::Set(Handler handler) {
    Slot() = std::move(handler);
}

void ScriptEventHook::Call2Lua(const std::string& funName, const Fields& data) {
    const Handler handler = Slot();  // the handler may replace itself
    if (!handler) {
        _l::w("script event dropped (no script handler):" + funName);
        return;
    }
    try {
        handler(funName, data);
    } catch (const std::exception& ex) {
        _l::e(ex);
    } catch (...) {
        _l::e("script event handler failed:" + funName);
    }
}

}  // namespace host
