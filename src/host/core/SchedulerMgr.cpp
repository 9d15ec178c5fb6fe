#include "host/core/SchedulerMgr.h"

#include <utility>

#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/util/GTools.h"

namespace host {

namespace {
engine::Ref<SchedulerMgr>& InstanceRef() {
    static engine::Ref<SchedulerMgr> instance;
    return instance;
}
}  // namespace

SchedulerMgr* SchedulerMgr::Instance() {
    auto& instance = InstanceRef();
    if (SchedulerMgr* alive = instance.get()) return alive;
    auto* object = engine::GameObject::Create("SchedulerMgr");
    engine::Object::DontDestroyOnLoad(object);
    instance = object->AddComponent<SchedulerMgr>();
    GameMgr::SetTeardownStep(TeardownStep::SchedulerMgr, [] { SchedulerMgr::Dispose(); });
    return instance.get();
}

namespace {

// The running tool entries by name; a replaced entry's flag is cleared so that it ends.
std::map<std::string, std::shared_ptr<bool>>& ToolEntries() {
    static std::map<std::string, std::shared_ptr<bool>> entries;
    return entries;
}

engine::Routine ToolRoutine(std::string name, std::shared_ptr<bool> alive,
                            std::function<bool()> tick) {
    while (*alive) {
        bool more = false;
        try {
            more = tick();
        } catch (const std::exception& ex) {
            _l::e(ex);
        }
        if (!more) break;
        co_await engine::NextFrame();
    }
    auto& entries = ToolEntries();
    if (auto it = entries.find(name); it != entries.end() && it->second == alive) entries.erase(it);
}

}  // namespace

void SchedulerMgr::InstallToolScheduler() {
    // An entry ends itself (its tick returns false) rather than being stopped from inside its
    // own call, and a new entry of the same name ends the old one.
    GTools::SetScheduler({[](const std::string& name, std::function<bool()> tick) {
        auto& entries = ToolEntries();
        if (auto it = entries.find(name); it != entries.end()) *it->second = false;
        auto alive = std::make_shared<bool>(true);
        entries[name] = alive;
        Instance()->StartRoutine(ToolRoutine(name, alive, std::move(tick)), name);
    }});
}

void SchedulerMgr::Dispose() {
    auto& instance = InstanceRef();
    if (SchedulerMgr* alive = instance.get()) {
        // The object exists only for the scheduler; destroying it ends every routine on it.
        engine::Object::DestroyImmediate(alive->gameObject());
    }
    instance = nullptr;
}

std::shared_ptr<SchedulerData> SchedulerMgr::CreateScheduler(const std::string& name,
                                                             float _startInterval, int _runCount,
                                                             float _timeInterval,
                                                             SchedulerCallback _callback) {
    try {
        if (name.empty()) {
            _l::e("The name is illegal");
            return nullptr;
        }
        if (!_callback) {
            _l::e("The name[{0}] SchedulerCallback is null", name);
            return nullptr;
        }
        if (schedulers.count(name) != 0) Stop(name);
        auto data = std::make_shared<SchedulerData>();
        data->startInterval = _startInterval;
        data->runCount = _runCount;
        data->timeInterval = _timeInterval;
        data->callback = std::move(_callback);
        schedulers[name] = data;
        // The lambda keeps the entry alive for as long as its routine runs, also after the
        // entry has left the table (a callback that stops its own name).
        data->handle = StartRoutine([data] { return data->RunFunction(); }, name);
        return data;
    } catch (const std::exception& ex) {
        _l::e(ex);
        return nullptr;
    }
}

void SchedulerMgr::Stop(const std::string& name) {
    auto it = schedulers.find(name);
    if (it == schedulers.end()) return;
    std::shared_ptr<SchedulerData> data = std::move(it->second);
    schedulers.erase(it);
    if (data && data->handle.valid()) StopRoutine(data->handle);
}

void SchedulerMgr::StopAll() {
    _l::l("SchedulerMgr StopAll");
    StopAllRoutines();
    schedulers.clear();
}

void SchedulerMgr::OnDestroy() {
    // The routines end with the object; the table goes with them.
    schedulers.clear();
}

}  // namespace host
