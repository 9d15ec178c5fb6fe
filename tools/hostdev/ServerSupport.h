#pragma once
// What every local server of hostdev shares: the deployment settings file and serving until
// SIGINT or SIGTERM.

#include <functional>
#include <iostream>
#include <string>

namespace hostdev {

// The settings file given with --settings, or config/settings.toml when that exists (the
// built-in development defaults otherwise). False, with the reason on stderr, when a given
// file cannot be read.
bool LoadSettings(const std::string& settingsFile);

// Blocks SIGINT and SIGTERM in every thread started afterwards, runs `prepare` (binding the
// listening socket; false ends here), then `serve` (which blocks until `stop` is called), and
// calls `stop` from a signal-waiting thread when one of the two signals arrives. The waiting
// thread starts after `prepare`, so what `prepare` set up is visible to `stop`. Call it before
// starting any server thread. Returns false when `prepare` or `serve` failed.
bool ServeUntilSignal(const std::function<bool()>& prepare, const std::function<bool()>& serve,
                      const std::function<void()>& stop);

// Serves `server` (Bind(port) -> bound port or -1, Run() -> bool, Stop()) on 127.0.0.1 until
// SIGINT or SIGTERM, printing "listening on 127.0.0.1:PORT" once bound. Returns the exit status.
template <typename Server>
int ServeBoundUntilSignal(const std::string& command, Server& server, int port) {
    const bool ok = ServeUntilSignal(
        [&] {
            const int bound = server.Bind(port);
            if (bound < 0) {
                std::cerr << "hostdev " << command << ": cannot listen on 127.0.0.1:" << port
                          << "\n";
                return false;
            }
            std::cout << "listening on 127.0.0.1:" << bound << std::endl;
            return true;
        },
        [&] { return server.Run(); }, [&] { server.Stop(); });
    return ok ? 0 : 1;
}

}  // namespace hostdev
