// The text effects for the scripts: LetterSpace and TextUnderLine, and LinePosition as a
// global table of numbers.
//
//   go:GetComponent("LetterSpace").space = 10
//   local line = go:GetComponent("TextUnderLine")
//   line.SupportClick = true
//   line.ClickEvent = function() ... end      -- nil removes it
//   line.PositionEnum = LinePosition.Middle

#include "engine/lua/LuaState.h"
#include "host/script/BindingSupport.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/script/WidgetCallbacks.h"
#include "host/widgets/LetterSpace.h"
#include "host/widgets/TextImageWidgets.h"
#include "host/widgets/TextUnderLine.h"

namespace host {

void BindTextEffects(engine::LuaState& state) {
    RegisterTextAndImageWidgets();
    BindComponentClass<LetterSpace>(state, "LetterSpace")
        .Property<LetterSpace>(
            "space", [](LetterSpace& self) { return self.space(); },
            [](LetterSpace& self, float space) { self.SetSpace(space); });

    using U = TextUnderLine;
    BindComponentClass<U>(state, "TextUnderLine")
        .Field<U>("SupportClick", &U::SupportClick)
        .Field<U>("LineHeight", &U::LineHeight)
        .Property<U>(
            "PositionEnum", [](U& self) { return self.PositionEnum; },
            [](U& self, LinePosition position) { self.PositionEnum = position; })
        .Property<U>(
            "ClickEvent", [](U& self) { return binding::FromCallback(self.ClickEvent()); },
            [](U& self, engine::LuaFunction fn) { self.SetClickEvent(binding::ToCallback<>(fn)); })
        .Property<U>("lineCount", [](U& self) { return static_cast<int>(self.lines().size()); });
    state.Enum<LinePosition>("LinePosition", {{"Top", 0}, {"Middle", 1}, {"Under", 2}});
}

}  // namespace host
