/*
 * Loads a scene with a StartScene component and checks what it passes on to the scripts: the entry
 * call with the scene type name, key, touch and platform events, and pause and resume. It also
 * covers the log line for focus changes and the frame rate text. Load prepares the Lua state and
 * runs the first frames. The recording main.lua from the fixture then collects calls in the Lua
 * tables "started" and "events", which the tests read with Joined. Tests that load more than once
 * dispose the Lua state between rounds.
 */
#include "host/scenes/StartScene.h"

#include <string>

#include "ScenesFixture.h"
#include "engine/app/App.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/InputField.h"
#include "host/core/GameMgr.h"

namespace scenes_test {
namespace {

using host::GameMgr;
using host::LuaMgr;

class StartSceneTest : public ScenesTest {
protected:
    // Loads a scene "S" whose object "StartScene" has a StartScene of the given type. Every
    // type but LOGIN needs the Lua state to exist already.
    host::StartScene* Load(int sceneType) {
        if (sceneType != 2) LuaMgr::Instance().Init();
        Scene("S", "StartScene",
              R"([{"type": "StartScene", "fields": {"sceneType": )" + std::to_string(sceneType) +
                  "}}]");
        EXPECT_TRUE(engine::SceneManager::LoadScene("S"));
        app_.Step(2);
        auto* object = engine::GameObject::Find("StartScene");
        return object ? object->GetComponent<host::StartScene>() : nullptr;
    }
};

TEST_F(StartSceneTest, StartsTheScriptsWithTheSceneTypeName) {
    const struct {
        int type;
        // Type 1 is the odd one out: it enters through loadingScene, while the other three enter
        // through main.
        const char* expected;
    } cases[] = {
        {2, "main(LOGIN)"}, {3, "main(MAIN)"}, {4, "main(GAME)"}, {1, "loadingScene(LOADING)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        host::StartScene* scene = Load(c.type);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(Joined("started"), c.expected);
        EXPECT_EQ(GameMgr::Instance().SceneRunner.get(), scene);
        EXPECT_NE(LinesWith("=======setDefaultCallHostObjectName:StartScene========"), "");
        // The state is disposed, given a frame, and the manager is dropped if it still exists. The
        // next round then runs main.lua afresh, and "started" holds a single entry again.
        LuaMgr::Instance().DisposeLua();
        app_.Step(1);
        if (LuaMgr::HasInstance()) LuaMgr::Instance().Dispose();
        log_.Clear();
    }
}

TEST_F(StartSceneTest, BackKeyTouchesAndPlatformCallbacksReachTheScriptsAsTables) {
    ASSERT_NE(Load(2), nullptr);
    engine::Input::InjectKey(engine::KeyCode::Escape, true);
    app_.Step(1);
    // The key is released after one frame, and the expected text has a single backKey entry. Its
    // table carries no data field, which the recorder prints as "nil".
    engine::Input::InjectKey(engine::KeyCode::Escape, false);
    engine::Input::InjectTouch(engine::TouchPhase::Began, {100.0f, 200.5f});
    app_.Step(1);
    engine::Input::InjectTouch(engine::TouchPhase::Moved, {110.0f, 210.0f});
    app_.Step(1);  // a moving touch is no new touch
    // No frame is stepped after these two messages, so they must reach the scripts during the call
    // itself.
    engine::GameObject::SendMessage("StartScene", "PlatformCallback", "paid");
    engine::GameObject::SendMessage("StartScene", "PlatformErrorMsg", "denied");
    EXPECT_EQ(Joined("events"),
              "backKey:nil|screenTouch:[100,200.5]|platformCallback:paid|platformErrorMsg:denied");
}

TEST_F(StartSceneTest, PauseAndResumeReachTheScriptsOutsideTheLoginInterface) {
    const struct {
        const char* uiScene;
        const char* expected;
    } cases[] = {{"", ""}, {"Login", ""}, {"Hall", "appFocus:false,nil|appFocus:true,5000"}};
    // One scene serves every case, so the event list is emptied at the start of each round.
    ASSERT_NE(Load(2), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uiScene);
        Eval("events = {}");
        GameMgr::Instance().CurrentUIScene = c.uiScene;
        engine::App::SetPaused(true);
        // 50 frames of 0.1 s make 5 s, which the resume event reports as a hideTime of 5000
        // milliseconds. The pause event has no hideTime and shows nil.
        app_.Step(50, 0.1f);  // 5 seconds in the background
        engine::App::SetPaused(false);
        EXPECT_EQ(Joined("events"), c.expected);
        EXPECT_NE(LinesWith("OnApplicationPause:False"), "");
    }
}

TEST_F(StartSceneTest, FocusChangesWithAFocusedInputFieldLogOutsideTheLoginScene) {
    const struct {
        int type;
        bool fieldFocused;
        bool logged;
    } cases[] = {{3, true, true}, {3, false, false}, {2, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.fieldFocused ? " focused" : " not focused"));
        ASSERT_NE(Load(c.type), nullptr);
        auto* field = engine::GameObject::CreateUi("Name")->AddComponent<engine::InputField>();
        if (c.fieldFocused) field->ActivateInputField();
        // Cleared after the field takes the focus, so that the line looked for can come just from
        // the two focus changes below.
        log_.Clear();
        engine::App::SetFocus(false);
        engine::App::SetFocus(true);
        EXPECT_EQ(LinesWith("输入框获取焦点中") != "", c.logged);
        // The field gives up its focus before the next case, which may need a round with no
        // focused field.
        field->DeactivateInputField();
        LuaMgr::Instance().DisposeLua();
        app_.Step(1);
        if (LuaMgr::HasInstance()) LuaMgr::Instance().Dispose();
    }
}

TEST_F(StartSceneTest, FrameRateIsMeasuredOnceBothLimitsArePassed) {
    host::StartScene* scene = Load(2);  // two frames: the first only records the time
    ASSERT_NE(scene, nullptr);
    // Setting firstTime again makes the next frame a recording frame, so the count starts from a
    // known point whatever Load stepped before.
    scene->firstTime = true;
    app_.Step(1, 0.0375f);  // the recording frame
    app_.Step(8, 0.0375f);  // 8 frames in 0.3 s: too few frames
    EXPECT_EQ(scene->fps, 0.0f);
    EXPECT_EQ(scene->showFps, "");
    // Eleven frames take 0.4125 s. The rate is 1 / 0.0375, about 26.67, shown as 26.7, and the
    // frame counter returns to 0 for the next measurement.
    app_.Step(3, 0.0375f);  // the 11th frame passes both limits
    EXPECT_NEAR(scene->fps, 1.0f / 0.0375f, 0.1f);
    EXPECT_EQ(scene->frames, 0);
    // Searching backwards from position 0 tests for a prefix, because the Lua memory figure after
    // it varies.
    EXPECT_EQ(scene->showFps.rfind("\r\nFPS:26.7, PING:0,Lua Memory:", 0), 0u) << scene->showFps;
}

}  // namespace
}  // namespace scenes_test
