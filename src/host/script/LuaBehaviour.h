#pragma once
// LuaBehaviour: the component that attaches one Lua script to one scene object.
//
// BindScript(name, initParam) binds the script `name` (a dotted module name, a.b.View): its
// class name is the part after the last "." (View). A fresh bind runs the chunk, loaded through
// LuaMgr's module loader, in a private environment whose reads fall through to the globals,
// so every bound object gets its own class table; it then sets View.transform, View.classname,
// View.gameObject and one View.<object name> per template injection, and calls View:start(p).
// Binding the same class name again (also from another module, a.b.View then c.View) is a
// rebind: View:restart(p) only, the chunk is not run again. Another class name retires the old
// script first (View:ondestroy(), "destroy in View", injections dropped).
//
// While "openUpdate" was true in the last bind's initParam, View:update() runs every frame and
// View:lateUpdate() after all updates. A chunk that defines no table under its class name binds
// with no life-cycle call and no path values; Evn is then nil.
//
// Errors: BindScript catches everything and logs the "BindScript ERROR" banner with the
// traceback; the frame calls, ondestroy and onAnimEvent are protected calls whose errors reach
// the state's error reporter with a traceback (the frame goes on for the other components).
// Once the Lua state is gone (LuaMgr::IS_LUA_DISPOSE, or a state closed before the object is
// destroyed) no Lua call is made: destruction only drops the references.
//
// NOT thread safe: main thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"

struct lua_State;

namespace engine {
class LuaState;
}

namespace host {

// One reference wired in an object template: the object `value`, passed to the script as
// the component of type `component` when it has one ("" or "GameObject": the object itself).
struct Injection {
    std::string component;
    engine::Ref<engine::GameObject> value;
};

// The life-cycle functions of a bound script's class table, in slot order. Each call is a
// method call on the table (the table is the first argument); a function the table lacks
// raises "no such function <name>" inside the protected call.
class LuaScriptItf {
public:
    // The six functions, in slot order.
    enum class Slot { start, restart, update, lateUpdate, ondestroy, onAnimEvent, Count };
    static constexpr const char* kSlotNames[] = {"start",      "restart",   "update",
                                                 "lateUpdate", "ondestroy", "onAnimEvent"};

    LuaScriptItf() = default;
    explicit LuaScriptItf(engine::LuaTable table);

    bool Valid() const { return table_.Valid(); }
    const engine::LuaTable& Table() const { return table_; }

    engine::LuaCallResult start(const engine::LuaTable& initParam) const;
    engine::LuaCallResult restart(const engine::LuaTable& initParam) const;
    engine::LuaCallResult update() const;
    engine::LuaCallResult lateUpdate() const;
    engine::LuaCallResult ondestroy() const;
    engine::LuaCallResult onAnimEvent(const std::string& param) const;

    // The protected method call itself, without a result record (the frame calls): true when
    // it ran; a failure is reported through the state's error reporter, and its message stored
    // in `error` when given.
    bool Call(Slot slot, const engine::LuaValue* arg, std::string* error) const;

private:
    engine::LuaCallResult Invoke(Slot slot, const engine::LuaValue* arg) const;

    engine::LuaTable table_;
    // Registry slots of the six names' Lua strings in the table's state (the state keeps them
    // for its lifetime), so a call pushes its name without hashing the text.
    std::array<int, static_cast<int>(Slot::Count)> names_{};
};

class LuaBehaviour final : public engine::Component {
public:
    LuaBehaviour() = default;
    // Instantiation copies the wiring (injections), never a bound script.
    LuaBehaviour(const LuaBehaviour& other);

    static void Register();

    std::vector<Injection> injections;
    std::string classname;
    std::string bindedLuaFile;
    bool isOpenUpdate = false;

    void BindScript(const std::string& luaFileNamespace, const engine::LuaTable& initParam);
    // The class table (scriptEnv[classname]); nil when there is none.
    engine::LuaValue Evn() const;
    void onAnimEvent(const std::string& param);

    // Whether a fresh bind has happened (a Lua environment is held).
    bool HasScriptEnv() const { return scriptEnv.Valid(); }

protected:
    void Awake() override {}
    void Start() override {}
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    bool CanCall() const;
    void FreshBind(const std::string& luaFileNamespace, const engine::LuaTable& initParam);
    void Inject(lua_State* L, int classTable);
    void Retire();

    engine::LuaState* luaEnv = nullptr;  // the state of the last fresh bind (may be closed)
    LuaScriptItf luaScriptItf;
    engine::LuaTable scriptEnv;
    bool held_ = false;  // a script or an environment was set since the last retirement
};

// Registers the script components (LuaBehaviour, UpdateListener, the engine's ShadowProjector) with
// the component registry; idempotent.
void RegisterScriptComponents();

}  // namespace host

namespace engine {

// {"component": "Text", "value": {"ref": "label"}}; a null or absent value stays empty and is
// reported when the script is bound.
template <>
struct FieldReader<host::Injection> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, host::Injection& out) {
        if (!value.is_object()) return ctx.error = "expected {component, value}", false;
        if (auto it = value.find("component"); it != value.end() && !it->is_null()) {
            if (!FieldReader<std::string>::Read(*it, ctx, out.component)) return false;
        }
        if (auto it = value.find("value"); it != value.end()) {
            if (!FieldReader<Ref<GameObject>>::Read(*it, ctx, out.value)) return false;
        }
        return true;
    }
};

}  // namespace engine
