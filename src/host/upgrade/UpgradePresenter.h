#pragma once
// UpgradePresenter: where the upgrade screens report what they show, so that a headless host
// can show it on the terminal. The layers report every change of the message line and the bar
// (Progress) and every dialog shown or hidden (Dialog / DialogClosed); the loading screen may
// report its bar the same way.
//
// One presenter at a time (Set); none is installed by default, and then reports do nothing.
// TerminalPresenter writes to a stream: on a terminal one progress line updated in place
// ("\r" + line, cleared to its end), otherwise one line per change; a dialog always gets lines
// of its own: its text and each button as "[label] (button PATH)", the input-file event that
// presses it. The byte figures of a download (Transfer) follow the progress line.
//
// NOT thread safe: main thread only (the layers report from their frame callbacks).

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace host {

struct PresentedButton {
    std::string label;  // the button's text
    std::string path;   // the object path for the input file's "button PATH" event
};

class UpgradePresenter {
public:
    virtual ~UpgradePresenter() = default;
    // The message line and the bar's fill (0..1) of a screen named `screen`.
    virtual void Progress(const std::string& screen, const std::string& msg, float fill) = 0;
    virtual void Dialog(const std::string& text, const std::vector<PresentedButton>& buttons) = 0;
    virtual void DialogClosed() = 0;
    // The byte figures of a download in progress on the screen (bytes done and total, speed,
    // time left), shown beside its message line; "" when no download is in progress. Default:
    // nothing.
    virtual void Transfer(const std::string& screen, const std::string& figures) {}

    // Installs (or, with nullptr, removes) the presenter.
    static void Set(std::shared_ptr<UpgradePresenter> presenter);
    // The installed presenter, or nullptr.
    static UpgradePresenter* Current();
};

class TerminalPresenter : public UpgradePresenter {
public:
    // `out` is not owned and must outlive the presenter. `inPlace`: update one line in place
    // (a terminal) rather than print one line per change.
    TerminalPresenter(std::FILE* out, bool inPlace);
    ~TerminalPresenter() override;
    // A presenter on stdout, in place when stdout is a terminal.
    static std::shared_ptr<TerminalPresenter> ForStdout();

    void Progress(const std::string& screen, const std::string& msg, float fill) override;
    void Dialog(const std::string& text, const std::vector<PresentedButton>& buttons) override;
    void DialogClosed() override;
    // Shows the figures after the screen's progress line from now on (and redraws the line
    // when that screen is the one shown last).
    void Transfer(const std::string& screen, const std::string& figures) override;

    // The progress line as shown: "[screen] msg [#####-----] 42%", followed by "  " and the
    // figures when there are any. Stateless.
    static std::string FormatProgress(const std::string& screen, const std::string& msg, float fill,
                                      const std::string& figures = "");

private:
    void EndInPlaceLine();

    std::FILE* out_;
    bool inPlace_;
    bool lineOpen_ = false;  // an in-place line is on screen without its newline
    std::string last_;
    // The last progress report, redrawn when its figures change.
    std::string lastScreen_, lastMsg_;
    float lastFill_ = 0;
    std::map<std::string, std::string> figures_;  // screen -> figures
};

// The object path of `object` from its top-level ancestor ("Canvas/Dialog/BtnOk"), as
// GameObject::Find reads it; empty for null.
std::string ObjectPath(const engine::GameObject* object);

}  // namespace host
