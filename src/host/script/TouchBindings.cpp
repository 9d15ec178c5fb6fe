// The touch, drag and paging widgets for the scripts, and the scroll view face they sit on.
//
//   local l = TouchEventListener.AddOn(go)
//   l.swallowTouches = false
//   l.onClick = function(go, tag, event) print(tag, event.position.x) end
//   UIDrag: drag:AddDelegate(fn) (returns an id), drag:RemoveDelegate(fn or id)
//   UIDropDown: dd.DropDownShow = function(shown) end, dd.value, dd:AddOptions({"a", "b"})
//   PageView: pv:Init(true), pv.pageTurn = function(index) end, pv:pageTo(2, true),
//             pv:GetPageIndex(), pv.posList (a table, read only)
//   ScrollRect: content, horizontalNormalizedPosition, horizontal, vertical, inertia
//
// Callbacks are Lua functions (WidgetCallbacks.h); reading a callback field gives the function
// back. Components reach the scripts as these classes through GetComponent too.
#include <string>
#include <vector>

#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/script/LuaSceneObject.h"
#include "host/script/WidgetCallbacks.h"
#include "host/widgets/PageView.h"
#include "host/widgets/TouchEventListener.h"
#include "host/widgets/TouchWidgetTypes.h"
#include "host/widgets/UIDrag.h"
#include "host/widgets/UIDropDown.h"

namespace host {
namespace {

using binding::FromCallback;
using binding::ToCallback;
using engine::GameObject;
using engine::LuaFunction;
using engine::PointerEventData;

// Shared by both listener classes. T has to be TouchEventListener or derive from it, because the
// callback fields are reached through pointers to TouchEventListener members applied to a T. The
// accessors are still registered for T itself, so each class gets its own set.
template <typename T>
void BindListener(engine::LuaState& state, const char* name) {
    engine::LuaClass c = BindComponentClass<T>(state, name);
    c.template Property<T>(
        "swallowTouches", [](T& self) { return self.swallowTouches; },
        [](T& self, bool on) { self.swallowTouches = on; });
    using Member = TouchEventListener::Callback TouchEventListener::*;
    // The fields share one callback type, so one pair of accessors serves them all. Another event
    // with the same signature needs only a row here.
    const std::pair<const char*, Member> callbacks[] = {
        {"onTouch", &TouchEventListener::onTouch},
        {"onClick", &TouchEventListener::onClick},
        {"onDown", &TouchEventListener::onDown},
        {"onUp", &TouchEventListener::onUp},
        {"onBeginDrag", &TouchEventListener::onBeginDrag},
        {"onDrag", &TouchEventListener::onDrag},
        {"onEndDrag", &TouchEventListener::onEndDrag},
    };
    for (const auto& [field, member] : callbacks) {
        // The member pointer is captured by value, since the accessors are called long after this
        // local table has gone.
        c.template Property<T>(
            field, [member](T& self) { return FromCallback(self.*member); },
            [member](T& self, LuaFunction fn) {
                // These argument types must be exactly those of TouchEventListener::Callback.
                // FromCallback looks inside the std::function for a LuaCallback with the field's
                // own argument list. A merely convertible list, such as one with a const
                // PointerEventData&, could still be assigned, but reading the field back would
                // then give no function. Assigning nil stores an empty callback, which clears the
                // field.
                self.*member = ToCallback<GameObject*, const std::string&, PointerEventData&>(fn);
            });
    }
}

// Unlike the single callback fields of the other widgets, a drag keeps several handlers side by
// side. RemoveDelegate is bound twice and the argument's type picks the form: a number removes by
// id, a function by identity.
void BindDrag(engine::LuaState& state) {
    engine::LuaClass c = BindComponentClass<UIDrag>(state, "UIDrag");
    c.Method<UIDrag>("AddDelegate",
                     [](UIDrag& self, LuaFunction fn) {
                         // ToCallback turns nil into an empty std::function, which would otherwise
                         // be handed over as a handler with nothing to call, so nil is refused
                         // here as a script error.
                         if (!fn.Valid())
                             throw engine::LuaArgError("UIDrag.AddDelegate: a function is needed");
                         // The id returned here is what the number form of RemoveDelegate takes.
                         return self.AddDelegate(ToCallback<engine::Vector2>(fn));
                     })
        .Method<UIDrag>("RemoveDelegate", [](UIDrag& self, int id) { self.RemoveDelegate(id); })
        .Method<UIDrag>("RemoveDelegate",
                        [](UIDrag& self, LuaFunction fn) {
                            // The callbacks that came from this very Lua function.
                            self.RemoveDelegateWhere([&fn](const UIDrag::Handler& handler) {
                                // Each handler is unwrapped to its Lua function and compared by
                                // raw equality, so a function added twice matches both times. A
                                // script should keep the function it added: writing the same body
                                // again can create a different closure, which matches nothing.
                                return binding::SameFunction(FromCallback(handler), fn);
                            });
                        })
        .Property<UIDrag>("delegateCount", [](UIDrag& self) { return self.delegateCount(); });
}

// DropDownShow holds one function, so assigning another replaces it and nil empties it. Writing
// value goes through SetValue, not straight to a field, so the widget handles the change itself.
void BindDropDown(engine::LuaState& state) {
    engine::LuaClass c = BindComponentClass<UIDropDown>(state, "UIDropDown");
    c.Property<UIDropDown>(
         "DropDownShow", [](UIDropDown& self) { return FromCallback(self.DropDownShow); },
         [](UIDropDown& self, LuaFunction fn) { self.DropDownShow = ToCallback<bool>(fn); })
        .Property<UIDropDown>(
            "value", [](UIDropDown& self) { return self.value(); },
            [](UIDropDown& self, int value) { self.SetValue(value); })
        .Method<UIDropDown>(
            "AddOptions",
            [](UIDropDown& self, std::vector<std::string> texts) { self.AddOptions(texts); })
        .Method<UIDropDown>("ClearOptions", [](UIDropDown& self) { self.ClearOptions(); })
        .Method<UIDropDown>("Show", [](UIDropDown& self) { self.Show(); })
        .Method<UIDropDown>("Hide", [](UIDropDown& self) { self.Hide(); })
        .Method<UIDropDown>("IsExpanded", [](UIDropDown& self) { return self.IsExpanded(); });
}

// The paging state is bound with getters alone, so scripts can watch it but must move pages
// through pageTo or SetPageIndex. The posList getter returns by value: editing the table a script
// received leaves the widget's own list as it was.
void BindPageView(engine::LuaState& state) {
    using P = PageView;
    engine::LuaClass c = BindComponentClass<P>(state, "PageView");
    c.Property<P>(
         "pageTurn", [](P& self) { return FromCallback(self.pageTurn); },
         [](P& self, LuaFunction fn) { self.pageTurn = ToCallback<int>(fn); })
        .Method<P>("Init", [](P& self, bool loop) { self.Init(loop); })
        .Method<P>("Dispose", [](P& self) { self.Dispose(); })
        .Method<P>("pageTo",
                   [](P& self, int index, bool isAction) { self.pageTo(index, isAction); })
        .Method<P>("SetPageIndex", [](P& self, int index) { self.SetPageIndex(index); })
        .Method<P>("GetPageIndex", [](P& self) { return self.GetPageIndex(); })
        .Property<P>("currentPageIndex", [](P& self) { return self.currentPageIndex; })
        .Property<P>("posList", [](P& self) { return self.posList; })
        .Property<P>("pagePercent", [](P& self) { return self.pagePercent; })
        .Property<P>("targethorizontal", [](P& self) { return self.targethorizontal; })
        .Property<P>("isDrag", [](P& self) { return self.isDrag; })
        .Property<P>("stopMove", [](P& self) { return self.stopMove; })
        .Property<P>("openLoop", [](P& self) { return self.openLoop; })
        .Property<P>("rect", [](P& self) { return ComponentArg{self.rect.get()}; })
        .Property<P>("content", [](P& self) { return ComponentArg{self.content.get()}; })
        .Field<P>("smooting", &P::smooting)
        .Field<P>("sensitivity", &P::sensitivity);
}

}  // namespace

void BindTouchWidgets(engine::LuaState& state) {
    RegisterTouchWidgets();
    BindListener<TouchEventListener>(state, "TouchEventListener");
    // BindListener keeps its class object local, so the class is named again here to add the
    // static, after its properties are in place. AddOn's result is wrapped in a Ref, so the script
    // gets a component reference and not a bare pointer.
    state.Class("TouchEventListener").Static("AddOn", [](GameObjectArg go) {
        return engine::Ref<TouchEventListener>(TouchEventListener::AddOn(go.object));
    });
    // Gets the same swallowTouches and callback properties as the class above, but this function
    // gives it no AddOn.
    BindListener<RockerEventListener>(state, "RockerEventListener");
    BindDrag(state);
    BindDropDown(state);
    BindPageView(state);
}

}  // namespace host
