/*
 * Joins the scripts to the network. Send wraps a message into an instruction for
 * InstructionBrideg; Notify queues what arrives, and Tick passes it on to the Lua function
 * netReceiveHandle. Work from other threads waits in a second queue that Tick also serves, and
 * each queue has its own mutex. Received instructions reach the scripts only after SetLuaState has
 * named an open Lua machine. The tables of module servers and action ids kept here are filled by
 * their own methods and are not locked.
 */
#include "host/net/script/NotifyCenter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>
#include <lua5.3/lua.hpp>

#include <chrono>
#include <thread>
#include <typeinfo>

#include "engine/lua/LuaAnchor.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"
#include "host/logging/LogExcerpt.h"
#include "host/logging/SingleLogMgr.h"
#include "host/logging/_l.h"
#include "host/net/process/ConnectProcess.h"
#include "host/net/process/InstructionBrideg.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/transport/NetThread.h"
#include "host/util/Md5Util.h"
#include "host/util/TcpConnect.h"

namespace host {

namespace {

// A message can be as large as a frame (16 MiB): the send and receive lines show its first
// 4 KiB, enough for the messages one reads while debugging, and its length.
constexpr std::size_t kLoggedMessageBytes = 4096;

// A static inside a function is built on first use, so callers in other files do not depend on the
// order in which globals are initialised.
std::mutex& InstanceMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<NotifyCenter>& Slot() {
    static std::shared_ptr<NotifyCenter> instance;
    return instance;
}

// The Lua machine: its anchor tells whether it is still open. Main thread only.
std::weak_ptr<engine::detail::LuaAnchor>& LuaMachine() {
    static std::weak_ptr<engine::detail::LuaAnchor> anchor;
    return anchor;
}

engine::LuaState* CurrentLuaState() {
    // Null covers three cases: no machine was set, its anchor is gone, or the anchor remains but
    // its L was cleared.
    auto anchor = LuaMachine().lock();
    if (!anchor || anchor->L == nullptr) return nullptr;
    return anchor->owner;
}

// The dash keeps pairs apart that would otherwise run together: module 1, action 23 gives "1-23"
// and module 12, action 3 gives "12-3".
std::string ActionKey(std::int32_t module, std::int32_t action) {
    return std::to_string(module) + "-" + std::to_string(action);
}

std::string TextOf(const MessagePtr& msg) {
    return msg ? msg->ToString() : std::string();
}

// One connection attempt with a bounded wait; true when connected. A text that is not a
// numeric IPv4 address throws (the caller logs it).
bool TryConnect(const std::string& ip, std::int32_t port, int waitMs) {
    in_addr addr{};
    if (::inet_pton(AF_INET, ip.c_str(), &addr) != 1) throw std::runtime_error("bad address " + ip);
    const TcpConnectResult attempt = TcpConnect::Connect(ip, port, waitMs);
    // Only the outcome counts, so the socket is closed as soon as the connection stands.
    if (attempt.ok()) ::close(attempt.fd);
    return attempt.ok();
}

}  // namespace

// Creates the center when there is none, also after Dispose. Code that must not bring it back uses
// Current, which may return null.
std::shared_ptr<NotifyCenter> NotifyCenter::Instance() {
    std::lock_guard lock(InstanceMutex());
    if (!Slot()) Slot().reset(new NotifyCenter());
    return Slot();
}

std::shared_ptr<NotifyCenter> NotifyCenter::Current() {
    std::lock_guard lock(InstanceMutex());
    return Slot();
}

void NotifyCenter::Dispose() {
    // Declared outside the locked block so that the last reference is released after the mutex is
    // free. A destructor that came back to Instance or Current under the lock would deadlock.
    std::shared_ptr<NotifyCenter> old;
    {
        std::lock_guard lock(InstanceMutex());
        old = std::move(Slot());
    }
    // Done explicitly because other holders may keep the center alive; the Lua function is let go
    // now, not when the last of them finishes.
    if (old) old->netReceiveHandle.reset();
}

NotifyCenter::~NotifyCenter() = default;

void NotifyCenter::runUiThread(Runable work) {
    // Uses Current so that work posted after Dispose is dropped instead of creating a new center.
    if (auto center = Current()) {
        center->RunUiThread(std::move(work));
    } else {
        _l::w("notification center disposed: posted work dropped");
    }
}

void NotifyCenter::SetLuaState(engine::LuaState* state) {
    // The anchor is held weakly, so this does not keep the machine alive. Passing null detaches
    // it, and Tick then has nothing to deliver to.
    LuaMachine() = state ? std::weak_ptr<engine::detail::LuaAnchor>(state->Anchor())
                         : std::weak_ptr<engine::detail::LuaAnchor>();
}

void NotifyCenter::OnApplicationPause(bool paused) {
    // The bridge is told the opposite of `paused`: true when the application is in front.
    const bool focus = !paused;
    if (auto bridge = InstructionBrideg::Current()) bridge->ChangedBackend(focus);
    if (paused) {
        Instance()->Offline();
    } else {
        Instance()->Online();
    }
}

void NotifyCenter::PutModuleServer(std::int32_t modelId, const std::string& servreType) {
    // The first registration of a module wins; a later call with another type changes nothing. The
    // server tag stays 0 until SyncModuleServerTag supplies it.
    moduleServers.try_emplace(modelId, ModuleServer(servreType));
}

void NotifyCenter::SyncModuleServerTag(const std::string& serverType, std::int32_t serverTag) {
    // Several modules may share one server type, so the loop goes through all of them and does not
    // stop at the first match.
    for (auto& [module, server] : moduleServers) {
        if (server.ServerType == serverType) server.ServerTag = serverTag;
    }
}

const ModuleServer* NotifyCenter::GetModuleServer(std::int32_t modelId) const {
    auto it = moduleServers.find(modelId);
    return it == moduleServers.end() ? nullptr : &it->second;
}

void NotifyCenter::AddActionTag(std::int32_t module, std::int32_t action) {
    handleActionTags.insert(ActionKey(module, action));
}

void NotifyCenter::AddActionTags(std::int32_t module, const std::vector<std::int32_t>& actions) {
    for (auto action : actions)
        AddActionTag(module, action);
}

bool NotifyCenter::NeedHandle(std::int32_t module, std::int32_t action) const {
    return handleActionTags.count(ActionKey(module, action)) > 0;
}

void NotifyCenter::AddSendLazyActionId(std::int32_t action) {
    sendLazyActionIds.push_back(action);
}

bool NotifyCenter::AddIgnoreAction(std::int32_t action) {
    if (!ignoreNetErrorAction.try_emplace(action, std::to_string(action)).second) {
        _l::e("ignore action {0} already added", action);
        return false;
    }
    return true;
}

bool NotifyCenter::IsIgnoreAction(std::int32_t action) const {
    return ignoreNetErrorAction.count(action) > 0;
}

void NotifyCenter::Send(std::int32_t module, std::int32_t action, MessagePtr msg) {
    // A module without a registered server is still sent, with tag 0; the warning is the only
    // difference.
    std::int32_t serverTag = 0;
    if (const ModuleServer* server = GetModuleServer(module)) {
        serverTag = server->ServerTag;
    } else if (_l::isPrint.load()) {
        // The aliases are looked up only for a line that is printed.
        auto& mgr = MessageMgr::Instance();
        _l::w("[{0}({1})-{2}({3})]未设置业务服", module, mgr.GetModAlias(module), action,
              mgr.GetAlias(action));
    }
    Send(module, action, serverTag, std::move(msg));
}

void NotifyCenter::Send(std::int32_t module, std::int32_t action, std::int32_t serverTag,
                        MessagePtr msg) {
    // The module travels as one byte and the action as 16 bits. Ids have to fit these sizes, as
    // the casts keep only the low bits.
    auto instruct =
        NetConstants::Make(static_cast<std::uint8_t>(module), static_cast<std::int16_t>(action));
    // A message with a callback waits for an answer, so its instruction goes out at once and alone
    // and is not merged with others.
    if (msg && msg->ResponseCallback) instruct->SendAdapte = SendAdapteType::DILIGENT;
    if (_l::isPrint.load()) {
        const ModuleServer* server = GetModuleServer(module);
        const std::string serverType = server ? server->ServerType : std::to_string(serverTag);
        auto& mgr = MessageMgr::Instance();
        const std::string actionAlias = mgr.GetAlias(action);
        // Registers the alias under which the answer is expected; Notify asks for the same kind of
        // key when it logs the elapsed time. Both happen only while printing is on.
        _l::putAction(actionAlias + "_back");
        _l::ltag("network", "send[{5}] data [{0}({1})-{2}({3})]:\n{{\n\t{4}\n}}", module,
                 mgr.GetModAlias(module), action, actionAlias,
                 LogExcerpt(TextOf(msg), kLoggedMessageBytes), serverType);
    }
    // Moved only here, because the callback test and the log line above still read the message.
    instruct->message = std::move(msg);
    instruct->serverName = static_cast<std::uint8_t>(serverTag & 0xFF);
    InstructionBrideg::Instance()->Send(instruct);
}

void NotifyCenter::Online() {
    auto bridge = InstructionBrideg::Current();
    if (!bridge) return;  // the network was never used: nothing to resume
    // Without a connection only a reconnect is started; the online instruction is sent just when
    // the connection outlived the pause.
    if (!bridge->isConnect()) {
        bridge->ReConnect();
        return;
    }
    bridge->Send(NetConstants::Make(NetConstants::MODULE_SYS, NetConstants::ACTION_ONLINE));
}

void NotifyCenter::Offline() {
    if (auto bridge = InstructionBrideg::Current())
        bridge->Send(NetConstants::Make(NetConstants::MODULE_SYS, NetConstants::ACTION_OFFLINE));
}

void NotifyCenter::Logout() {
    auto bridge = InstructionBrideg::Current();
    if (!bridge) return;
    bridge->Send(NetConstants::Make(NetConstants::MODULE_SYS, NetConstants::ACTION_LOGOUT));
    // Blocks the calling thread for 25 ms, which leaves the logout a moment to go out before the
    // caller carries on.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

void NotifyCenter::ClientThrowErrorLog(const std::exception& e) {
    try {
        ClientThrowErrorLog(std::string(e.what()) + "\r\n" + typeid(e).name());
    } catch (...) {
        // A report about a report is not worth a failure.
    }
}

void NotifyCenter::ClientThrowErrorLog(const std::string& msg) {
    auto bridge = InstructionBrideg::Current();
    // Without a connection the text goes to the local log every time and is not remembered in
    // errorLogs, so the same error can still be reported once a connection exists.
    if (!bridge || !bridge->isConnect()) {
        SingleLogMgr::Instance().WriteLog(msg);
        return;
    }
    const std::string md5 = Md5Util::GetFromString(msg);
    // While connected, each distinct text is logged and sent once; the digest serves as a short
    // key in place of the full text.
    if (errorLogs.count(md5)) return;
    SingleLogMgr::Instance().WriteLog(msg);
    errorLogs.emplace(md5, md5);
    auto instruct =
        NetConstants::Make(NetConstants::MODULE_SYS, NetConstants::ACTION_CLIENT_THROW_LOG);
    instruct->message = NoticeMssage::Make(0, msg);
    bridge->Send(instruct);
}

void NotifyCenter::RunUiThread(Runable work) {
    // Empty functions are refused here, which lets Tick treat an empty Runable as "nothing was
    // queued".
    if (!work) return;
    std::lock_guard lock(runableMutex_);
    RunableFuns.push_back(std::move(work));
}

void NotifyCenter::Notify(InstructDataPtr instructData) {
    if (!instructData) return;
    // The line is formatted before the lock is taken, so slow logging does not hold up Tick.
    if (_l::isPrint.load()) {
        auto& mgr = MessageMgr::Instance();
        const std::string actionAlias = mgr.GetAlias(instructData->action);
        _l::ltag("network", "receive data [{0}({1})-{2}({3})]:\n{{\n\t{4}\n}} use:{5}ms",
                 instructData->model, mgr.GetModAlias(instructData->model), instructData->action,
                 actionAlias, LogExcerpt(TextOf(instructData->message), kLoggedMessageBytes),
                 _l::getAction(actionAlias));
    }
    std::lock_guard lock(receiveMutex_);
    mReceiveData.push_back(std::move(instructData));
}

size_t NotifyCenter::PendingInstructions() {
    std::lock_guard lock(receiveMutex_);
    // `taken_` is used by Tick without a lock, so its size is read from takenCount_ instead. Three
    // queued and two left over from the last tick give 5.
    return mReceiveData.size() + takenCount_.load();
}

size_t NotifyCenter::PendingWork() {
    std::lock_guard lock(runableMutex_);
    return RunableFuns.size();
}

// Each round runs at most one piece of posted work and then delivers one instruction, so neither
// queue starves the other. When no instruction is waiting, the tick ends after that one piece of
// work, and the next piece runs in the next tick.
void NotifyCenter::Tick() {
    std::int64_t total = 0;
    for (;;) {
        Runable work;
        {
            // The lock covers only the removal. The work runs without it and may therefore call
            // RunUiThread itself.
            std::lock_guard lock(runableMutex_);
            if (!RunableFuns.empty()) {
                work = std::move(RunableFuns.front());
                RunableFuns.pop_front();
            }
        }
        if (work) {
            try {
                work();
            } catch (const std::exception& e) {
                _l::e(e);
                return;  // the tick ends; the error is reported, not raised
            } catch (...) {
                _l::e("posted work failed");
                return;
            }
        }
        // Only an empty `taken_` is refilled, which keeps the order of arrival: leftovers go
        // before anything newer.
        if (taken_.empty()) {
            // Everything queued is taken at once: the receiving thread meets the lock once per
            // tick rather than once per instruction. What this tick leaves is delivered first
            // by the next one.
            std::lock_guard lock(receiveMutex_);
            if (mReceiveData.empty()) return;
            // `taken_` is empty here, so the swap also leaves the receive queue empty.
            taken_.swap(mReceiveData);
        }
        // Removed before it is delivered, so a handler that fails does not get the same
        // instruction again.
        InstructDataPtr item = std::move(taken_.front());
        taken_.pop_front();
        takenCount_.store(taken_.size());
        engine::LuaState* state = CurrentLuaState();
        if (state == nullptr) return;
        const auto start = std::chrono::steady_clock::now();
        if (!Deliver(*state, *item)) return;
        // Only delivery time counts against the budget, in whole milliseconds rounded down; the
        // posted work above is not measured.
        total += std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
        // Stop once nothing is queued, or once this tick has spent its budget.
        if (total > kTickBudgetMs) return;
        // PendingInstructions takes the receive lock, so it is asked only when `taken_` has run
        // out.
        if (taken_.empty() && PendingInstructions() == 0) return;
    }
}

// Returns false when delivery cannot go on, which ends the tick, and true when the instruction is
// used up, even if no handler ran for it.
bool NotifyCenter::Deliver(engine::LuaState& state, const InstructData& instruct) {
    // The handler is cached and looked up again only when the state is a different one, so a
    // script that reassigns the global later does not replace the cached function.
    if (!netReceiveHandle || netReceiveHandle->State() != &state) {
        auto fn = state.GetGlobalFunction("netReceiveHandle");
        if (!fn.Valid()) {
            netReceiveHandle.reset();
            return false;
        }
        netReceiveHandle = std::make_unique<engine::LuaFunction>(std::move(fn));
    }
    const MessagePtr& msg = instruct.message;
    DefMessage* def = msg ? msg->AsDef() : nullptr;
    const NoticeMssage* notice = nullptr;
    if (msg && def == nullptr) {
        const Message& m = *msg;
        // Checked before anything is pushed. The exact type is compared, which makes the
        // static_cast below valid.
        if (typeid(m) != typeid(NoticeMssage)) return true;  // consumed, nothing delivered
        notice = static_cast<const NoticeMssage*>(msg.get());
    }
    lua_State* L = state.L();
    if (L == nullptr) return false;
    // The table is built on the stack and handed to the call there: no registry reference is
    // made for it. A fresh table has no metatable, so raw sets are what field sets would do.
    state.Anchor()->DrainPending();
    engine::LuaStackGuard guard(L);
    // Reserves room for the function, the table and the keys and values; lua_checkstack reports
    // failure by its result and raises no Lua error.
    if (!lua_checkstack(L, 12)) return false;
    // The function goes below its argument, the order a Lua call expects; the table built next is
    // its single argument.
    netReceiveHandle->Ref().Push(L);
    if (!lua_isfunction(L, -1)) return true;
    // Expects the table on top of the stack: once key and value are pushed it sits at -3, and the
    // raw set pops both again.
    const auto setInt = [L](const char* key, lua_Integer value) {
        lua_pushstring(L, key);
        lua_pushinteger(L, value);
        lua_rawset(L, -3);
    };
    if (def != nullptr) {
        def->PushLua(L, 2);  // room for moduleId and actionId below
    } else if (notice != nullptr) {
        // Room for msgId, code and description plus the two ids added below.
        lua_createtable(L, 0, 5);
        setInt("msgId", notice->MsgId);
        setInt("code", notice->code);
        lua_pushliteral(L, "description");
        lua_pushlstring(L, notice->description.data(), notice->description.size());
        lua_rawset(L, -3);
    } else {
        lua_createtable(L, 0, 3);
        // An instruction without a message still reaches the handler, with msgId 0, so scripts can
        // react to the action alone.
        setInt("msgId", 0);
    }
    // Added for all three kinds of table, which is why each branch has to leave its table on top.
    setInt("moduleId", instruct.model);
    setInt("actionId", instruct.action);
    // Errors of the handler are reported by the state (with a traceback); the tick goes on.
    state.ProtectedCall(L, 1);
    return true;
}

void NotifyCenter::NetTest(const std::string& ip, std::int32_t port,
                           std::function<void(int)> callback) {
    // The attempt may block for up to a second, so it runs on its own thread and captures
    // everything by value; the caller's variables may be gone by then.
    NetThread::Start("NetTest", [ip, port, callback = std::move(callback)] {
        _l::l("开始网络连接测试:{0}:{1}=========", ip, port);
        auto post = [&](int result) {
            // The callback is not called here but posted, so it runs inside Tick. It gets its own
            // copies because this thread may have ended by that time.
            if (callback) runUiThread([callback, result] { callback(result); });
        };
        try {
            if (TryConnect(ip, port, 1000)) {
                post(1);
                _l::l("网络连接测试:{0}:{1},{2}==============成功", ip, port, "True");
            } else {
                post(0);
                _l::l("网络连接测试:{0}:{1}===================================失败！！！！", ip,
                      port);
            }
        } catch (const std::exception& e) {
            // An address that is not numeric IPv4 lands here and is reported as 0, the same result
            // as a refused connection.
            _l::e(e.what());
            _l::l("网络连接测试:{0}:{1}===================================失败！！！！", ip, port);
            post(0);
        }
    });
}

void NotifyCenter::Close() {
    auto bridge = InstructionBrideg::Current();
    if (!bridge) return;
    // A connection attempt still under way is cancelled before the bridge is disposed. The queues
    // of this center are not touched.
    bridge->CancelConnect();
    bridge->Dispose();
}

}  // namespace host
