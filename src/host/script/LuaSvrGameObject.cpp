#include "host/script/LuaSvrGameObject.h"

#include <exception>

#include "host/logging/_l.h"

namespace host {
namespace {

void RunGuarded(const std::function<void()>& action, const char* what) {
    try {
        action();
    } catch (const std::exception& ex) {
        _l::e(ex);
    } catch (...) {
        _l::e("LuaSvrGameObject.{0} failed", what);
    }
}

}  // namespace

void LuaSvrGameObject::Update() {
    if (onUpdate) RunGuarded(onUpdate, "onUpdate");
}

void LuaSvrGameObject::OnDestroy() {
    if (!onDestroy) return;
    StopAllRoutines();
    // Copied first: the call may tear down whatever owns the callback's captures.
    const std::function<void()> action = onDestroy;
    RunGuarded(action, "onDestroy");
}

void LuaSvrGameObject::OnApplicationQuit() {
    _l::l("OnApplicationQuit");
}

}  // namespace host
