#pragma once
// HostSandbox: the host's global state around one test. A fixture calls Enter from SetUp and
// Leave from TearDown (after its own clean-up of what only it installs), so every test starts
// from the same ground and leaves nothing for the next one.
//
// Enter points the engine's folders below a temporary folder, creates the folders that the
// test wants to exist, starts with fresh file utilities and a quiet log: the engine log does not
// print to the console and the host's log facade passes its lines on (so that a LogCapture sees
// them). Leave clears the frame routines and the scene world, disposes the host singletons
// (file utilities, log file, bundle loading, the scheduler, the game variants, the game
// manager with its teardown table and entrance source), closes the preference store, undoes the
// platform overrides and gives the console back its log. Every step of Leave is harmless for
// state that the test never created.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"

namespace testing_support {

class HostSandbox {
public:
    struct Folders {
        // `data`, `packaged` and `writable` are appended to the temporary folder's path (which
        // ends in "/") as given; the folders named in `create` are made below it before the
        // test; `print` says whether the host's log facade passes its lines on.
        Folders(std::string data = "data", std::string packaged = "packaged",
                std::string writable = "writable", std::vector<std::string> create = {},
                bool print = true)
            : data(std::move(data)),
              packaged(std::move(packaged)),
              writable(std::move(writable)),
              create(std::move(create)),
              print(print) {}
        std::string data;
        std::string packaged;
        std::string writable;
        std::vector<std::string> create;
        bool print;
    };

    static void Enter(const TempDir& dir, const Folders& folders);
    // A game manager that the next GameMgr::Instance() creates afresh with `entrance` as the
    // platform's entrance, with no log file and no bundle loading left from before.
    static void FreshGameMgr(std::function<std::string()> entrance);
    // The quiet log alone, for a test that needs no folders.
    static void QuietLog(bool print = true);
    static void Leave();
    // libzip converts zip times with localtime(), and glibc re-reads an unset TZ on every call
    // under a lock that ThreadSanitizer cannot see; with parallel bundle opens that shows up as a
    // race in libc. Naming the default zone once (same local time) makes later calls read-only.
    static void SettleTimeZone();
};

}  // namespace testing_support
