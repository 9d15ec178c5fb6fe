// gamehost in a window on a virtual display: a click made with xdotool on a button, in a window
// scaled down to fit the smaller display, reaches its handler; Escape reaches the scripts as
// "backKey"; closing the window runs the quit callbacks and exits with 0. And the same scene
// drawn into a window and into the memory surface gives the same pixels. The web view, with a
// game window, is a browser window over the window's client area less the scaled margins.
//
// Each test starts its own Xvfb on a free display (-displayfd) and forces SDL's software
// renderer.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "LooseProject.h"
#include "X11Helpers.h"
#include "engine/app/App.h"
#include "engine/platform/Screen.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/webview/ChromiumWebView.h"
#include "support/Browser.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        const std::filesystem::path candidate =
            std::filesystem::path(rest.substr(start, end - start)) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
        start = end + 1;
    }
    return "";
}

bool DisplayRequired() {
    const char* required = std::getenv("GAMEHOST_REQUIRE_DISPLAY");
    return required && std::string(required) == "1";
}

// Runs a command and returns its standard output.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe))
            out += buffer.data();
        pclose(pipe);
    }
    return out;
}

// An Xvfb of the size on a free display.
class VirtualDisplay {
public:
    VirtualDisplay(const TempDir& dir, const std::string& size) {
        const std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty()) return;
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", size + "x24",
                                     "-nolisten", "tcp"},
            (dir / "xvfb.txt").string());
        // The display number is a line of digits; Xvfb's own messages share the output.
        for (int i = 0; i < 200 && name_.empty(); ++i) {
            std::istringstream lines(process_->Output());
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    name_ = ":" + line;
            }
            if (name_.empty()) std::this_thread::sleep_for(50ms);
        }
        // Ready once a client can talk to it (under load that can take a moment longer).
        for (int i = 0; i < 100 && !name_.empty(); ++i) {
            if (!Xdotool("getmouselocation").empty()) break;
            std::this_thread::sleep_for(50ms);
        }
    }
    const std::string& name() const { return name_; }
    std::string Xdotool(const std::string& arguments) const {
        return Capture("DISPLAY=" + name_ + " xdotool " + arguments + " 2>/dev/null");
    }

private:
    std::unique_ptr<ChildProcess> process_;
    std::string name_;
};

#define SKIP_WITHOUT(condition, reason)              \
    do {                                             \
        if (!(condition)) {                          \
            if (DisplayRequired()) FAIL() << reason; \
            GTEST_SKIP() << reason;                  \
        }                                            \
    } while (0)

class WindowedHost : public ::testing::Test {
protected:
    void Start() {
        WriteLooseProject(dir);
        display = std::make_unique<VirtualDisplay>(dir, "400x720");
        host = std::make_unique<ChildProcess>(
            std::vector<std::string>{GAMEHOST_PATH, "--project", (dir / "project").string(),
                                     "--writable", (dir / "writable").string(), "--prefs",
                                     (dir / "prefs.db").string(), "--log", "--max-seconds", "60"},
            (dir / "gamehost.txt").string(),
            ChildProcess::Options{(dir / "run").string(),
                                  {"DISPLAY=" + display->name(), "SDL_VIDEODRIVER=x11",
                                   "SDL_RENDER_DRIVER=software"}});
        ASSERT_TRUE(host->WaitForOutput("lua main LOGIN", 20s)) << host->Output();
        // Mapped is not yet taking input: wait for frames drawn after the window showed, then
        // take the window that shows now (the last one of that name).
        ASSERT_TRUE(host->WaitForOutput("FPS:", 20s));
        std::this_thread::sleep_for(500ms);
        const std::string found = display->Xdotool("search --sync --onlyvisible --name gamehost");
        std::istringstream lines(found);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) window = line;
        ASSERT_FALSE(window.empty());
    }
    bool Available() const {
        return !FindProgram("Xvfb").empty() && !FindProgram("xdotool").empty();
    }

    TempDir dir;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<ChildProcess> host;
    std::string window;
};

TEST_F(WindowedHost, ClickOnAScaledWindowAndEscapeReachTheirHandlers) {
    SKIP_WITHOUT(Available(), "Xvfb or xdotool is not installed");
    Start();
    // The display is 400 x 720, so the window is 400 x 711 (scale 0.533).
    const std::string geometry = display->Xdotool("getwindowgeometry " + window);
    ASSERT_NE(geometry.find("400x711"), std::string::npos)
        << "window " << window << ": " << geometry;
    ASSERT_NE(host->Output().find("window: 400x711 for a screen of 750x1334"), std::string::npos);
    // A click beside the button reaches nothing; one on it (its centre is the window's) does.
    for (const char* at : {" 30 40", " 200 355"}) {
        display->Xdotool("mousemove --window " + window + at);
        std::this_thread::sleep_for(100ms);
        display->Xdotool("click 1");
    }
    EXPECT_TRUE(host->WaitForOutput("SampleDirector: clicked Press", 10s)) << host->Output();
    display->Xdotool("key Escape");
    EXPECT_TRUE(host->WaitForOutput("lua event backKey", 10s)) << host->Output();
    const std::string output = host->Output();
    EXPECT_EQ(output.find("clicked Press"), output.rfind("clicked Press"));  // once
    EXPECT_NE(output.find("lua event screenTouch"), std::string::npos);
}

TEST_F(WindowedHost, ClosingTheWindowQuitsCleanly) {
    SKIP_WITHOUT(Available(), "Xvfb or xdotool is not installed");
    Start();
    // The window manager's close request.
    ASSERT_TRUE(x11_helpers::RequestClose(display->name(), std::stoul(window)));
    const std::optional<int> status = host->Wait(20s);
    ASSERT_TRUE(status.has_value()) << host->Output();
    EXPECT_EQ(*status, 0) << host->Output();
    const std::string output = host->Output();
    EXPECT_NE(output.find("SampleDirector: application quits"), std::string::npos) << output;
    EXPECT_NE(output.find("application quit"), std::string::npos);
}

// The window shows exactly the frame of the memory surface (an unscaled window).
TEST(WindowPixels, WindowAndMemorySurfaceShowTheSamePixels) {
    SKIP_WITHOUT(!FindProgram("Xvfb").empty(), "Xvfb is not installed");
    TempDir dir;
    VirtualDisplay display(dir, "640x480");
    ASSERT_FALSE(display.name().empty());
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);

    engine::Screen::SetResolution(160, 120);
    engine::App app;
    auto renderer = engine::Renderer::Create(160, 120);
    ASSERT_TRUE(renderer);
    auto window = engine::Window::Open(*renderer, "pixels");
    ASSERT_TRUE(window);
    engine::GameObject* canvas = engine::GameObject::CreateUi("Canvas");
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* box = engine::GameObject::CreateUi("Box");
    box->transform()->SetParent(canvas->transform(), false);
    box->EnsureRectTransform()->SetSizeDelta({100, 60});
    box->AddComponent<engine::Image>()->SetColor({0.2f, 0.6f, 1, 1});
    engine::GameObject* label = engine::GameObject::CreateUi("Label");
    label->transform()->SetParent(canvas->transform(), false);
    label->EnsureRectTransform()->SetSizeDelta({150, 40});
    auto* text = label->AddComponent<engine::Text>();
    text->SetText("同样 Same");
    text->SetFontSize(20);
    app.Step(1, 1.0f / 60);
    renderer->Render();
    for (int i = 0; i < 20; ++i) {  // let the server map the window
        window->PumpEvents();
        window->Present();
        std::this_thread::sleep_for(20ms);
    }
    const std::vector<std::uint8_t> expected = renderer->ReadPixels();

    const std::string id = display.Xdotool("search --sync --onlyvisible --name pixels");
    ASSERT_FALSE(id.empty());
    const std::vector<std::uint32_t> shown =
        x11_helpers::ReadPixels(display.name(), std::stoul(id), 160, 120);
    ASSERT_EQ(shown.size(), 160u * 120u);
    int differing = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::uint8_t* e = &expected[i * 4];
        const std::uint32_t rgb = (std::uint32_t{e[0]} << 16) | (std::uint32_t{e[1]} << 8) | e[2];
        if (shown[i] != rgb) ++differing;
    }
    EXPECT_EQ(differing, 0);
    // The frame has both the box and the text in it.
    EXPECT_GT(expected[(85 * 160 + 35) * 4 + 2], 200);
}

// The browser window's place and size as its page sees them (screenX, screenY, outerWidth,
// outerHeight), after the frames it takes to get there; nullopt when it never does.
std::optional<std::array<int, 4>> WaitForBounds(engine::App& app, engine::Window& window,
                                                engine::ChromiumWebView& view,
                                                const std::array<int, 4>& expected) {
    std::optional<std::array<int, 4>> last;
    for (int i = 0; i < 1000; ++i) {
        app.Step(1, 1.0f / 60);
        window.PumpEvents();
        std::this_thread::sleep_for(20ms);
        if (!view.ready() || i % 10 != 0) continue;
        const auto value = view.Evaluate("[screenX, screenY, outerWidth, outerHeight].join(',')");
        if (!value || !value->is_string()) continue;
        std::array<int, 4> got{};
        std::istringstream in(value->get<std::string>());
        char comma = 0;
        in >> got[0] >> comma >> got[1] >> comma >> got[2] >> comma >> got[3];
        last = got;
        if (got == expected) break;
    }
    return last;
}

// The geometry of the visible X window of the process `pid`: x, y, width, height.
std::array<int, 4> XGeometryNow(const VirtualDisplay& display, pid_t pid) {
    std::array<int, 4> geometry{-1, -1, -1, -1};
    const std::string id = display.Xdotool("search --onlyvisible --pid " + std::to_string(pid));
    std::istringstream ids(id);
    std::string last;
    for (std::string line; std::getline(ids, line);)
        if (!line.empty()) last = line;
    if (last.empty()) return geometry;
    std::istringstream in(display.Xdotool("getwindowgeometry --shell " + last));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") geometry[0] = value;
        if (key == "Y") geometry[1] = value;
        if (key == "WIDTH") geometry[2] = value;
        if (key == "HEIGHT") geometry[3] = value;
    }
    return geometry;
}

// The X geometry once it is `expected` (the window and the move reach the server a little after
// the page sees them), else the last one read within a few seconds.
std::array<int, 4> XGeometry(const VirtualDisplay& display, pid_t pid,
                             const std::array<int, 4>& expected) {
    std::array<int, 4> got = XGeometryNow(display, pid);
    for (int i = 0; i < 100 && got != expected; ++i) {
        std::this_thread::sleep_for(50ms);
        got = XGeometryNow(display, pid);
    }
    return got;
}

TEST(WebViewWindow, BrowserWindowCoversTheScaledGameWindowLessTheMargins) {
    SKIP_WITHOUT(!FindProgram("Xvfb").empty(), "Xvfb is not installed");
    SKIP_WITHOUT(!FindProgram("xdotool").empty(), "xdotool is not installed");
    GH_NEED_BROWSER(browser);
    TempDir dir;
    VirtualDisplay display(dir, "1000x800");
    ASSERT_FALSE(display.name().empty());
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);

    // An 800x1000 screen on a 1000x800 display: the game window is scaled down (by 0.8). The
    // views stay wider than the browser's smallest window (500 pixels), which it would widen.
    engine::Screen::SetResolution(800, 1000);
    engine::App app;
    auto renderer = engine::Renderer::Create(800, 1000);
    ASSERT_TRUE(renderer);
    auto window = engine::Window::Open(*renderer, "game");
    ASSERT_TRUE(window);
    for (int i = 0; i < 20; ++i) {  // let the server map and place the window
        window->PumpEvents();
        window->Present();
        std::this_thread::sleep_for(20ms);
    }
    const float scale = window->scale();
    ASSERT_LT(scale, 1.0f);
    engine::WebView::SetHostWindow([&] {
        return std::optional<engine::WebView::HostWindow>(
            engine::WebView::HostWindow{window->windowX(), window->windowY(), window->scale()});
    });
    const auto expect = [&](int top, int bottom, int left, int right) {
        const auto px = [&](int v) { return static_cast<int>(v * scale); };
        return std::array<int, 4>{window->windowX() + px(left), window->windowY() + px(top),
                                  px(800 - left - right), px(1000 - top - bottom)};
    };

    engine::ChromiumWebView view({browser, {}});
    ASSERT_TRUE(view.Show(100, 100, 50, 50));
    view.LoadUrl("data:text/html,<title>webview-page</title>");
    const auto first = expect(100, 100, 50, 50);
    EXPECT_EQ(WaitForBounds(app, *window, view, first), first);
    EXPECT_TRUE(view.windowed());
    EXPECT_EQ(XGeometry(display, view.browserPid(), first), first);

    // A second Show moves and resizes the same browser window.
    const pid_t pid = view.browserPid();
    ASSERT_TRUE(view.Show(10, 300, 20, 0));
    const auto second = expect(10, 300, 20, 0);
    EXPECT_EQ(WaitForBounds(app, *window, view, second), second);
    EXPECT_EQ(XGeometry(display, pid, second), second);
    EXPECT_EQ(view.browserPid(), pid);

    view.Close();
    engine::WebView::SetHostWindow(nullptr);
}

}  // namespace
