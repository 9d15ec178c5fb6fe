#pragma once
// UpgradeDialogLayer: the dialogs of the upgrade scene. A notice pane (text, main button with
// a label, a second button that opens an address) and a pop-up pane (text, confirm button,
// cancel button that quits the application).
//
// The main and the confirm button run the pending action once (OnBtnClick): a second press, or
// a countdown that outlives its dialog, finds no action and does nothing. After the action the
// layer hides itself (isClose) and disables the main button (when not isEnable).
//
// Showing and hiding are reported to the upgrade presenter (UpgradePresenter.h) with the
// dialog's text and its visible buttons (label and object path, which the input file's
// "button PATH" event presses).
//
// The references are set from the scene data (type name "UpgradeDialogLayer", see Register) or
// by Build. Failures are logged, never thrown; an action that throws is logged.
// NOT thread safe: main thread only.

#include <functional>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace host {

class UpgradeDialogLayer : public engine::Component {
public:
    using Action = std::function<void()>;

    // Registers the component type "UpgradeDialogLayer" with its fields. Idempotent.
    static void Register();
    // Creates a default layer as a child of `parent` (top level when null), hidden, and returns
    // its component. Objects: "nodeNotice" with "TxtNotice", "BtnNoticeSure" (label
    // "TxtBtnNoticeSure"), "BtnNoticeOpen"; "nodePop" with "TxtPop", "BtnPopSure", "BtnPopCancel".
    static UpgradeDialogLayer* Build(engine::GameObject* parent);

    engine::Ref<engine::GameObject> nodeNotice;
    engine::Ref<engine::Text> TxtNotice;
    engine::Ref<engine::Button> BtnNoticeSure;
    engine::Ref<engine::Text> TxtBtnNoticeSure;
    engine::Ref<engine::Button> BtnNoticeOpen;
    engine::Ref<engine::GameObject> nodePop;
    engine::Ref<engine::Text> TxtPop;
    engine::Ref<engine::Button> BtnPopSure;
    engine::Ref<engine::Button> BtnPopCancel;
    Action btnClickAction;
    bool isClose = true;
    bool isEnable = true;
    std::string openUrl;

    // Notice pane with `msg`; the layer is made visible only when the preference "IsFirstRun"
    // is "0". Hides the layer after the button.
    void ShowNotice(const std::string& msg, Action btnClick);
    // Notice pane, main button labelled "下 载" and shown; the layer stays after the button.
    void ShowDownload(const std::string& msg, Action btnClick);
    // As above; the main button is disabled after its action. With an `openUrl`: on iOS the
    // main button is hidden and the second button shown at (0, -280); elsewhere the main button
    // is labelled "直接下载" at (-140, -280) and the second button is shown beside it.
    void ShowDownload(const std::string& msg, const std::string& openUrl, Action btnClick);
    // Logs "ShowPop:" + msg; shows the pop-up pane. Hides the layer after the confirm button.
    void ShowPop(const std::string& msg, Action btnClick);
    // ShowPop without the log line.
    void ShowConfirm(const std::string& msg, Action btnClick);
    // Count the main (or confirm) button down from `time` seconds ("确定(n)") and press it at
    // 0. Runs through GameMgr::StartRoutine; returns its handle (invalid when no scene runner).
    engine::RoutineHandle BtnCountdown(int time);
    engine::RoutineHandle BtnPopCountdown(int time);

    // The main or confirm button: runs the pending action once (see above).
    void OnBtnClick();
    // The second button: opens `openUrl` in the system browser.
    void OnBtnOpen();
    // The cancel button: quits the application (LuaCall.ExitApp).
    void OnBtnCancel();

    // What the cancel button (and the closed-service dialogs of the upgrade manager, through
    // ExitApp()) runs to quit. Default: log "Application.Quit();", GameMgr::Dispose, then
    // engine::App::Quit. An empty function restores the default.
    static void SetExitAppHook(std::function<void()> hook);
    static void ExitApp();

    // Whether the layer's object is shown.
    bool visible() const;

protected:
    void Awake() override;
    void Start() override;

private:
    void AttachHandlers();
    void SetLayerVisible(bool visible);
    void ShowPane(bool notice, const std::string& msg, Action btnClick);
    // The notice pane with its main button alone, centred, enabled and labelled.
    void ShowNoticePane(const std::string& msg, Action btnClick, const std::string& buttonLabel);
    void Report();
    static engine::Routine CountDownRoutine(engine::Ref<UpgradeDialogLayer> self,
                                            engine::Ref<engine::Text> label, int time);

    bool handlersAttached_ = false;
};

}  // namespace host
