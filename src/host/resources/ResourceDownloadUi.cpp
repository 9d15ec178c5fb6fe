/*
 * Shows bundle download progress and errors on one screen that is built on demand and reused. The
 * static entry points look up the live screen through s_instance and pass the call to its member
 * functions, which write the widgets and then notify the presentation callbacks. s_instance is set
 * only in Start, so between creation and Start the entry points find no screen: Show looks the
 * object up by its path, Update drops the call, DownloadError leaves a routine waiting, and Hide
 * records only isShow, which Start reads.
 */
#include "host/resources/ResourceDownloadUi.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "engine/asset/Asset.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "host/core/SchedulerMgr.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/resources/ResourceMgr.h"

namespace host {

bool ResourceDownloadUi::isShow = false;
engine::Ref<ResourceDownloadUi> ResourceDownloadUi::s_instance;

namespace {

// The function-local static is built on first use, so hooks can be set at any point of start-up.
// Callers get a reference to the one shared object.
ResourceDownloadUi::Hooks& CurrentHooks() {
    static ResourceDownloadUi::Hooks hooks;
    return hooks;
}

ResourceDownloadUi::Presentation& CurrentPresentation() {
    static ResourceDownloadUi::Presentation presentation;
    return presentation;
}

const char* BoolText(bool value) {
    return value ? "True" : "False";
}

// Creates the screen from its template under "Canvas"; logs and leaves nothing on failure.
void CreateScreen() {
    engine::GameObject* canvas = engine::GameObject::Find("Canvas");
    if (canvas == nullptr) {
        _l::e("ResourceDownloadUi: the scene has no Canvas");
        return;
    }
    std::shared_ptr<const engine::TemplateAsset> prefab;
    try {
        const auto& load = CurrentHooks().loadPrefab;
        prefab = load ? load(ResourceDownloadUi::kTemplate)
                      : ResourceMgr::Instance().LoadPrefab(ResourceDownloadUi::kTemplate);
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
    // Reached with a null prefab both when the loader returned nothing and when it threw, so
    // either failure ends here before anything is built.
    if (!prefab) {
        _l::e("ResourceDownloadUi: cannot load {0}", ResourceDownloadUi::kTemplate);
        return;
    }
    engine::GameObject* screen = engine::SceneData::Instantiate(prefab, canvas->transform());
    if (screen == nullptr) return;  // the build logged why and left nothing
    // Without the component no Start would ever set s_instance, and the object would stay under
    // the canvas out of reach of Update and Hide, so it is destroyed at once.
    if (screen->GetComponent<ResourceDownloadUi>() == nullptr) {
        _l::e("ResourceDownloadUi: {0} has no ResourceDownloadUi component",
              ResourceDownloadUi::kTemplate);
        engine::Object::DestroyImmediate(screen);
        return;
    }
    // Show searches for exactly this name under Canvas while s_instance is still empty; with
    // another name, a second Show before Start would build a second screen.
    screen->SetName("ResourceDownloadUi");
    screen->transform()->SetParent(canvas->transform(), false);
}

}  // namespace

void ResourceDownloadUi::SetHooks(Hooks hooks) {
    CurrentHooks() = std::move(hooks);
}

void ResourceDownloadUi::SetPresentation(Presentation presentation) {
    CurrentPresentation() = std::move(presentation);
}

void ResourceDownloadUi::Register() {
    engine::ComponentRegistry::Register<ResourceDownloadUi>("ResourceDownloadUi")
        .Field("Bg", &ResourceDownloadUi::Bg)
        .Field("proBar", &ResourceDownloadUi::proBar)
        .Field("txtMsg", &ResourceDownloadUi::txtMsg)
        .Field("errorNode", &ResourceDownloadUi::errorNode)
        .Field("txtErrorMsg", &ResourceDownloadUi::txtErrorMsg)
        .Field("btnTry", &ResourceDownloadUi::btnTry)
        .Field("isTry", &ResourceDownloadUi::isTry);
}

void ResourceDownloadUi::InstallHooks() {
    // Starts from the hooks in force because SetHooks takes the whole set; passing a fresh one
    // would clear members such as storedResCrc.
    auto hooks = ResourceDownloadMgr::GetHooks();
    hooks.showUi = &ResourceDownloadUi::Show;
    hooks.updateUi = &ResourceDownloadUi::Update;
    hooks.uiError = &ResourceDownloadUi::DownloadError;
    hooks.hideUi = &ResourceDownloadUi::Hide;
    ResourceDownloadMgr::SetHooks(std::move(hooks));
}

void ResourceDownloadUi::Show() {
    // Set before any screen is looked up or created, because Start deactivates the object when
    // this is false.
    isShow = true;
    _l::l("ResourceDownloadUi Show:{0}", BoolText(isShow));
    if (auto* screen = Instance()) {
        if (!screen->gameObject()->activeSelf()) {
            screen->gameObject()->SetActive(true);
            // Reactivating changes no widget, so the presentation is told the current text and
            // fill explicitly.
            screen->Report();
        } else {
            _l::l("Download Ui 已显示");
        }
        return;
    }
    // A screen made earlier that has not started yet is the one to show.
    if (auto* pending = engine::GameObject::Find("Canvas/ResourceDownloadUi");
        pending != nullptr && pending->GetComponent<ResourceDownloadUi>() != nullptr) {
        pending->SetActive(true);
        return;
    }
    _l::l("ResourceDownloadUi create prefab");
    CreateScreen();
}

void ResourceDownloadUi::Update(int index, int count, float pro, const std::string& speed) {
    // An update without a screen can be dropped, since each call carries the complete state and
    // the next one repaints it.
    if (auto* screen = Instance()) screen->updateUi(index, count, pro, speed);
}

void ResourceDownloadUi::DownloadError(const std::string& msg) {
    _l::w("ResourceDownloadUi DownloadError msg:" + msg);
    if (auto* screen = Instance()) {
        screen->error(msg);
        return;
    }
    _l::w("ResourceDownloadUi DownloadError Wait");
    // Unlike progress, an error may not be repeated, so it is kept for later. errorUi takes its
    // text by value because the routine outlives this call's reference.
    SchedulerMgr::Instance()->StartRoutine(errorUi(msg));
}

void ResourceDownloadUi::Hide() {
    isShow = false;
    _l::l("ResourceDownloadUi Hide:{0}", BoolText(isShow));
    if (auto* screen = Instance()) {
        screen->gameObject()->SetActive(false);
    } else {
        _l::w("ResourceDownloadUi Hide Wait");
    }
}

void ResourceDownloadUi::updateUi(int index, int count, float pro, const std::string& speed) {
    // For index 2, count 5 and speed "80K" the text is "2/5", a line break, then "80K/S"; with an
    // empty speed the second line is empty.
    const std::string speedText = speed.empty() ? std::string() : speed + "/S";
    if (auto* text = txtMsg.get())
        text->SetText(fmt::format("{0}/{1}\r\n{2}", index, count, speedText));
    // A progress of 0 or less leaves the bar at its previous fill instead of emptying it.
    if (pro > 0) {
        if (auto* bar = proBar.get()) bar->SetFillAmount(pro);
    }
    Report();
}

void ResourceDownloadUi::error(const std::string& msg) {
    if (auto* node = errorNode.get()) node->SetActive(true);
    if (auto* text = txtErrorMsg.get()) text->SetText(msg);
    if (const auto& present = CurrentPresentation().error) {
        // An exception from the presentation is logged here, so it does not reach the download
        // code that reported the error.
        try {
            present(msg, btnTry ? btnTry->gameObject() : nullptr);
        } catch (const std::exception& ex) {
            _l::e(ex);
        }
    }
}

void ResourceDownloadUi::click() {
    const auto& restart = CurrentHooks().restartApp;
    if (!restart) {
        _l::w("ResourceDownloadUi: no restart installed");
        return;
    }
    try {
        restart();
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
}

engine::Routine ResourceDownloadUi::errorUi(std::string msg) {
    co_await engine::WaitForEndOfFrame();
    for (int i = 0; i < 100; ++i) {
        co_await engine::WaitForSeconds(0.05f);
        // Looked up again after every wait, because the screen can appear or be destroyed while
        // the routine is suspended.
        if (auto* screen = Instance()) {
            screen->error(msg);
            co_return;
        }
    }
    _l::w("ResourceDownloadUi DownloadError gave up, no screen:" + msg);
}

void ResourceDownloadUi::Start() {
    _l::l("ResourceDownloadUi Start.");
    // Assigned before the isShow check, so a screen that hides itself below can still be found and
    // reactivated by a later Show. Waiting errors also arrive only after this point, so hiding the
    // error panel here does not wipe them.
    s_instance = this;
    if (auto* node = errorNode.get()) node->SetActive(false);
    // The listener holds a Ref instead of a raw this pointer, so a click after the screen is gone
    // finds null and does nothing.
    engine::Ref<ResourceDownloadUi> self(this);
    if (auto* button = btnTry.get()) {
        button->onClick().AddListener([self] {
            if (auto* screen = self.get()) screen->click();
        });
    }
    isTry = false;
    if (!isShow) {
        _l::l("ResourceDownloadUi Start ==> Hide");
        gameObject()->SetActive(false);
        return;
    }
    Report();
}

// Sends the values read back from the widgets, so a skipped bar change reports the old fill. A
// missing text counts as empty and a missing bar as 0.
void ResourceDownloadUi::Report() {
    const auto& present = CurrentPresentation().progress;
    if (!present) return;
    try {
        const float fill = proBar ? proBar->fillAmount() : 0.0f;
        present(txtMsg ? txtMsg->text() : std::string(), fill);
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
}

}  // namespace host
