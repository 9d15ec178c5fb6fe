// The interface toolkit's components as a game script sets them: Text (text, colour, font
// size), Image (sprite, colour, fill), RawImage (texture, colour), Button (onClick,
// interactable), Dropdown (options, value, onValueChanged), ScrollRect (normalised positions),
// CanvasGroup (alpha, interactable, blocksRaycasts), and the events their handlers join.
//
//   label.text = "开始"; label.color = Color.new(1, 0.8, 0, 1)
//   button.onClick:AddListener(f) ... button.onClick:RemoveListener(f)
//   dropdown.options = {"一", "二"}; dropdown.value = 1
//   scroll.normalizedPosition = Vector2.new(0, 1)
//
// Handlers are Lua functions: an error inside one is logged with its traceback and the other
// handlers still run. Colours and vectors are the binding's values (Color, Vector2). Setting a
// value of the wrong type is a Lua error naming the property.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEvent.h"
#include "host/script/BindingSupport.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/script/WidgetCallbacks.h"

namespace host {
namespace {

using engine::Button;
using engine::Dropdown;
using engine::Image;
using engine::RawImage;
using engine::Text;

using binding::Handle;

// AddListener, RemoveListener (every handler added for that function) and RemoveAllListeners.
template <typename Event, typename... Args>
void AddListenerFace(engine::LuaClass& c) {
    // The function is wrapped as a binding::LuaCallback of the same Args that RemoveListener asks
    // for. Both must go on using one Args list, or a handler added here could no longer be found
    // for removal.
    c.Method<Event>("AddListener", [](Event& self, engine::LuaFunction fn) {
        // An invalid function is refused before it is wrapped, so the script gets the error at
        // AddListener and not later, when the event fires.
        if (!fn.Valid()) throw engine::LuaArgError("AddListener: a function is required");
        self.AddListener(binding::ToCallback<Args...>(fn));
    });
    // Matching goes by the Lua function, because each AddListener call makes a new wrapper. A
    // script therefore has to keep the function it added: a second `function() ... end` with the
    // same text is another function and matches nothing.
    c.Method<Event>("RemoveListener", [](Event& self, engine::LuaFunction fn) {
        self.RemoveListeners([&fn](const typename Event::Handler& handler) {
            // target() yields null unless the handler holds exactly this callback type. Handlers
            // of another type, such as a C++ lambda joined by the engine, fail the test and stay
            // in the event.
            const auto* lua = handler.template target<binding::LuaCallback<Args...>>();
            return lua != nullptr && binding::SameFunction(lua->fn, fn);
        });
    });
    c.Method<Event>("RemoveAllListeners", [](Event& self) { self.RemoveAllListeners(); });
}

// Two classes are needed because the handlers differ in their arguments: those of UiEvent take
// none, those of UiIntEvent take one int. The event handles returned by Button and Dropdown below
// refer to these two event types.
void BindEvents(engine::LuaState& state) {
    engine::LuaClass e = state.Class("UiEvent");
    AddListenerFace<engine::UiEvent>(e);
    // The label is fixed, so an Invoke from a script passes "onClick" whichever UiEvent it is
    // called on.
    e.Method<engine::UiEvent>("Invoke", [](engine::UiEvent& self) { self.Invoke("onClick"); });
    e.Property<engine::UiEvent>("listenerCount",
                                [](engine::UiEvent& self) { return self.listenerCount(); });

    using IntEvent = engine::UiValueEvent<int>;
    engine::LuaClass v = state.Class("UiIntEvent");
    // With int as Args, both the wrapper made on adding and the type looked for on removal are
    // LuaCallback<int>.
    AddListenerFace<IntEvent, int>(v);
    v.Method<IntEvent>("Invoke",
                       [](IntEvent& self, int value) { self.Invoke("onValueChanged", value); });
    v.Property<IntEvent>("listenerCount", [](IntEvent& self) { return self.listenerCount(); });
}

// The drop-down's options from a script: a sequence of texts or of {text =, image =} tables.
std::vector<Dropdown::OptionData> OptionsFrom(const engine::LuaTable& list) {
    // The result is built completely before the caller hands it to the drop-down. If an entry
    // throws, SetOptions or AddOptions is never reached and the drop-down keeps the options it
    // had.
    std::vector<Dropdown::OptionData> out;
    // An invalid table counts as an empty list, not as an error.
    if (!list.Valid()) return out;
    const std::int64_t n = list.Length();
    for (std::int64_t i = 1; i <= n; ++i) {
        const engine::LuaValue item = list.Get(i);
        // Only an item held as a string is taken as a text. Any other kind goes on to the table
        // test below, so a number is not turned into a text here.
        if (const auto* text = std::get_if<std::string>(&item.Raw())) {
            out.push_back({*text, nullptr});
            continue;
        }
        engine::LuaTable entry = list.GetTable(i);
        // The message uses the Lua index, which starts at 1: a bad second entry is reported as
        // options[2].
        if (!entry.Valid())
            throw engine::LuaArgError("options[" + std::to_string(i) +
                                      "] is neither a text nor an option table");
        Dropdown::OptionData option{entry.GetString("text"), nullptr};
        // Without an image field the option keeps the null image it was created with.
        if (entry.Has("image")) {
            // LuaStack reads from a stack slot, so the entry is pushed and its field fetched on
            // top of it. That leaves two values, the field at -1 and the table at -2, and both are
            // popped once the sprite has been copied into the option.
            lua_State* L = entry.Ref().MainThread();
            entry.Ref().Push(L);
            lua_getfield(L, -1, "image");
            option.image = engine::LuaStack<SharedArg<engine::Sprite>>::Get(L, -1).value;
            lua_pop(L, 2);
        }
        out.push_back(std::move(option));
    }
    return out;
}

// A type of its own for the value read from Dropdown.options, so that LuaStack can be specialised
// for it. It holds a copy of the options.
struct OptionList {
    std::vector<Dropdown::OptionData> options;
};

}  // namespace
}  // namespace host

namespace engine {

// The specialisation has to stand in namespace engine, where LuaStack is declared, and ahead of
// the "options" property that uses it; this is why namespace host is closed and opened again
// around it. It only pushes: the setter takes a LuaTable and goes through OptionsFrom instead.
template <>
struct LuaStack<host::OptionList> {
    static constexpr bool kIsValue = false;
    // Leaves one new table on the stack, in a form OptionsFrom accepts again. Options set as {"A",
    // "B"} read back as {{text = "A"}, {text = "B"}}. Changing that table does not touch the
    // drop-down until it is assigned to `options` again.
    static void Push(lua_State* L, const host::OptionList& list) {
        lua_createtable(L, static_cast<int>(list.options.size()), 0);
        for (std::size_t i = 0; i < list.options.size(); ++i) {
            lua_createtable(L, 0, 2);
            const std::string& text = list.options[i].text;
            // The length is passed explicitly, so a text containing zero bytes is pushed whole.
            lua_pushlstring(L, text.data(), text.size());
            lua_setfield(L, -2, "text");
            // A null image leaves the field out, so the script reads nil there.
            if (list.options[i].image) {
                // The push takes a pointer to a non-const Sprite, so the const is cast away. The
                // cast pointer shares ownership with the option's own.
                LuaStack<std::shared_ptr<Sprite>>::Push(
                    L, std::const_pointer_cast<Sprite>(list.options[i].image));
                lua_setfield(L, -2, "image");
            }
            // Moves from C++ counting to Lua counting: option 0 is stored at index 1. The call
            // also pops the entry, leaving the list on top for the next round.
            lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
        }
    }
};

}  // namespace engine

namespace host {

// Each property pairs a getter with a setter whose parameter type decides what a script may
// assign; a property given only a getter has no setter for a script to call.
void BindToolkitClasses(engine::LuaState& state) {
    BindEvents(state);

    engine::LuaClass text = BindComponentClass<Text>(state, "Text");
    text.Property<Text>(
        "text", [](Text& self) { return self.text(); },
        [](Text& self, std::string value) { self.SetText(std::move(value)); });
    // A colour is read as a new table, so `label.color.a = 0` changes only that copy. A script
    // must assign a whole Color to change the text; the same holds for the other colour, rect and
    // vector properties below.
    text.Property<Text>(
        "color", [](Text& self) { return self.color(); },
        [](Text& self, engine::Color color) { self.SetColor(color); });
    text.Property<Text>(
        "fontSize", [](Text& self) { return self.fontSize(); },
        [](Text& self, int size) { self.SetFontSize(size); });
    text.Property<Text>(
        "raycastTarget", [](Text& self) { return self.raycastTarget(); },
        [](Text& self, bool on) { self.SetRaycastTarget(on); });

    engine::LuaClass image = BindComponentClass<Image>(state, "Image");
    image.Property<Image>(
        "sprite", [](Image& self) { return Handle(self.sprite()); },
        [](Image& self, SharedArg<engine::Sprite> sprite) { self.SetSprite(sprite.value); });
    image.Property<Image>(
        "color", [](Image& self) { return self.color(); },
        [](Image& self, engine::Color color) { self.SetColor(color); });
    image.Property<Image>(
        "fillAmount", [](Image& self) { return self.fillAmount(); },
        [](Image& self, float amount) { self.SetFillAmount(amount); });
    image.Property<Image>(
        "raycastTarget", [](Image& self) { return self.raycastTarget(); },
        [](Image& self, bool on) { self.SetRaycastTarget(on); });
    image.Method<Image>("SetNativeSize", [](Image& self) { self.SetNativeSize(); });

    engine::LuaClass raw = BindComponentClass<RawImage>(state, "RawImage");
    raw.Property<RawImage>(
        "texture", [](RawImage& self) { return Handle(self.texture()); },
        [](RawImage& self, SharedArg<engine::Texture2D> texture) {
            self.SetTexture(texture.value);
        });
    raw.Property<RawImage>(
        "color", [](RawImage& self) { return self.color(); },
        [](RawImage& self, engine::Color color) { self.SetColor(color); });
    // A plain table will do, but all four fields must be numbers: {x = 0, y = 0, width = 0.5,
    // height = 1} is accepted, while one lacking height is an error.
    raw.Property<RawImage>(
        "uvRect", [](RawImage& self) { return self.uvRect(); },
        [](RawImage& self, engine::Rect rect) { self.SetUvRect(rect); });

    engine::LuaClass button = BindComponentClass<Button>(state, "Button");
    button.Property<Button>(
        "interactable", [](Button& self) { return self.interactable(); },
        [](Button& self, bool on) { self.SetInteractable(on); });
    // Returns a handle made of the button and a member pointer, not a copy of the event, so
    // listeners added through it join this button's own onClick. Having no setter, the event
    // cannot be replaced by assignment.
    button.Property<Button>("onClick", [](Button& self) {
        return EventHandle<Button, engine::UiEvent>{&self, &Button::onClick};
    });

    engine::LuaClass dropdown = BindComponentClass<Dropdown>(state, "Dropdown");
    dropdown.Property<Dropdown>(
        "options", [](Dropdown& self) { return OptionList{self.options()}; },
        [](Dropdown& self, engine::LuaTable list) { self.SetOptions(OptionsFrom(list)); });
    // The whole list is converted first, so one bad entry means that none of the list is added.
    dropdown.Method<Dropdown>("AddOptions", [](Dropdown& self, engine::LuaTable list) {
        self.AddOptions(OptionsFrom(list));
    });
    dropdown.Method<Dropdown>("ClearOptions", [](Dropdown& self) { self.ClearOptions(); });
    dropdown.Property<Dropdown>(
        "value", [](Dropdown& self) { return self.value(); },
        [](Dropdown& self, int value) { self.SetValue(value); });
    dropdown.Method<Dropdown>("SetValueWithoutNotify",
                              [](Dropdown& self, int value) { self.SetValueWithoutNotify(value); });
    dropdown.Property<Dropdown>(
        "interactable", [](Dropdown& self) { return self.interactable(); },
        [](Dropdown& self, bool on) { self.SetInteractable(on); });
    // The handle's event type is the one bound as UiIntEvent, so Lua handlers added here are
    // called with an int.
    dropdown.Property<Dropdown>("onValueChanged", [](Dropdown& self) {
        return EventHandle<Dropdown, engine::UiValueEvent<int>>{&self, &Dropdown::onValueChanged};
    });
    dropdown.Method<Dropdown>("Show", [](Dropdown& self) { self.Show(); });
    dropdown.Method<Dropdown>("Hide", [](Dropdown& self) { self.Hide(); });

    using engine::ScrollRect;
    engine::LuaClass scroll = BindComponentClass<ScrollRect>(state, "ScrollRect");
    scroll.Property<ScrollRect>(
        "normalizedPosition", [](ScrollRect& self) { return self.normalizedPosition(); },
        [](ScrollRect& self, engine::Vector2 p) { self.SetNormalizedPosition(p); });
    scroll.Property<ScrollRect>(
        "horizontalNormalizedPosition",
        [](ScrollRect& self) { return self.horizontalNormalizedPosition(); },
        [](ScrollRect& self, float v) { self.SetHorizontalNormalizedPosition(v); });
    scroll.Property<ScrollRect>(
        "verticalNormalizedPosition",
        [](ScrollRect& self) { return self.verticalNormalizedPosition(); },
        [](ScrollRect& self, float v) { self.SetVerticalNormalizedPosition(v); });
    scroll.Property<ScrollRect>(
        "content", [](ScrollRect& self) { return ComponentArg{self.content()}; },
        [](ScrollRect& self, std::optional<ComponentArg> content) {
            // The argument may be any component handle, so the cast picks out a RectTransform.
            // Both nil and a component of another type give a null rect here.
            auto* rect =
                content ? dynamic_cast<engine::RectTransform*>(content->component) : nullptr;
            // Tells the two null cases apart: another component type is an error, while nil passes
            // on and sets the content to null.
            if (content && rect == nullptr)
                throw engine::LuaArgError("ScrollRect.content: a RectTransform is needed");
            self.SetContent(rect);
        });
    // These three are bound straight to data members, with no setter of the component in between.
    scroll.Field<ScrollRect>("horizontal", &ScrollRect::horizontal);
    scroll.Field<ScrollRect>("vertical", &ScrollRect::vertical);
    scroll.Field<ScrollRect>("inertia", &ScrollRect::inertia);
    scroll.Method<ScrollRect>("StopMovement", [](ScrollRect& self) { self.StopMovement(); });

    using engine::CanvasGroup;
    engine::LuaClass group = BindComponentClass<CanvasGroup>(state, "CanvasGroup");
    // The number is handed on as it comes; no range is checked at this level.
    group.Property<CanvasGroup>(
        "alpha", [](CanvasGroup& self) { return self.alpha(); },
        [](CanvasGroup& self, float alpha) { self.SetAlpha(alpha); });
    group.Property<CanvasGroup>(
        "interactable", [](CanvasGroup& self) { return self.interactable(); },
        [](CanvasGroup& self, bool on) { self.SetInteractable(on); });
    group.Property<CanvasGroup>(
        "blocksRaycasts", [](CanvasGroup& self) { return self.blocksRaycasts(); },
        [](CanvasGroup& self, bool on) { self.SetBlocksRaycasts(on); });
}

}  // namespace host
