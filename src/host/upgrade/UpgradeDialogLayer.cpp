/*
 * Shows one of two panes, a notice or a confirmation, and tells the current UpgradePresenter what
 * is on screen. Showing a dialog sets the isClose and isEnable flags, stores a single pending
 * action through ShowPane and ends with Report. A click on a confirming button or the end of a
 * countdown leads to OnBtnClick, which runs that action and then uses the flags to decide whether
 * the layer hides and the notice button is disabled. The controls come from scene data or from
 * Build, and AttachHandlers wires them once.
 */
#include "host/upgrade/UpgradeDialogLayer.h"

#include <exception>
#include <utility>
#include <vector>

#include "engine/app/App.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Image.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/upgrade/UiChild.h"
#include "host/upgrade/UpgradePresenter.h"

namespace host {

namespace {

// A function-local static is created on first use, and the one hook is shared by all layers.
std::function<void()>& ExitHook() {
    static std::function<void()> hook;
    return hook;
}

// An unset reference is skipped, so a layer lacking some control still shows the rest.
void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
    if (auto* o = object.get()) o->SetActive(active);
}

// Switches the whole object that carries the component, so a button disappears together with its
// label.
template <typename T>
void SetActive(const engine::Ref<T>& component, bool active) {
    if (auto* c = component.get()) c->gameObject()->SetActive(active);
}

void SetPosition(const engine::Ref<engine::Button>& button, engine::Vector2 position) {
    if (auto* b = button.get()) {
        if (auto* rect = b->gameObject()->EnsureRectTransform())
            rect->SetAnchoredPosition(position);
    }
}

constexpr engine::Color kPanelColor{0.13f, 0.15f, 0.22f, 0.96f};
constexpr engine::Color kButtonColor{0.3f, 0.6f, 0.9f, 1};

// A dialog's message: large, centred, wrapped.
void StyleMessage(engine::Text* text) {
    text->SetFontSize(30);
    text->SetAlignment(engine::TextAnchor::MiddleCenter);
}

engine::Button* CreateButton(engine::GameObject* parent, const char* name, engine::Vector2 pos,
                             const char* label, engine::Text** labelOut = nullptr) {
    auto* object = CreateUiChild(parent, name, pos, {240, 80});
    object->AddComponent<engine::Image>()->SetColor(kButtonColor);
    auto* button = object->AddComponent<engine::Button>();
    auto* text = CreateUiChild(object, (std::string("Txt") + name).c_str(), {0, 0}, {240, 80})
                     ->AddComponent<engine::Text>();
    text->SetText(label);
    text->SetFontSize(30);
    text->SetAlignment(engine::TextAnchor::MiddleCenter);
    // The label covers the full button, so it must let touches through to the button beneath it.
    text->SetRaycastTarget(false);
    if (labelOut != nullptr) *labelOut = text;
    return button;
}

std::string LabelOf(const engine::Button* button) {
    if (button == nullptr) return {};
    if (auto* text = button->gameObject()->GetComponentInChildren<engine::Text>(true))
        return text->text();
    return {};
}

// Tests the button's own object only; Report checks the layer and the pane before asking.
bool Shown(const engine::Button* button) {
    return button != nullptr && button->gameObject()->activeSelf();
}

}  // namespace

// The strings are the names under which scene data finds the references, so they have to stay as
// they are even if a member is renamed.
void UpgradeDialogLayer::Register() {
    engine::ComponentRegistry::Register<UpgradeDialogLayer>("UpgradeDialogLayer")
        .Field("nodeNotice", &UpgradeDialogLayer::nodeNotice)
        .Field("TxtNotice", &UpgradeDialogLayer::TxtNotice)
        .Field("BtnNoticeSure", &UpgradeDialogLayer::BtnNoticeSure)
        .Field("TxtBtnNoticeSure", &UpgradeDialogLayer::TxtBtnNoticeSure)
        .Field("BtnNoticeOpen", &UpgradeDialogLayer::BtnNoticeOpen)
        .Field("nodePop", &UpgradeDialogLayer::nodePop)
        .Field("TxtPop", &UpgradeDialogLayer::TxtPop)
        .Field("BtnPopSure", &UpgradeDialogLayer::BtnPopSure)
        .Field("BtnPopCancel", &UpgradeDialogLayer::BtnPopCancel);
}

// Creates the same controls that a scene would supply and returns the layer hidden, with both
// panes and the web button off; the Show methods turn on what they need.
UpgradeDialogLayer* UpgradeDialogLayer::Build(engine::GameObject* parent) {
    auto* root = engine::GameObject::CreateUi("UpgradeDialogLayer");
    if (parent != nullptr) root->transform()->SetParent(parent->transform(), false);
    root->EnsureRectTransform()->SetSizeDelta({720, 1280});

    auto* notice = CreateUiChild(root, "nodeNotice", {0, 0}, {600, 700});
    notice->AddComponent<engine::Image>()->SetColor(kPanelColor);
    auto* noticeText =
        CreateUiChild(notice, "TxtNotice", {0, 60}, {540, 480})->AddComponent<engine::Text>();
    StyleMessage(noticeText);
    engine::Text* sureLabel = nullptr;
    auto* sure = CreateButton(notice, "BtnNoticeSure", {0, -280}, "确定", &sureLabel);
    auto* open = CreateButton(notice, "BtnNoticeOpen", {140, -280}, "打开网页");

    auto* pop = CreateUiChild(root, "nodePop", {0, 0}, {600, 500});
    pop->AddComponent<engine::Image>()->SetColor(kPanelColor);
    auto* popText = CreateUiChild(pop, "TxtPop", {0, 60}, {540, 300})->AddComponent<engine::Text>();
    StyleMessage(popText);
    auto* popSure = CreateButton(pop, "BtnPopSure", {-140, -180}, "确定");
    auto* popCancel = CreateButton(pop, "BtnPopCancel", {140, -180}, "取消");

    auto* layer = root->AddComponent<UpgradeDialogLayer>();
    layer->nodeNotice = notice;
    layer->TxtNotice = noticeText;
    layer->BtnNoticeSure = sure;
    layer->TxtBtnNoticeSure = sureLabel;
    layer->BtnNoticeOpen = open;
    layer->nodePop = pop;
    layer->TxtPop = popText;
    layer->BtnPopSure = popSure;
    layer->BtnPopCancel = popCancel;
    // Has to come after the assignments above: without any button reference AttachHandlers returns
    // early and wires nothing.
    layer->AttachHandlers();
    open->gameObject()->SetActive(false);
    notice->SetActive(false);
    pop->SetActive(false);
    root->SetActive(false);
    return layer;
}

void UpgradeDialogLayer::Awake() {
    AttachHandlers();
}

void UpgradeDialogLayer::Start() {
    AttachHandlers();
}

void UpgradeDialogLayer::AttachHandlers() {
    // The references come from the scene data after the component was added, and the layer
    // may stay hidden (no Awake) until its first dialog: every entry point attaches once.
    if (handlersAttached_) return;
    // Leaves the flag unset when no button is known yet, so a later call can try again. One known
    // button is enough to go on, and the wiring is then not repeated, so the references should be
    // filled in together.
    if (!BtnNoticeSure && !BtnPopSure && !BtnNoticeOpen && !BtnPopCancel) return;
    handlersAttached_ = true;
    // Listeners hold this reference instead of a bare this pointer and look the layer up at click
    // time, so a click that finds no layer does nothing.
    engine::Ref<UpgradeDialogLayer> self(this);
    auto bind = [&self](const engine::Ref<engine::Button>& button,
                        void (UpgradeDialogLayer::*fn)()) {
        if (auto* b = button.get()) {
            b->onClick().AddListener([self, fn] {
                if (auto* layer = self.get()) (layer->*fn)();
            });
        }
    };
    bind(BtnNoticeOpen, &UpgradeDialogLayer::OnBtnOpen);
    // Both confirming buttons share one handler, because only one action is pending whichever pane
    // is showing.
    bind(BtnNoticeSure, &UpgradeDialogLayer::OnBtnClick);
    bind(BtnPopSure, &UpgradeDialogLayer::OnBtnClick);
    bind(BtnPopCancel, &UpgradeDialogLayer::OnBtnCancel);
}

void UpgradeDialogLayer::SetExitAppHook(std::function<void()> hook) {
    ExitHook() = std::move(hook);
}

// An installed hook replaces the whole shutdown: neither Dispose nor Quit runs after it. Without a
// hook, GameMgr is disposed before the application is told to quit.
void UpgradeDialogLayer::ExitApp() {
    try {
        if (auto& hook = ExitHook()) {
            hook();
            return;
        }
        _l::l("Application.Quit();");
        GameMgr::Instance().Dispose();
        engine::App::Quit();
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
}

bool UpgradeDialogLayer::visible() const {
    return gameObject() != nullptr && gameObject()->activeSelf();
}

void UpgradeDialogLayer::SetLayerVisible(bool shown) {
    if (gameObject() == nullptr) return;
    gameObject()->SetActive(shown);
}

// Wires the buttons first because the layer may have been hidden until now. The new action
// replaces one that has not run yet, and exactly one pane is switched on. Making the layer itself
// visible is left to the caller.
void UpgradeDialogLayer::ShowPane(bool notice, const std::string& msg, Action btnClick) {
    AttachHandlers();
    btnClickAction = std::move(btnClick);
    SetActive(nodeNotice, notice);
    SetActive(nodePop, !notice);
    if (notice) {
        if (auto* text = TxtNotice.get()) text->SetText(msg);
    } else if (auto* text = TxtPop.get()) {
        text->SetText(msg);
    }
}

void UpgradeDialogLayer::ShowNoticePane(const std::string& msg, Action btnClick,
                                        const std::string& buttonLabel) {
    ShowPane(true, msg, std::move(btnClick));
    // Undoes what an earlier dialog may have left behind: a web download can hide or move this
    // button, and OnBtnClick can disable it.
    if (auto* button = BtnNoticeSure.get()) {
        button->gameObject()->SetActive(true);
        button->SetInteractable(true);
        SetPosition(BtnNoticeSure, {0, -280});
    }
    if (auto* label = TxtBtnNoticeSure.get()) label->SetText(buttonLabel);
    SetActive(BtnNoticeOpen, false);
}

void UpgradeDialogLayer::ShowNotice(const std::string& msg, Action btnClick) {
    isClose = true;
    isEnable = true;
    ShowNoticePane(msg, std::move(btnClick), "确定");
    // On the very first run the notice is confirmed by its countdown without being seen.
    if (engine::Prefs::GetString("IsFirstRun") == "0") SetLayerVisible(true);
    // Does nothing while the layer is hidden, so an unseen first-run notice does not reach the
    // presenter.
    Report();
}

void UpgradeDialogLayer::ShowDownload(const std::string& msg, Action btnClick) {
    // Keeps the layer up after the click, so the download dialog stays until something else
    // replaces or hides it.
    isClose = false;
    isEnable = true;
    ShowNoticePane(msg, std::move(btnClick), "下 载");
    SetLayerVisible(true);
    Report();
}

void UpgradeDialogLayer::ShowDownload(const std::string& msg, const std::string& url,
                                      Action btnClick) {
    isClose = false;
    ShowNoticePane(msg, std::move(btnClick), "下 载");
    // Makes OnBtnClick disable the download button after its action has run, so the button takes
    // one press per dialog.
    isEnable = false;
    // Stored even when empty, so an address from an earlier dialog cannot be opened by mistake.
    openUrl = url;
    if (!url.empty()) {
        // On platform 1 the web button is the only choice and takes the centre. Elsewhere both are
        // offered: centres at -140 and 140 with a width of 240 leave a gap of 40 between them.
        if (GameMgr::Instance().Platform == 1) {
            SetActive(BtnNoticeSure, false);
            SetPosition(BtnNoticeOpen, {0, -280});
        } else {
            if (auto* label = TxtBtnNoticeSure.get()) label->SetText("直接下载");
            SetPosition(BtnNoticeSure, {-140, -280});
            SetPosition(BtnNoticeOpen, {140, -280});
        }
        SetActive(BtnNoticeOpen, true);
    }
    SetLayerVisible(true);
    Report();
}

void UpgradeDialogLayer::ShowPop(const std::string& msg, Action btnClick) {
    _l::l("ShowPop:" + msg);
    ShowConfirm(msg, std::move(btnClick));
}

void UpgradeDialogLayer::ShowConfirm(const std::string& msg, Action btnClick) {
    isClose = true;
    isEnable = true;
    ShowPane(false, msg, std::move(btnClick));
    SetActive(BtnPopSure, true);
    SetActive(BtnPopCancel, true);
    SetLayerVisible(true);
    // Comes last because Report reads the live controls and gives up if the layer is not visible
    // yet.
    Report();
}

// The routine is started on GameMgr, not on this component, which may be hidden while it counts.
// The lambda copies the references, so nothing in it depends on this call's locals.
engine::RoutineHandle UpgradeDialogLayer::BtnCountdown(int time) {
    engine::Ref<UpgradeDialogLayer> self(this);
    engine::Ref<engine::Text> label = TxtBtnNoticeSure;
    return GameMgr::Instance().StartRoutine(
        [self, label, time] { return CountDownRoutine(self, label, time); });
}

engine::RoutineHandle UpgradeDialogLayer::BtnPopCountdown(int time) {
    engine::Ref<UpgradeDialogLayer> self(this);
    engine::Ref<engine::Text> label;
    // The confirmation pane has no stored label reference, so the label is looked up under the
    // button. If the button is missing the label stays empty, and the countdown still runs and
    // confirms.
    if (auto* button = BtnPopSure.get())
        label = button->gameObject()->GetComponentInChildren<engine::Text>(true);
    return GameMgr::Instance().StartRoutine(
        [self, label, time] { return CountDownRoutine(self, label, time); });
}

// A time of 3 shows 3, 2 and 1 for a second each and then confirms as if the button had been
// pressed. Zero or less skips the loop and confirms at the end of the frame. Label and layer are
// looked up again after each wait, since either may be gone by then.
engine::Routine UpgradeDialogLayer::CountDownRoutine(engine::Ref<UpgradeDialogLayer> self,
                                                     engine::Ref<engine::Text> label, int time) {
    _l::l("CountDown");
    for (int n = time; n >= 1; --n) {
        const std::string number = std::to_string(n);
        if (auto* text = label.get()) text->SetText("确定(" + number + ")");
        // Reports at each step so that the presenter receives the button text with the new number.
        if (auto* layer = self.get(); layer != nullptr && layer->visible()) layer->Report();
        _l::l("CountDown : " + number);
        co_await engine::WaitForSeconds(1);
    }
    _l::l("CountDown WaitForEndOfFrame ");
    co_await engine::WaitForEndOfFrame();
    _l::l("CountDown OnBtnClick ");
    if (auto* layer = self.get()) layer->OnBtnClick();
}

void UpgradeDialogLayer::OnBtnClick() {
    StopAllRoutines();
    // A second click, or a countdown ending after a click, finds no action and stops here.
    if (!btnClickAction) return;
    // Cleared before it runs: an action that shows the next dialog sets a new one.
    Action action = std::move(btnClickAction);
    btnClickAction = nullptr;
    try {
        action();
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
    // A pending action at this point means that the one just run opened another dialog, so the
    // layer must stay up. Such a dialog therefore needs a non-empty action of its own when isClose
    // is set. Otherwise both panes and the layer are hidden before the presenter hears of it.
    if (isClose && !btnClickAction) {
        SetActive(nodeNotice, false);
        SetActive(nodePop, false);
        SetLayerVisible(false);
        if (auto* presenter = UpgradePresenter::Current()) presenter->DialogClosed();
    }
    if (!isEnable) {
        if (auto* button = BtnNoticeSure.get()) button->SetInteractable(false);
    }
    _l::l("on btn click.");
}

// Leaves the dialog open and its pending action in place, so the user can still confirm after
// returning from the web page.
void UpgradeDialogLayer::OnBtnOpen() {
    _l::l("open url:" + openUrl);
    if (!openUrl.empty()) engine::PlatformInfo::OpenURL(openUrl);
}

// Declining a confirmation leaves the application instead of closing the pane; the pending action
// is not run.
void UpgradeDialogLayer::OnBtnCancel() {
    ExitApp();
}

// Text and labels are read back from the controls, so the presenter gets what is shown, including
// a running countdown. Without a presenter or a visible layer there is nothing to do.
void UpgradeDialogLayer::Report() {
    auto* presenter = UpgradePresenter::Current();
    if (presenter == nullptr || !visible()) return;
    std::vector<PresentedButton> buttons;
    std::string text;
    auto add = [&buttons](const engine::Ref<engine::Button>& ref) {
        const auto* button = ref.get();
        // Hidden buttons are left out: a web download on platform 1 reports BtnNoticeOpen alone.
        if (Shown(button)) buttons.push_back({LabelOf(button), ObjectPath(button->gameObject())});
    };
    if (auto* node = nodeNotice.get(); node != nullptr && node->activeSelf()) {
        if (auto* t = TxtNotice.get()) text = t->text();
        add(BtnNoticeSure);
        add(BtnNoticeOpen);
    } else if (auto* pop = nodePop.get(); pop != nullptr && pop->activeSelf()) {
        if (auto* t = TxtPop.get()) text = t->text();
        add(BtnPopSure);
        add(BtnPopCancel);
    }
    // A presenter that throws must not break off the Show method or the countdown that called
    // Report.
    try {
        presenter->Dialog(text, buttons);
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
}

}  // namespace host
