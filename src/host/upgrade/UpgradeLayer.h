#pragma once
// UpgradeLayer: the progress screen of the upgrade scene. A message line, a version line, a
// progress bar that glides towards a target, the variant's background (loaded from the skin
// bundles), a customer-service button and two invisible debug buttons that take the access
// code of the on-screen log viewer.
//
// The upgrade manager drives it: ChangeProgress / SetMsg / ResetProgress / updateUi, and the
// public fields `rate`, `GatewayFinished`, `NoticeFinished` and `LoadFinished`. Every frame the
// bar's fill moves `rate` hundredths towards `currentVal`; once both flags are set and the fill
// has reached 1, `LoadFinished` is called (two frames later, once per scene).
//
// The references are set from the scene data (type name "UpgradeLayer", see Register) or by
// Build, which creates a default layout in code. Missing references are tolerated: the
// operations then change only the layer's state. Every change of the message line and the bar
// is also reported to the upgrade presenter (UpgradePresenter.h), which shows it on the
// terminal when the host runs headless.
//
// Failures are logged, never thrown (a missing background leaves the screen without one).
// NOT thread safe: main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace host {

class UpgradeLayer : public engine::Component {
public:
    // Registers the component type "UpgradeLayer" with its fields (txtVersion, txtMsg,
    // txtHealthAdvice, proBar, layerpos, BtnDebug0, BtnDebug1, BtnService, password). Idempotent.
    static void Register();
    // Creates a default layer (message line, version line, advice text, bar, background node,
    // three buttons) as a child of `parent` (top level when null) and returns its component.
    // The buttons are named "BtnDebug0", "BtnDebug1" and "BtnService".
    static UpgradeLayer* Build(engine::GameObject* parent, std::string password = "0101");

    engine::Ref<engine::Text> txtVersion;
    engine::Ref<engine::Text> txtMsg;
    engine::Ref<engine::Text> txtHealthAdvice;
    engine::Ref<engine::Image> proBar;
    float currentVal = 0;  // the fill the bar moves towards, 0..1; rises only
    float rate = 1;        // fill speed in hundredths per frame
    std::function<void()> LoadFinished;
    bool isCallFinish = false;
    bool GatewayFinished = false;
    bool NoticeFinished = false;
    engine::Ref<engine::GameObject> layerpos;
    bool useUpdatePro = true;
    engine::Ref<engine::Button> BtnDebug0;
    engine::Ref<engine::Button> BtnDebug1;
    engine::Ref<engine::Button> BtnService;
    std::string password;
    std::string enterStr;
    std::string lastSpeed;

    // Shows `msg` (SetMsg), logs it with the percent, and raises `currentVal` to progress / 100
    // when that is higher. The target never falls.
    void ChangeProgress(const std::string& msg, int progress);
    // Sets the message line unless `msg` is empty.
    void SetMsg(const std::string& msg);
    // Speed 1, fill 0, target 0.
    void ResetProgress();
    // Byte-exact download progress: `index` bytes of `count` done, `pro` the fill (ignored when
    // 0 or less), `speed` the speed text (empty: the last one). Stops the gliding.
    void updateUi(std::int64_t index, std::int64_t count, float pro, const std::string& speed);
    // Sets the version line to LuaCall.GetVersionStr() (when the layer has a version line).
    void ShowVersion();

    // The current fill of the bar (also without a bar object).
    float fill() const { return fill_; }

    // Button handlers (attached on the first frame; public for the scene data and tests).
    void OnBtnService();
    void OnBtnDebug(int digit);

    // Where ShowVersion takes the version line. Default: the rule of LuaCall.GetVersionStr
    // ("Ver:{0}-{2}.{3}.{4} Build:{1}{5}" from the platform's version name, GameMgr's build
    // stamp, the dynamic configuration and the run-mode entrance). An empty function restores
    // the default.
    static void SetVersionSource(std::function<std::string()> source);
    static std::string DefaultVersionStr();

    // Name of the one-shot scheduler entry that empties `enterStr` after 3 seconds.
    static constexpr const char* kResetEntry = "UpgradeLayer.ResetEnterStr";

protected:
    void Start() override;
    void Update() override;

private:
    void SetFill(float value);
    void Report();
    engine::Routine LoadBackground();

    float fill_ = 0;
    std::string message_;  // the message line as last set
};

// Resolves the real file of a bundle name: "resdata/" + the first two characters of
// md5(name with "/" as "_") + "/" + that digest + ".abc", in the writable folder when the file
// exists there, else in the packaged folder. Stateless.
std::string UpgradeBundleFile(const std::string& bundleName);

}  // namespace host
