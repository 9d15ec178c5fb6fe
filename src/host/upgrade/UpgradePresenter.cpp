/*
 * Holds the one installed presenter and renders progress and dialogs as text on a C stream.
 * Progress formats a line and prints it unless it equals the last one written; Transfer stores
 * figures and goes back through Progress to redraw. Dialog output first closes an open in-place
 * line, then clears the remembered line so that the next progress report is printed even if
 * unchanged.
 */
#include "host/upgrade/UpgradePresenter.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/scene/GameObject.h"

namespace host {

namespace {
std::shared_ptr<UpgradePresenter>& Installed() {
    static std::shared_ptr<UpgradePresenter> presenter;
    return presenter;
}
constexpr int kBarWidth = 20;
}  // namespace

void UpgradePresenter::Set(std::shared_ptr<UpgradePresenter> presenter) {
    Installed() = std::move(presenter);
}

// The pointer is borrowed: a later Set may destroy the presenter behind it, so fetch it for each
// use rather than keep it.
UpgradePresenter* UpgradePresenter::Current() {
    return Installed().get();
}

std::string ObjectPath(const engine::GameObject* object) {
    if (object == nullptr) return {};
    std::string path = object->name();
    for (engine::Transform* parent = object->transform()->parent(); parent != nullptr;
         parent = parent->parent()) {
        path = parent->gameObject()->name() + "/" + path;
    }
    return path;
}

TerminalPresenter::TerminalPresenter(std::FILE* out, bool inPlace) : out_(out), inPlace_(inPlace) {}

TerminalPresenter::~TerminalPresenter() {
    EndInPlaceLine();
}

std::shared_ptr<TerminalPresenter> TerminalPresenter::ForStdout() {
    return std::make_shared<TerminalPresenter>(stdout, ::isatty(STDOUT_FILENO) == 1);
}

std::string TerminalPresenter::FormatProgress(const std::string& screen, const std::string& msg,
                                              float fill, const std::string& figures) {
    if (!(fill >= 0)) fill = 0;  // also NaN
    fill = std::min(fill, 1.0f);
    // Both values round half up: a fill of 0.42 gives 42 percent and floor(8.9) = 8 of the 20
    // cells. The clamp above keeps filled between 0 and 20; a negative count would turn into a
    // huge string length.
    const int percent = static_cast<int>(std::floor(fill * 100.0f + 0.5f));
    const int filled = static_cast<int>(std::floor(fill * kBarWidth + 0.5f));
    std::string line = fmt::format("[{}] {} [{}{}] {}%", screen, msg, std::string(filled, '#'),
                                   std::string(kBarWidth - filled, '-'), percent);
    if (!figures.empty()) line += "  " + figures;
    return line;
}

void TerminalPresenter::Transfer(const std::string& screen, const std::string& figures) {
    if (figures.empty()) {
        figures_.erase(screen);
    } else {
        figures_[screen] = figures;
    }
    // Progress receives references to the very members it assigns, which is harmless since string
    // self-assignment keeps the value. An empty lastScreen_ means there is no line to redraw yet.
    if (!lastScreen_.empty() && lastScreen_ == screen) Progress(lastScreen_, lastMsg_, lastFill_);
}

void TerminalPresenter::Progress(const std::string& screen, const std::string& msg, float fill) {
    lastScreen_ = screen;
    lastMsg_ = msg;
    lastFill_ = fill;
    const auto figures = figures_.find(screen);
    const std::string line =
        FormatProgress(screen, msg, fill, figures == figures_.end() ? "" : figures->second);
    // The formatted text is compared, not the fill, so tiny steps print nothing: 0.421 and 0.424
    // both show 42% and 8 cells.
    if (line == last_) return;
    last_ = line;
    if (inPlace_) {
        // "\x1b[K" clears what a longer previous line left behind.
        std::fprintf(out_, "\r%s\x1b[K", line.c_str());
        lineOpen_ = true;
    } else {
        std::fprintf(out_, "%s\n", line.c_str());
    }
    // An in-place line has no newline, so a line-buffered stream would hold it back without this.
    std::fflush(out_);
}

void TerminalPresenter::Dialog(const std::string& text,
                               const std::vector<PresentedButton>& buttons) {
    EndInPlaceLine();
    std::fprintf(out_, "[dialog] %s\n", text.c_str());
    for (const auto& button : buttons) {
        std::fprintf(out_, "[dialog]   [%s] (button %s)\n", button.label.c_str(),
                     button.path.c_str());
    }
    std::fflush(out_);
    last_.clear();  // show the progress line again after the dialog
}

void TerminalPresenter::DialogClosed() {
    EndInPlaceLine();
    std::fprintf(out_, "[dialog] closed\n");
    std::fflush(out_);
    last_.clear();
}

void TerminalPresenter::EndInPlaceLine() {
    // Output that is not in place never sets the flag, so it gets no stray blank line here.
    if (!lineOpen_) return;
    std::fputc('\n', out_);
    lineOpen_ = false;
}

}  // namespace host
