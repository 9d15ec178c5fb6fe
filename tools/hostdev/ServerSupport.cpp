/*
 * Loads the deployment settings and keeps a server running until a signal ends it. Signals are
 * blocked first, then the caller's three functions run in order, with a second thread waiting for
 * the signal.
 */
#include "ServerSupport.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>

#include "host/config/Settings.h"

namespace hostdev {

bool LoadSettings(const std::string& settingsFile) {
    std::string path = settingsFile;
    if (path.empty()) {
        std::error_code ec;
        // With the error code overload a missing file is no failure: nothing is loaded and the
        // call succeeds.
        if (!std::filesystem::is_regular_file("config/settings.toml", ec)) return true;
        path = "config/settings.toml";
    }
    const host::SettingsLoadResult result = host::Settings::Load(path);
    if (!result.ok) {
        std::cerr << "hostdev: " << result.message() << "\n";
        return false;
    }
    return true;
}

bool ServeUntilSignal(const std::function<bool()>& prepare, const std::function<bool()>& serve,
                      const std::function<void()>& stop) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);  // wakes the waiting thread when serving ends by itself
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (!prepare()) return false;

    std::atomic<bool> served{false};
    std::thread waiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        // `served` is set before SIGUSR1 is sent, so a wake-up by that signal finds it true and
        // skips `stop`.
        if (!served.load()) stop();
    });
    const bool ok = serve();
    served.store(true);
    pthread_kill(waiter.native_handle(), SIGUSR1);
    waiter.join();
    return ok;
}

}  // namespace hostdev
