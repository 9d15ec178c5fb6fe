// EmojiText for the scripts, and the settings source it reads "_C".Emoji through.
//
//   local t = go:GetComponent("EmojiText")
//   t.text = "你好/101"          -- parsed for emoji codes
//   t:getRealText()              -- "你好/101"; t.shownText is the parsed text
//   t.fontSize = 24

#include <string>
#include <string_view>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/script/LuaMgr.h"
#include "host/widgets/EmojiText.h"
#include "host/widgets/TextImageWidgets.h"

namespace host {
namespace {

// One field of the table "Emoji" in the global table "_C" of the scripts' state; "" when the
// state, either table or a string field is missing.
std::string EmojiSetting(std::string_view field) {
    if (!LuaMgr::HasInstance()) return {};
    engine::LuaState* state = LuaMgr::Instance().Env();
    if (state == nullptr) return {};
    const engine::LuaValue c = state->GetGlobal("_C");
    if (c.Type() != engine::LuaType::Table) return {};
    const engine::LuaTable emoji = c.AsTable().GetTable("Emoji");
    if (!emoji.Valid() || emoji.TypeOf(field) != engine::LuaType::String) return {};
    return emoji.GetString(field);
}

}  // namespace

void BindEmojiText(engine::LuaState& state) {
    RegisterTextAndImageWidgets();
    EmojiText::SetSettingsSource(EmojiSetting);
    using E = EmojiText;
    BindComponentClass<E>(state, "EmojiText")
        .Property<E>(
            "text", [](E& self) { return self.getRealText(); },
            [](E& self, std::string text) { self.SetText(std::move(text)); })
        .Property<E>("shownText", [](E& self) { return self.text(); })
        .Method<E>("getRealText", [](E& self) { return self.getRealText(); })
        .Property<E>(
            "fontSize", [](E& self) { return self.fontSize(); },
            [](E& self, int size) { self.SetFontSize(size); })
        .Property<E>(
            "color", [](E& self) { return self.color(); },
            [](E& self, engine::Color c) { self.SetColor(c); });
}

}  // namespace host
