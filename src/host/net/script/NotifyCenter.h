#pragma once
// NotifyCenter: where the game network meets the Lua scripts on the main thread.
//
// Sending: a script message becomes an instruction for its module, action and business server
// (ModuleServer) and goes to the connection bridge; a message with a response callback is marked
// DILIGENT (alone, over HTTP), every other one stays LAZY (merged over the socket).
// Receiving: every instruction that the bridge lets through is queued (Notify); once per frame
// Tick hands the queue to the script function "netReceiveHandle" as one table each, for about
// 100 ms at most, and runs work that other threads posted (runUiThread), one item per round.
// Also: client error reports (each distinct text once per process), the system instructions for
// foreground, background and logout, and a stand-alone TCP reachability test (NetTest).
//
// Threads: Current, runUiThread and Notify are safe from any thread (the posted-work list and the
// received-instruction list each have their own lock; Tick never holds both, and runs posted
// work and script handlers after releasing them, so posting threads never wait for script code).
// Every other operation is main-thread only. NetTest runs on its own NetThread (joined by the
// bridge's disposal or JoinAll). The Lua machine is found through the state installed with
// SetLuaState (the script layer installs it when it registers the network bindings); Tick stops
// while there is none or it has closed.

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/net/protocol/InstructData.h"
#include "host/net/protocol/Message.h"
#include "host/net/script/ModuleServer.h"

namespace engine {
class LuaState;
class LuaFunction;
}  // namespace engine

namespace host {

using Runable = std::function<void()>;

class NotifyCenter {
public:
    // The handling time of one tick after which no further instruction is delivered.
    static constexpr std::int64_t kTickBudgetMs = 100;

    // The single instance, created on first use. Main thread: the network threads reach the
    // center through Current() and runUiThread, which never create it.
    static std::shared_ptr<NotifyCenter> Instance();
    // The single instance if one exists (no creation); any thread. The connection bridge creates
    // the center when it starts, so it exists while the network runs; after Dispose it stays
    // gone until the main thread asks for a new one, and what network threads hand over
    // meanwhile is dropped rather than re-creating it for the next session to receive.
    static std::shared_ptr<NotifyCenter> Current();
    // Forgets the Lua handler and drops the single instance (queued items go with it).
    static void Dispose();
    // Current()->RunUiThread(work); the work is dropped (with a warning) when there is no
    // center. Any thread.
    static void runUiThread(Runable work);
    // The Lua machine whose "netReceiveHandle" receives the instructions. Tick checks at every
    // use whether the state is still open. nullptr removes it. Main thread.
    static void SetLuaState(engine::LuaState* state);
    // The start scene's pause/resume handling of the network: tells the bridge whether the
    // application is in the foreground, then Offline() when paused, Online() when resumed.
    // Online, Offline and Logout do nothing while no bridge exists (the network is unused).
    static void OnApplicationPause(bool paused);

    // Routing and marks (the script API).
    void PutModuleServer(std::int32_t modelId, const std::string& servreType);
    void SyncModuleServerTag(const std::string& serverType, std::int32_t serverTag);
    // The server tag of a module; nothing when the module has no entry.
    const ModuleServer* GetModuleServer(std::int32_t modelId) const;
    void AddActionTag(std::int32_t module, std::int32_t action);
    void AddActionTags(std::int32_t module, const std::vector<std::int32_t>& actions);
    bool NeedHandle(std::int32_t module, std::int32_t action) const;
    void AddSendLazyActionId(std::int32_t action);
    const std::vector<std::int32_t>& SendLazyActionIds() const { return sendLazyActionIds; }
    // False (with an error log) when the action is already marked.
    bool AddIgnoreAction(std::int32_t action);
    bool IsIgnoreAction(std::int32_t action) const;

    // Sending (main thread).
    void Send(std::int32_t module, std::int32_t action, MessagePtr msg);
    void Send(std::int32_t module, std::int32_t action, std::int32_t serverTag, MessagePtr msg);
    void Online();
    void Offline();
    // Sends ACTION_LOGOUT, then sleeps 25 ms so that it can leave before a teardown.
    void Logout();
    void ClientThrowErrorLog(const std::string& msg);
    void ClientThrowErrorLog(const std::exception& e);

    // Main-thread delivery.
    void RunUiThread(Runable work);
    void Notify(InstructDataPtr instructData);
    void Tick();
    // Instructions waiting for the scripts / posted work waiting (for tests and the ping line).
    size_t PendingInstructions();
    size_t PendingWork();

    // Connects to ip:port with a 1000 ms wait on a new thread; `callback` receives 1 (connected)
    // or 0 on the main thread.
    void NetTest(const std::string& ip, std::int32_t port, std::function<void(int)> callback);
    // Cancels the connection and disposes the bridge.
    void Close();

    ~NotifyCenter();

private:
    // Members added here end in '_'; the others keep the system's own names.
    NotifyCenter() = default;
    // Builds the table of `instruct` and calls the handler; false when nothing was delivered
    // because the Lua machine or its handler is missing (the tick stops).
    bool Deliver(engine::LuaState& state, const InstructData& instruct);

    std::set<std::string> handleActionTags;
    std::map<std::int32_t, std::string> ignoreNetErrorAction;
    std::map<std::int32_t, ModuleServer> moduleServers;
    std::map<std::string, std::string> errorLogs;
    std::vector<std::int32_t> sendLazyActionIds;

    std::recursive_mutex runableMutex_;
    std::deque<Runable> RunableFuns;
    std::mutex receiveMutex_;
    std::deque<InstructDataPtr> mReceiveData;
    // Instructions Tick has taken out of mReceiveData and not delivered yet (main thread only);
    // their number is readable from any thread.
    std::deque<InstructDataPtr> taken_;
    std::atomic<size_t> takenCount_{0};

    std::unique_ptr<engine::LuaFunction> netReceiveHandle;
};

}  // namespace host
