#pragma once
// The loose project the window and screen tests run gamehost on: a white background, a red
// button in the middle of a 750 x 1334 screen whose clicks the sample director logs, and a
// login-scene start component whose scripts print the host events they get
// ("lua event backKey"). The project is DIR/project; gamehost runs in DIR/run, whose
// Library/runMode.dat selects the loose-file mode.

#include "support/TempDir.h"

inline void WriteLooseProject(const testing_support::TempDir& dir) {
    dir.Write("project/GameTag.txt", "Lotus\n");
    dir.Write("run/Library/runMode.dat",
              R"({"ResourceMode": "FileSystem", "ConfigType": "Local"})");
    dir.Write("project/HostClient/Assets/Modular/main.lua", R"(
function main(sceneType) print("lua main " .. tostring(sceneType)) end
function CSCallLuaFun(t) print("lua event " .. tostring(t.funName)) end
)");
    dir.Write("project/HostClient/Assets/Scenes/UpgradeScene.json", R"({"objects": [
 {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
 {"name": "Canvas", "rectTransform": {"sizeDelta": [750, 1334]},
  "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"},
                 {"type": "CanvasScaler", "fields": {"uiScaleMode": 1,
                  "referenceResolution": [750, 1334], "matchWidthOrHeight": 0.5}}],
  "children": [
   {"name": "Back", "rectTransform": {"sizeDelta": [750, 1334]},
    "components": [{"type": "Image", "fields": {"color": "#FFFFFFFF", "raycastTarget": false}}]},
   {"name": "Press", "id": "press", "rectTransform": {"sizeDelta": [300, 200]},
    "components": [{"type": "Image", "fields": {"color": "#E04040FF"}}, {"type": "Button"}]}]},
 {"name": "StartScene", "components": [{"type": "StartScene", "fields": {"sceneType": 2}}]},
 {"name": "Director", "components": [{"type": "SampleDirector",
   "fields": {"quitAfter": 0, "logFrames": 0, "buttons": [{"ref": "press"}]}}]}
]})");
}
