// The script test runner as the real executable: what it prints and how it exits.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using testing_support::ChildProcess;
using testing_support::TempDir;

// A status of -1 stands for a run that gave no exit status, so it cannot be mistaken for the 0, 1
// or 2 that the tests expect.
struct RunResult {
    int status = -1;
    std::string output;
};

class HostScriptTest : public ::testing::Test {
protected:
    // Takes the arguments by value because the program's own path is put in front of them. Each
    // call writes to the same output.txt in the fixture's folder.
    RunResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), HOSTSCRIPT_PATH);
        ChildProcess child(args, (dir_ / "output.txt").string());
        RunResult result;
        // The wait comes before the output is read, so that what the program prints up to its exit
        // is in the result. No status within 60 seconds becomes -1, which fails the status checks.
        result.status = child.Wait(std::chrono::seconds(60)).value_or(-1);
        result.output = child.Output();
        return result;
    }
    // Returns the full path, ready to pass to Run. The name may hold a folder, as in
    // "tests/first.lua".
    std::string File(const std::string& name, const std::string& lua) {
        dir_.Write(name, lua);
        return (dir_ / name).string();
    }
    // Gives the summary line: "a\nb\n" yields "b". For text of one line rfind returns npos, and
    // npos + 1 wraps to 0, so the whole text is returned.
    static std::string LastLine(const std::string& output) {
        std::string text = output;
        // Without this the text after the last newline would be empty for output that ends in one.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }

    TempDir dir_;
};

// The summary counts check calls. The script makes four, so a check added to it must also raise
// the expected 4.
TEST_F(HostScriptTest, PassingChecksAndVirtualFramesExitZero) {
    const std::string file = File("ok.lua", R"lua(
        check(step(3) == 3, "three frames ran")
        check(step() == 1, "one frame by default")
        check(FileUtils.Instance:ExistDir(FileUtils.Instance.WritablePath), "writable folder")
        check(type(PlatformUtil.Instance:getDeviceId()) == "string", "platform bound")
    )lua");
    const RunResult r = Run({"--dt", "0.5", file});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(LastLine(r.output), "4 passed, 0 failed") << r.output;
}

// The loop in nested.lua gives up after 100 frames, so a hook that is not called ends the script
// and fails the expectations instead of hanging the run.
TEST_F(HostScriptTest, FailedChecksAndLuaErrorsAreReportedAndFailTheRun) {
    struct Case {
        const char* name;
        const char* lua;
        const char* expected;  // a fragment of the output
        // A Lua error counts as one failure beside the checks that ran before it: error.lua passes
        // one check and then fails. In syntax.lua nothing runs, so no check is counted as passed.
        const char* last;
    } cases[] = {
        {"fail.lua", "check(true, 'fine')\ncheck(1 == 2, 'one is not two')\n",
         "fail.lua:2: one is not two", "1 passed, 1 failed"},
        {"error.lua", "check(true)\nlocal t = nil\nprint(t.x)\n",
         "error.lua:3: attempt to index a nil value", "1 passed, 1 failed"},
        {"syntax.lua", "check(true\n", "ERROR", "0 passed, 1 failed"},
        {"nested.lua",
         // A callback that runs inside a frame (an update hook) may not advance frames itself.
         "local u = LuaCall.AddComponent(LuaCall.GetLuaSvrProxyObj(), 'UpdateListener')\n"
         "u.luaUpdate = function() if not called then called = true step(1) end end\n"
         "local n = 0 while not called and n < 100 do step(1) n = n + 1 end\n",
         "cannot advance frames from inside a frame", "0 passed, 1 failed"},
    };
    for (const auto& c : cases) {
        const std::string file = File(c.name, c.lua);
        const RunResult r = Run({file});
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.name << "\n" << r.output;
        EXPECT_EQ(LastLine(r.output), c.last) << c.name << "\n" << r.output;
    }
}

// The summary adds up both files, two checks each. The helper module lies outside lib, so finding
// it depends on the script's own folder.
TEST_F(HostScriptTest, ModulesComeFromLuaPathsThenTheFilesFolderAndEachFileHasItsOwnState) {
    dir_.Write("lib/util/strings.lua", "return { shout = function(s) return s:upper() end }");
    dir_.Write("tests/helper.lua", "return 42");
    const std::string first = File("tests/first.lua", R"lua(
        local strings = require "util.strings"
        check(strings.shout("hi") == "HI", "module from --lua-path")
        check(require("helper") == 42, "module beside the file")
        leaked = true
    )lua");
    const std::string second = File("tests/second.lua", R"lua(
        check(leaked == nil, "a fresh state per file")
        check(require("helper") == 42, "the loader works again after a teardown")
    )lua");
    // The order matters: first.lua must set the global before second.lua checks that it is gone.
    const RunResult r = Run({"--lua-path", (dir_ / "lib").string(), first, second});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(LastLine(r.output), "4 passed, 0 failed") << r.output;
}

// The script reads globals that main.lua sets, so it passes only if main.lua ran earlier in the
// same Lua state. Had appInit not been called, initArg would be nil and not the empty string.
TEST_F(HostScriptTest, ProjectMainModuleRunsFirst) {
    dir_.Write("game/HostClient/Assets/Modular/main.lua",
               "started = 'main'\nfunction appInit(s) initArg = s end\n");
    dir_.Write("game/GameTag.txt", "CedarK");
    const std::string file = File("t.lua", R"lua(
        check(started == "main", "main module ran")
        check(initArg == "", "appInit got the empty string")
        check(GamesCfgUtil.Instance.gameTag == "CedarK", "tag beside the project")
    )lua");
    const RunResult r = Run({"--project", (dir_ / "game").string(), file});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(LastLine(r.output), "3 passed, 0 failed") << r.output;
}

// Covers no script at all, a value that is not a number and an unknown option. Status 2 keeps
// these apart from the 1 of a failed script.
TEST_F(HostScriptTest, UsageErrorsExitTwo) {
    EXPECT_EQ(Run({}).status, 2);
    EXPECT_EQ(Run({"--dt", "zero", "x.lua"}).status, 2);
    EXPECT_EQ(Run({"--bogus", "x.lua"}).status, 2);
}

}  // namespace
