/*
 * Builds the progress screen in code and moves its bar frame by frame until the upgrade can hand
 * over. Outside calls set a message and a target; Update steps the fill towards that target, and
 * SetFill stores the fill, draws it and passes it to the presenter through Report. When the fill
 * is 1 and both finish flags are set, Update starts a short routine that calls LoadFinished. Start
 * clears those flags, wires the buttons and begins the background load, so a flag raised before
 * Start is lost. The version source is shared by the whole process.
 */
#include "host/upgrade/UpgradeLayer.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "engine/base/AsciiCase.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "host/config/DynamicCfgCall.h"
#include "host/config/GamesCfgUtil.h"
#include "host/core/GameMgr.h"
#include "host/core/SchedulerMgr.h"
#include "host/logging/_l.h"
#include "host/platform/PlatformUtil.h"
#include "host/resources/ResourceMgr.h"
#include "host/upgrade/UiChild.h"
#include "host/upgrade/UpgradePresenter.h"
#include "host/util/FileUtils.h"
#include "host/util/Md5Util.h"
#include "host/util/_c.h"

namespace host {

namespace {

// A float sum of many small steps lands a hair below 1; closer than this counts as full.
constexpr float kFullTolerance = 1e-4f;

// The static is built on first use, so a source can be set before a layer exists, and it outlasts
// the layers.
std::function<std::string()>& VersionSource() {
    static std::function<std::string()> source;
    return source;
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at each position and the loop
// would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

// The value goes into a query string: anything but the unreserved characters is
// percent-encoded so that a stored member id cannot change the address it is put into.
std::string UrlEncode(const std::string& value) {
    std::string out;
    // Unsigned because std::isalnum is undefined for negative values other than EOF, and the bytes
    // of UTF-8 text can be negative as plain char. A space becomes "%20", a slash "%2F".
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647 and -5 becomes 0.
int ClampToInt(std::int64_t value) {
    if (value > 0x7fffffff) return 0x7fffffff;
    if (value < 0) return 0;
    return static_cast<int>(value);
}

}  // namespace

std::string UpgradeBundleFile(const std::string& bundleName) {
    std::string flat = bundleName;
    // "skins/abc/res/upgrade_res.ab" is hashed as "skins_abc_res_upgrade_res.ab"; a different
    // separator would give a different digest and so a different file.
    std::replace(flat.begin(), flat.end(), '/', '_');
    const std::string digest = Md5Util::GetFromString(flat);
    const std::string relative = "resdata/" + digest.substr(0, 2) + "/" + digest + ".abc";
    const std::string writable = FileUtils::Instance().WritablePath() + relative;
    // With an error code, exists answers false on failure instead of throwing, so an unreadable
    // writable folder leads to the packaged path. That path is returned without checking that the
    // file is there.
    std::error_code ec;
    if (std::filesystem::exists(writable, ec)) return writable;
    return FileUtils::Instance().PackagedPath() + relative;
}

void UpgradeLayer::Register() {
    // Run-time state (currentVal, rate, the finish flags, enterStr) is not registered and so
    // starts from the defaults in the class.
    engine::ComponentRegistry::Register<UpgradeLayer>("UpgradeLayer")
        .Field("txtVersion", &UpgradeLayer::txtVersion)
        .Field("txtMsg", &UpgradeLayer::txtMsg)
        .Field("txtHealthAdvice", &UpgradeLayer::txtHealthAdvice)
        .Field("proBar", &UpgradeLayer::proBar)
        .Field("layerpos", &UpgradeLayer::layerpos)
        .Field("BtnDebug0", &UpgradeLayer::BtnDebug0)
        .Field("BtnDebug1", &UpgradeLayer::BtnDebug1)
        .Field("BtnService", &UpgradeLayer::BtnService)
        .Field("password", &UpgradeLayer::password);
}

UpgradeLayer* UpgradeLayer::Build(engine::GameObject* parent, std::string password) {
    auto* root = engine::GameObject::CreateUi("UpgradeLayer");
    if (parent != nullptr) root->transform()->SetParent(parent->transform(), false);
    root->EnsureRectTransform()->SetSizeDelta({720, 1280});

    // Created first so that it lies behind the texts and the bar; LoadBackground later puts the
    // skin's prefab under this node.
    auto* bg = CreateUiChild(root, "layerpos", {0, 0}, {720, 1280});
    auto* msg = CreateUiChild(root, "txtMsg", {0, -420}, {640, 40});
    auto* version = CreateUiChild(root, "txtVersion", {0, -600}, {640, 30});
    auto* advice = CreateUiChild(root, "txtHealthAdvice", {0, -540}, {680, 60});
    // The bar's track, drawn under the bar.
    CreateUiChild(root, "proBarBg", {0, -470}, {600, 24})
        ->AddComponent<engine::Image>()
        ->SetColor({0.2f, 0.22f, 0.3f, 1});
    auto* bar = CreateUiChild(root, "proBar", {0, -470}, {600, 24});
    // Positions count from the centre of the 720 x 1280 root: 590 + 50 = 640 is the top edge and
    // 310 + 50 = 360 the side edge, so the two debug buttons fill the upper corners.
    auto* debug0 = CreateUiChild(root, "BtnDebug0", {-310, 590}, {100, 100});
    auto* debug1 = CreateUiChild(root, "BtnDebug1", {310, 590}, {100, 100});
    auto* service = CreateUiChild(root, "BtnService", {290, 520}, {120, 60});

    auto* layer = root->AddComponent<UpgradeLayer>();
    layer->layerpos = bg;
    layer->txtMsg = msg->AddComponent<engine::Text>();
    layer->txtVersion = version->AddComponent<engine::Text>();
    layer->txtHealthAdvice = advice->AddComponent<engine::Text>();
    // The table takes raw pointers out of the references, so it has to come after they are set
    // above.
    const struct {
        engine::Text* text;
        int size;
        engine::Color color;
    } looks[] = {{layer->txtMsg.get(), 28, engine::Color::White()},
                 {layer->txtVersion.get(), 22, {0.7f, 0.7f, 0.7f, 1}},
                 {layer->txtHealthAdvice.get(), 20, {0.7f, 0.7f, 0.7f, 1}}};
    for (const auto& look : looks) {
        look.text->SetFontSize(look.size);
        look.text->SetColor(look.color);
        look.text->SetAlignment(engine::TextAnchor::MiddleCenter);
    }
    auto* image = bar->AddComponent<engine::Image>();
    image->SetColor({0.3f, 0.8f, 0.4f, 1});
    image->SetFillMethod(engine::Image::FillMethod::Horizontal);
    image->SetType(engine::Image::Type::Filled);
    image->SetFillAmount(0);
    layer->proBar = image;
    // The debug buttons take touches but draw nothing.
    for (auto* object : {debug0, debug1}) {
        auto* hit = object->AddComponent<engine::Image>();
        hit->SetColor({0, 0, 0, 0});
    }
    layer->BtnDebug0 = debug0->AddComponent<engine::Button>();
    layer->BtnDebug1 = debug1->AddComponent<engine::Button>();
    service->AddComponent<engine::Image>()->SetColor({0.3f, 0.6f, 0.9f, 1});
    layer->BtnService = service->AddComponent<engine::Button>();
    auto* serviceLabel =
        CreateUiChild(service, "TxtService", {0, 0}, {120, 60})->AddComponent<engine::Text>();
    serviceLabel->SetText("客服");
    serviceLabel->SetFontSize(26);
    serviceLabel->SetAlignment(engine::TextAnchor::MiddleCenter);
    // Touches on the label must reach the button's image beneath it.
    serviceLabel->SetRaycastTarget(false);
    layer->password = std::move(password);
    return layer;
}

void UpgradeLayer::SetVersionSource(std::function<std::string()> source) {
    VersionSource() = std::move(source);
}

std::string UpgradeLayer::DefaultVersionStr() {
    const std::string versionName = PlatformUtil::Instance().getVersionName();
    const std::string& ticks = GameMgr::Instance().BuildTicks;
    // Skips four characters and takes up to eight: "abcdefghijklmn" gives "efghijkl". The min
    // keeps substr from throwing when the stamp has fewer than four characters; the result is then
    // empty.
    const std::string buildTime =
        ticks.empty() ? "0" : ticks.substr(std::min<std::size_t>(4, ticks.size()), 8);
    const auto cfg = DynamicCfgCall::GetDynamicCfg();
    const std::string entrance = GameMgr::RunModeData().Entrance;
    const std::string suffix = entrance == "Deploy" ? "" : " (" + entrance + ")";
    // The placeholders are numbered, so the build time is passed second but printed after the
    // versions: name 1.2, ResVer 5, DbVer 3, CfgVer 7 and entrance "Release" give "Ver:1.2-5.3.7
    // Build:... (Release)".
    return fmt::format("Ver:{0}-{2}.{3}.{4} Build:{1}{5}", versionName, buildTime, cfg.ResVer,
                       cfg.DbVer, cfg.CfgVer, suffix);
}

void UpgradeLayer::ChangeProgress(const std::string& msg, int progress) {
    SetMsg(msg);
    _l::l("ChangeProgress:" + msg + ", progress:" + std::to_string(progress));
    const float target = static_cast<float>(progress) / 100.0f;
    // After 90 percent a call with 8 changes the text but leaves the target at 0.9.
    if (target > currentVal) currentVal = target;
    Report();
}

void UpgradeLayer::SetMsg(const std::string& msg) {
    if (msg.empty()) return;
    message_ = msg;
    if (auto* text = txtMsg.get()) text->SetText(msg);
    Report();
}

void UpgradeLayer::ResetProgress() {
    rate = 1;
    // Written directly because ChangeProgress can only raise the target. The speed goes back to 1
    // as well, so a caller that wants another speed has to set it after the reset.
    currentVal = 0;
    SetFill(0);
}

void UpgradeLayer::updateUi(std::int64_t index, std::int64_t count, float pro,
                            const std::string& speed) {
    std::string speedText;
    // A speed of "1.2M" is kept as " - 1.2M/S", so later calls without a speed repeat it and the
    // line does not flicker between two forms.
    if (!speed.empty()) {
        speedText = " - " + speed + "/S";
        lastSpeed = speedText;
    } else {
        speedText = lastSpeed;
    }
    SetMsg(fmt::format("下载资源中，{0}/{1}{2}", _c::ToNetSize(ClampToInt(index)),
                       _c::ToNetSize(ClampToInt(count)), speedText));
    // From here on Update leaves the fill alone; otherwise it would go on gliding towards
    // currentVal and disturb the fill set from `pro`.
    useUpdatePro = false;
    if (pro > 0) SetFill(pro);
}

void UpgradeLayer::ShowVersion() {
    auto* text = txtVersion.get();
    if (text == nullptr) return;
    try {
        auto& source = VersionSource();
        text->SetText(source ? source() : DefaultVersionStr());
    } catch (const std::exception& ex) {
        // The text is computed before SetText runs, so a source that throws leaves the previous
        // version line in place.
        _l::e(ex);
    }
}

void UpgradeLayer::OnBtnService() {
    try {
        std::string id = engine::Prefs::GetString("memberId");
        if (id.empty()) id = PlatformUtil::Instance().getDeviceId();
        std::string url = GamesCfgUtil::Instance().getServerUrl();
        // Encoded once for both placeholders. The encoded value contains no braces, so the second
        // replacement cannot hit text inserted by the first.
        const std::string value = UrlEncode(id);
        ReplaceAll(url, "{name}", value);
        ReplaceAll(url, "{gameid}", value);
        engine::PlatformInfo::OpenURL(url);
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
}

void UpgradeLayer::OnBtnDebug(int digit) {
    enterStr += digit == 0 ? "0" : "1";
    // The whole input is compared, not its tail: with password "01", the presses 1, 0, 1 do not
    // match until the reset entry has emptied the string. An empty password turns the log viewer
    // off.
    if (!password.empty() && enterStr == password) {
        _l::l("ShowScreenLog");
        SchedulerMgr::Instance()->Stop(kResetEntry);
        DynamicCfgCall::ShowScreenLog();
        return;
    }
    _l::l("Password Error");
    engine::Ref<UpgradeLayer> self(this);
    SchedulerMgr::Instance()->CreateScheduler(kResetEntry, 3, 1, 0, [self] {
        _l::l("Rset Enter String");
        if (auto* layer = self.get()) layer->enterStr.clear();
    });
}

void UpgradeLayer::Start() {
    isCallFinish = false;
    GatewayFinished = false;
    NoticeFinished = false;
    // The listeners hold a Ref and test it on each press, so a press that comes after the layer is
    // gone does nothing.
    engine::Ref<UpgradeLayer> self(this);
    if (auto* button = BtnDebug0.get())
        button->onClick().AddListener([self] {
            if (auto* layer = self.get()) layer->OnBtnDebug(0);
        });
    if (auto* button = BtnDebug1.get())
        button->onClick().AddListener([self] {
            if (auto* layer = self.get()) layer->OnBtnDebug(1);
        });
    if (auto* button = BtnService.get())
        button->onClick().AddListener([self] {
            if (auto* layer = self.get()) layer->OnBtnService();
        });
    StartRoutine([this] { return LoadBackground(); }, "UpgradeLayer.Background");
}

void UpgradeLayer::Update() {
    // Rate 1 adds 0.01 per frame, so an empty bar needs about 100 frames to fill; rate 5 needs
    // about 20. The last step can pass the target by less than one step.
    if (useUpdatePro && fill_ < currentVal) SetFill(fill_ + rate * 0.01f);
    if (!isCallFinish && NoticeFinished && GatewayFinished && fill_ >= 1) {
        // Set before the routine starts, since the conditions stay true in the following frames
        // and would start it again.
        isCallFinish = true;
        SetFill(1);
        StartRoutine(
            [this]() -> engine::Routine {
                // The waits let the full bar appear on screen before LoadFinished begins its work.
                co_await engine::WaitForEndOfFrame();
                co_await engine::NextFrame();
                co_await engine::WaitForEndOfFrame();
                if (LoadFinished) LoadFinished();
            },
            "UpgradeLayer.LoadFinished");
    }
}

void UpgradeLayer::SetFill(float value) {
    // Snapping to exactly 1 lets Update test `fill_ >= 1`: a summed fill of 0.99995 counts as
    // full, 0.999 does not.
    if (value >= 1.0f - kFullTolerance) value = 1;
    if (value < 0) value = 0;
    fill_ = value;
    if (auto* image = proBar.get()) image->SetFillAmount(value);
    Report();
}

// Uses the stored message and fill rather than the UI objects, so the presenter is served when
// those are missing. A presenter that throws does not stop the frame.
void UpgradeLayer::Report() {
    if (auto* presenter = UpgradePresenter::Current()) {
        try {
            presenter->Progress("upgrade", message_, fill_);
        } catch (const std::exception& ex) {
            _l::e(ex);
        }
    }
}

engine::Routine UpgradeLayer::LoadBackground() {
    std::string skin;
    try {
        auto& cfg = GamesCfgUtil::Instance();
        _l::l("UpgradeLayer background for game " + cfg.getGameTag());
        skin = cfg.getSkinTag();
    } catch (const std::exception& ex) {
        _l::e(ex);
        co_return;
    }
    if (skin.empty()) co_return;
    // The bundle path uses the skin tag in lower case, while the prefab path below keeps its case:
    // "Abc" gives "skins/abc/res/" but "Assets/Modular/Skins/Abc/".
    const std::string base = "skins/" + engine::AsciiLower(skin) + "/res/";
    for (const char* file : {"upgrade_res.ab", "upgrade_pfb.ab"}) {
        const std::string name = base + file;
        // The bundles load one after the other, and both waits must end before the prefab is asked
        // for.
        co_await ResourceMgr::Instance().LoadBundle(name, UpgradeBundleFile(name));
    }
    co_await engine::WaitForEndOfFrame();
    auto prefab = ResourceMgr::Instance().LoadPrefab("Assets/Modular/Skins/" + skin +
                                                     "/Res/Upgrade/UpgradeBgLayer.prefab");
    auto* parent = layerpos.get();
    if (prefab && parent != nullptr) {
        if (auto* bg = engine::SceneData::Instantiate(prefab, parent->transform())) {
            bg->transform()->SetLocalPosition({0, 0, 0});
        }
    } else {
        _l::w("UpgradeLayer: no background for skin " + skin);
    }
    co_await engine::WaitForEndOfFrame();
}

}  // namespace host
