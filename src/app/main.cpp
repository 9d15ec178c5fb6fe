// gamehost: the desktop host. Reads the command line, resolves the folders, opens the
// preference store, loads the first scene "UpgradeScene" from the project's scene files and
// runs the frame loop in real time until the application quits or a stop condition is met.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "CommandLine.h"
#include "Folders.h"
#include "GalleryDirector.h"
#include "GalleryEffects.h"
#include "SampleDirector.h"
#include "engine/app/App.h"
#include "engine/app/InputPlayer.h"
#include "engine/app/Time.h"
#include "engine/asset/LooseAssetResolver.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioRecorder.h"
#include "engine/base/Log.h"
#include "engine/input/InputScript.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/platform/Screen.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneManager.h"
#include "engine/webview/WebView.h"
#include "host/config/Settings.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/scenes/SceneFlow.h"
#include "host/script/LuaHotReload.h"
#include "host/upgrade/UpgradePresenter.h"
#include "host/util/LocalTime.h"

namespace {

using engine::Log;

constexpr const char* kFirstScene = "UpgradeScene";

int Fail(const std::string& message) {
    Log::Error("gamehost: " + message);
    return 1;
}

std::string ReadGameTag(const std::string& path) {
    std::ifstream in(path);
    std::string tag;
    std::getline(in, tag);
    while (!tag.empty() && (tag.back() == '\r' || tag.back() == ' '))
        tag.pop_back();
    return tag;
}

int RunHost(const gamehost::CommandLine& options) {
    if (options.log) host::_l::isPrint = true;
    Log::SetConsole(true);

    // Deployment settings come first: the ciphers, the signed client and the network read them.
    // Without --settings the built-in development defaults (config/settings.toml) apply.
    if (!options.settings.empty()) {
        const host::SettingsLoadResult loaded = host::Settings::Load(options.settings);
        if (!loaded.ok) return Fail("bad settings file: " + loaded.message());
        Log::Info("gamehost: deployment settings from " + options.settings);
    } else {
        host::Settings::Instance();
    }

    gamehost::Folders folders;
    std::string error;
    if (!gamehost::ResolveFolders(options, folders, error)) return Fail(error);
    engine::PlatformInfo::SetFolders(folders.dataPath, folders.packagedPath, folders.writablePath);
    Log::Info(fmt::format("gamehost: project '{}' (data {}, packaged {}, writable {})",
                          folders.projectName, folders.dataPath, folders.packagedPath,
                          folders.writablePath));
    const std::string tag = ReadGameTag(folders.gameTagFile);
    if (tag.empty()) {
        Log::Warning("gamehost: no game tag in " + folders.gameTagFile);
    } else {
        Log::Info("gamehost: game tag " + tag);
    }

    if (!engine::Prefs::Open(folders.prefsFile)) {
        return Fail("the preference store " + folders.prefsFile + " cannot be opened");
    }
    // Headless runs play on SDL's dummy audio driver; a window run tries the sound card first.
    engine::AudioDevice::SetMode(options.headless ? engine::AudioDevice::Mode::Headless
                                                  : engine::AudioDevice::Mode::Window);
    std::vector<engine::InputEvent> events;
    if (!options.input.empty()) {
        auto loaded = engine::InputScript::Load(options.input, error);
        if (!loaded) return Fail(error);
        events = std::move(*loaded);
    }

    // --watch reloads loose Lua files, so it needs the loose-file run mode; the run mode is
    // chosen when the application manager is created, which then happens here.
    host::LuaHotReload watcher;
    if (options.watch) {
        const std::string mode = host::GameMgr::Instance().RunModeData().ResourceMode;
        if (mode != "FileSystem") {
            return Fail(
                "--watch reloads loose Lua files and needs the loose-file run mode "
                "(\"ResourceMode\":\"FileSystem\" in Library/runMode.dat); this run "
                "loads its scripts from bundles (run mode " +
                mode + ")");
        }
        if (!watcher.Start([] { return host::GameMgr::Instance().SearchPaths; }, error)) {
            return Fail("--watch: " + error);
        }
        Log::Info("gamehost: watching the Lua search paths for changes");
    }

    engine::Screen::SetResolution(options.screenWidth, options.screenHeight);
    engine::App::SetTargetFrameRate(options.fps);

    engine::App app;
    // Drawing: every frame in a window; headless only when a screenshot is wanted.
    const bool wantsShots =
        !options.screenshot.empty() ||
        std::any_of(events.begin(), events.end(), [](const engine::InputEvent& e) {
            return e.kind == engine::InputEvent::Kind::Screenshot;
        });
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::Window> window;
    if (!options.headless || wantsShots) {
        renderer = engine::Renderer::Create(options.screenWidth, options.screenHeight);
        if (!renderer) return Fail("the renderer cannot start");
    }
    if (!options.headless) {
        window = engine::Window::Open(*renderer, "gamehost - " + folders.projectName);
        if (!window) return Fail("no window can be opened (no display?); use --headless");
        // The web view becomes a browser window over the game window.
        engine::WebView::SetHostWindow([w = window.get()] {
            return std::optional<engine::WebView::HostWindow>(
                engine::WebView::HostWindow{w->windowX(), w->windowY(), w->scale()});
        });
    }
    std::string pendingShot;
    engine::InputPlayer::screenshotHandler = [&](const std::string& path) { pendingShot = path; };
    gamehost::SampleDirector::Register();
    gamehost::GalleryDirector::Register();
    gamehost::GalleryEffects::Register();
    // The host's scene components (and the upgrade layers), and LuaCall's scene changes.
    host::SceneFlow::Register();
    // Headless, the upgrade screen's message line, bar and dialogs are shown on the terminal.
    if (options.headless) host::UpgradePresenter::Set(host::TerminalPresenter::ForStdout());
    engine::SceneData::SetAssetResolver(engine::MakeLooseAssetResolver(folders.dataPath));
    // The host's scenes first, so that the project's scenes of the same name replace them.
    const std::string hostScenes = gamehost::HostScenesFolder(GAMEHOST_HOST_SCENES_DIR);
    Log::Info("gamehost: host scenes from " + hostScenes);
    if (engine::SceneManager::RegisterSceneFolder(hostScenes) < 0)
        Log::Warning("gamehost: no host scenes in " + hostScenes);
    // A project without scenes of its own runs on the host's scenes alone: that is normal.
    std::error_code noScenes;
    if (std::filesystem::is_directory(folders.scenesPath, noScenes)) {
        engine::SceneManager::RegisterSceneFolder(folders.scenesPath);
    } else {
        host::_l::l("gamehost: the project has no scene folder; the host's scenes are used");
    }
    app.SetInputEvents(std::move(events));

    long long frames = 0;
    app.SetFrameEndHook([&] {
        ++frames;
        if (engine::App::isQuitRequested()) return;
        if (options.watch) watcher.Poll(engine::Time::realtimeSinceStartup());
        if (window) {
            window->PumpEvents();
            renderer->Render();
            window->Present();
        }
        std::string reason;
        if (engine::App::isQuitRequested()) {
            // Quit by the scripts, a signal or the window.
        } else if (options.maxFrames && frames >= *options.maxFrames) {
            reason = fmt::format("--max-frames {}", *options.maxFrames);
        } else if (options.maxSeconds &&
                   engine::Time::realtimeSinceStartup() >= *options.maxSeconds) {
            reason = fmt::format("--max-seconds {}", *options.maxSeconds);
        } else if (!options.exitOnScene.empty() &&
                   engine::SceneManager::GetActiveSceneName() == options.exitOnScene) {
            reason = "--exit-on-scene " + options.exitOnScene;
        }
        if (!reason.empty()) {
            Log::Info("gamehost: stopping (" + reason + ")");
            engine::App::Quit();
        }
        const bool last = engine::App::isQuitRequested() && !options.screenshot.empty();
        if (renderer && (!pendingShot.empty() || last)) {
            if (!window) renderer->Render();
            if (!pendingShot.empty() && renderer->SaveScreenshot(pendingShot))
                Log::Info("gamehost: screenshot " + pendingShot);
            pendingShot.clear();
            if (last && renderer->SaveScreenshot(options.screenshot))
                Log::Info("gamehost: screenshot " + options.screenshot);
        }
    });

    // A loose project (run mode FileSystem) may start its scripts from its first scene, before
    // any upgrade step set the search paths up: its Modular/ folder is searched from the start.
    if (std::error_code ec; std::filesystem::is_regular_file("Library/runMode.dat", ec)) {
        host::GameMgr& game = host::GameMgr::Instance();  // reads the run-mode file
        if (host::GameMgr::RunModeData().ResourceMode == "FileSystem") game.InitSearchPath();
    }
    if (!engine::SceneManager::LoadScene(kFirstScene)) {
        return Fail(
            fmt::format("the first scene '{}' cannot be loaded (scene files are {}<Name>.json)",
                        kFirstScene, folders.scenesPath));
    }
    std::optional<engine::AudioRecorder> recording;
    if (!options.audioOut.empty()) {
        recording.emplace(options.audioOut);
        if (!recording->ok()) return Fail("the audio mix cannot be written to " + options.audioOut);
    }
    const int status = app.Run();
    engine::WebView::Dispose();  // the web view's browser ends with the host
    engine::WebView::SetHostWindow(nullptr);
    recording.reset();
    engine::AudioDevice::Close();
    engine::InputPlayer::screenshotHandler = nullptr;
    host::UpgradePresenter::Set(nullptr);
    engine::Prefs::Save();
    engine::Prefs::Close();
    Log::Info(fmt::format("gamehost: done after {} frames", frames));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    host::LocalTime::PinDefaultZone();  // before any thread starts
    gamehost::CommandLine options;
    std::string error;
    if (!gamehost::ParseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "gamehost: %s\nRun gamehost --help for the options.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(gamehost::HelpText(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(gamehost::VersionText().c_str(), stdout);
        return 0;
    }
    try {
        return RunHost(options);
    } catch (const std::exception& e) {
        return Fail(std::string("unexpected failure: ") + e.what());
    }
}
