#pragma once
// WebView: the web page laid over the game, behind the six operations a platform's web view
// offers (an Android view could take the place of the desktop's ChromiumWebView).
//
//   Show(top, bottom, left, right)   the view inset by these margins (screen pixels) from the
//                                    screen's edges; negative margins count as 0; margins that
//                                    leave no room are logged as an error and show nothing
//   AddHeader(name, value)           sent with every page (document) request from then on
//   LoadUrl(url)                     loads the page
//   Close()                          hides and releases the view (a later operation opens a
//                                    new one); registrations and headers stay
//   RegisterJsInterfaceAction(name, action)
//                                    the page calls window.NAME(text); `action` receives the
//                                    text on the main thread, in the order of the page's calls
//   UnregisterJsInterfaceAction(name)
//                                    later calls on the name are dropped
//
// Placement: headless, the view is the page's viewport alone. When the game runs in a window
// (SetHostWindow names it), the view is a browser window over the game window's client area
// less the margins, in display pixels (the margins scaled as the game window is scaled to the
// display), and moved or resized by every later Show.
//
// Instance() is the process-wide view, made on first use by the installed factory (the desktop
// installs one that makes a ChromiumWebView); Dispose() closes and drops it.
//
// NOT thread safe: main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class WebView {
public:
    using JsAction = std::function<void(const std::string& text)>;
    using Factory = std::function<std::unique_ptr<WebView>()>;

    // The game window as the view places itself over it: its client area's top-left corner on
    // the display and its scale (window pixels per screen pixel).
    struct HostWindow {
        int x = 0;
        int y = 0;
        float scale = 1;
    };
    using HostWindowSource = std::function<std::optional<HostWindow>()>;

    virtual ~WebView() = default;

    // False when the margins leave no room (nothing is shown then).
    virtual bool Show(int top, int bottom, int left, int right) = 0;
    virtual void AddHeader(const std::string& name, const std::string& value) = 0;
    virtual void LoadUrl(const std::string& url) = 0;
    virtual void Close() = 0;
    virtual void RegisterJsInterfaceAction(const std::string& name, JsAction action) = 0;
    virtual void UnregisterJsInterfaceAction(const std::string& name) = 0;

    static WebView& Instance();
    static bool HasInstance();
    static void Dispose();
    // Replaces the factory of Instance() (the default makes a ChromiumWebView with default
    // options). Takes effect for the next view made.
    static void SetFactory(Factory factory);
    static bool HasFactory();
    // Names the game window (nullptr: none, the view is headless). Read on every Show.
    static void SetHostWindow(HostWindowSource source);
    static std::optional<HostWindow> hostWindow();
};

}  // namespace engine
