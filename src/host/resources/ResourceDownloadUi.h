#pragma once
// ResourceDownloadUi: the screen that shows bundle downloads started without a progress
// callback (ResourceDownloadMgr's showUi / updateUi / uiError / hideUi hooks, see InstallHooks):
// the number of the current file out of the total with the speed, a progress bar, and on a
// failed download an error panel whose retry button restarts the application.
//
// The screen is made on the first Show from the template kTemplate (bundle loading), named
// "ResourceDownloadUi" under the scene object "Canvas", and kept: Hide deactivates it, a later
// Show activates it again. `isShow` records the wish before the screen exists, so a Hide that
// arrives before the screen's first frame makes it hide itself when it starts. `s_instance` is
// a weak reference: a screen destroyed with its scene reads as "no screen" and the next Show
// makes a new one. An error message that arrives before the screen started waits up to 5
// seconds for it (errorUi on the scheduler's component), then is logged as a warning.
//
// Every change of the message line, the bar and the error panel is reported to the installed
// presentation (SetPresentation), which the desktop host points at the terminal when it runs
// headless; the error panel's button is reported with it, so the terminal can name its object
// path for an input file to press.
//
// Failures are logged, never thrown: a template that cannot be loaded or built, or a scene
// without "Canvas", leaves no screen behind. NOT thread safe: main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace engine {
class TemplateAsset;
}

namespace host {

class ResourceDownloadUi : public engine::Component {
public:
    static constexpr const char* kTemplate =
        "Assets/Modular/Upgrade/DownloadLayer/DownloadLayer.prefab";

    // What the screen calls outside the resources layer. Empty members take the defaults.
    struct Hooks {
        // Default: ResourceMgr::LoadPrefab (the start-up bundles carry the template).
        std::function<std::shared_ptr<const engine::TemplateAsset>(const std::string&)> loadPrefab;
        // The retry button. Default: logs that no restart is installed.
        std::function<void()> restartApp;
    };
    static void SetHooks(Hooks hooks);

    // Where the screen reports what it shows (the headless terminal). None by default.
    struct Presentation {
        // The message line and the bar's fill (0..1).
        std::function<void(const std::string& msg, float fill)> progress;
        // The error panel with its message and the retry button's object (or nullptr).
        std::function<void(const std::string& msg, const engine::GameObject* button)> error;
    };
    static void SetPresentation(Presentation presentation);

    // Registers the component type "ResourceDownloadUi" and its fields. Idempotent.
    static void Register();
    // Points ResourceDownloadMgr's screen hooks at Show, Update, DownloadError and Hide,
    // keeping its other hooks.
    static void InstallHooks();

    engine::Ref<engine::Image> Bg;
    engine::Ref<engine::Image> proBar;
    engine::Ref<engine::Text> txtMsg;
    engine::Ref<engine::GameObject> errorNode;
    engine::Ref<engine::Text> txtErrorMsg;
    engine::Ref<engine::Button> btnTry;
    bool isTry = true;

    static bool isShow;
    static engine::Ref<ResourceDownloadUi> s_instance;

    // The live screen, or nullptr.
    static ResourceDownloadUi* Instance() { return s_instance.get(); }
    static void Show();
    static void Update(int index, int count, float pro, const std::string& speed);
    static void DownloadError(const std::string& msg);
    static void Hide();

    // "{index}/{count}\r\n{speed}/S" (no "/S" for an empty speed); the bar takes `pro` when it
    // is above 0.
    void updateUi(int index, int count, float pro, const std::string& speed);
    // Shows the error panel with `msg`.
    void error(const std::string& msg);
    // The retry button: restarts the application.
    void click();

    // Waits for a screen (one end of frame, then up to 100 times 0.05 s) and shows `msg` on it.
    static engine::Routine errorUi(std::string msg);

protected:
    void Start() override;

private:
    void Report();
};

}  // namespace host
