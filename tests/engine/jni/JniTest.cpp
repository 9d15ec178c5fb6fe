/*
 * Exercises calls between C++ and Java in both directions, on a real Java VM inside the test
 * process. Most tests call static methods of one probe class through JavaClass, where nullopt or
 * false means failure and the VM must stay usable afterwards. The message tests go the other way:
 * Register binds a native method, Java calls it from its own threads, and App::Step hands the
 * waiting messages to components. The fixture's tests share one VM, so an exception left pending
 * by one could upset the next.
 */
#define GAMEHOST_TEST_JVM_HOOKS
#include "engine/jni/TestJvm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/jni/JavaClass.h"
#include "engine/jni/JavaMessageBridge.h"
#include "engine/jni/JavaString.h"
#include "engine/jni/JavaVm.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace {

constexpr const char* kProbe = "com.brightkite.probe.JniProbe";

// The probe's class name, once the VM runs (the handle is made before SetUp).
const char* StartedProbe() {
    // gtest builds a new fixture for each test, so this runs many times and has to accept a VM
    // that is already up.
    testing_support::EnsureTestJvm(GAMEHOST_TEST_CLASSPATH);
    return kProbe;
}

class Jni : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
        // VM.
        ASSERT_NE(engine::JavaVm::Get(), nullptr) << "the Java VM did not start";
        engine::Log::SetConsole(false);
    }
    engine::JavaClass probe{StartedProbe()};
};

TEST_F(Jni, StaticCallPassesEveryBoxedType) {
    ASSERT_TRUE(probe.IsValid());
    // 9000000000 is above 2147483647, so it arrives whole only if passed as 64 bits. 1.5 and 2.25
    // are exact in binary, which keeps their text free of rounding.
    const auto text =
        probe.CallStaticString("describe", {"a", true, -7, std::int64_t{9000000000}, 1.5f, 2.25});
    EXPECT_EQ(text, "a,true,-7,9000000000,1.5,2.25");
}

TEST_F(Jni, ResultsComeBackAsStringIntBoolOrNothing) {
    EXPECT_EQ(probe.CallStaticString("echo", {"hello"}), "hello");
    EXPECT_EQ(probe.CallStaticInt("add", {40, 2}), 42);
    EXPECT_EQ(probe.CallStaticBool("isEmpty", {""}), true);
    EXPECT_EQ(probe.CallStaticBool("isEmpty", {"x"}), false);
    // These calls return no value, so their effect shows only in the later "recorded" call, which
    // also proves their order.
    EXPECT_TRUE(probe.CallStatic("record", {"one"}));
    EXPECT_TRUE(probe.CallStatic("record", {"two"}));
    EXPECT_EQ(probe.CallStaticString("recorded"), "one|two");
    // A null String is empty text, not a failure.
    EXPECT_EQ(probe.CallStaticString("nothing"), std::optional<std::string>(""));
}

TEST_F(Jni, ThrownExceptionIsClearedAndReportedAsFailure) {
    engine::LogCapture log;
    EXPECT_EQ(probe.CallStaticInt("fail", {"boom"}), std::nullopt);
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Error, "IllegalStateException: boom"));
    EXPECT_FALSE(probe.CallStatic("failVoid"));
    // Asks JNI directly, because most JNI functions must not be called while an exception is
    // pending.
    JNIEnv* env = engine::JavaVm::Env();
    ASSERT_NE(env, nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(probe.CallStaticInt("add", {1, 1}), 2);  // the VM is usable afterwards
}

TEST_F(Jni, MissingClassOrMethodFailsCleanly) {
    engine::LogCapture log;
    engine::JavaClass missing("com.brightkite.probe.DoesNotExist");
    EXPECT_FALSE(missing.IsValid());
    // A handle to a missing class can still be called; it gives nullopt like any other failed
    // call.
    EXPECT_EQ(missing.CallStaticString("echo", {"x"}), std::nullopt);
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Error, "DoesNotExist"));

    EXPECT_EQ(probe.CallStaticString("noSuchMethod"), std::nullopt);
    EXPECT_EQ(probe.CallStaticString("echo", {7}), std::nullopt);  // wrong argument type
    EXPECT_EQ(probe.CallStaticInt("echo", {"x"}), std::nullopt);   // wrong result type
    EXPECT_FALSE(engine::JavaVm::Env()->ExceptionCheck());
    EXPECT_EQ(probe.CallStaticString("echo", {"still fine"}), "still fine");
}

TEST_F(Jni, TextSurvivesTheTripThroughJava) {
    struct Case {
        std::string text;
        int utf16Length;
    };
    // Lengths count UTF-16 units, not bytes or characters: "smile " is 6 and the emoji adds 2,
    // giving 8. The NUL case passes its size because a string built from the bare literal would
    // stop at "a".
    const std::vector<Case> cases = {
        {"", 0},
        {"plain", 5},
        {"正在加载中", 5},
        {"smile \xF0\x9F\x98\x80", 8},  // outside the basic plane: a surrogate pair in Java
        {std::string("a\0b", 3), 3},    // an embedded NUL
    };
    for (const Case& c : cases) {
        EXPECT_EQ(probe.CallStaticString("echo", {c.text}), c.text);
        EXPECT_EQ(probe.CallStaticInt("length", {c.text}), c.utf16Length);
    }
    // Bytes that are not UTF-8 arrive as the replacement character.
    EXPECT_EQ(probe.CallStaticString("echo", {std::string("x\xFFy")}), "x\xEF\xBF\xBDy");
}

// With a 64 MB heap, keeping the local reference of each 1 MB result alive would run the VM out
// of memory long before 128 calls. A native thread never returns to Java, so nothing but the
// call itself can release them.
TEST_F(Jni, LocalReferencesAreReleasedAfterEachCall) {
    std::atomic<int> good{0};
    std::thread native([&] {
        // 128 results of 1 MB each come to at least twice the heap. The thread only counts good
        // results, and the count is checked after the join.
        for (int i = 0; i < 128; ++i) {
            auto text = probe.CallStaticString("big", {1 << 20});
            if (text && text->size() == (1u << 20)) ++good;
        }
    });
    native.join();
    EXPECT_EQ(good.load(), 128);
}

TEST_F(Jni, CallsFromManyNativeThreads) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // An empty optional differs from any int, so a failed call counts as wrong just
                // like a bad sum.
                if (probe.CallStaticInt("add", {t, i}) != t + i) ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// JNI allows one VM per process; the refused attempt must leave the running one in place.
TEST_F(Jni, SecondVmCannotBeCreated) {
    engine::LogCapture log;
    EXPECT_FALSE(engine::JavaVm::Create({}));
    EXPECT_NE(engine::JavaVm::Get(), nullptr);
}

// Records every message that reaches its object, and on which thread.
class Receiver : public engine::Component {
public:
    Receiver() {
        RegisterMessage("Method", [](Component& self, const std::string& value) {
            auto& receiver = static_cast<Receiver&>(self);
            // Once false the flag stays false, so a single delivery on another thread is enough to
            // fail the test.
            receiver.onMainThread =
                receiver.onMainThread && std::this_thread::get_id() == receiver.mainThread;
            receiver.received.push_back(value);
        });
    }
    std::vector<std::string> received;
    bool onMainThread = true;
    // Taken when the component is built, so it must be created on the thread that later calls
    // Step.
    std::thread::id mainThread = std::this_thread::get_id();
};

// Four Java threads send 250 numbered messages each, one object per thread. Order is checked
// within each object only, since the threads may interleave freely.
TEST_F(Jni, MessagesFromJavaThreadsReachTheirObjectsInOrderOnTheMainThread) {
    ASSERT_TRUE(engine::JavaMessageBridge::Register(probe, "deliver"));
    engine::App app;
    constexpr int kThreads = 4;
    constexpr int kCount = 250;
    std::vector<Receiver*> receivers;
    for (int t = 0; t < kThreads; ++t) {
        receivers.push_back(
            engine::GameObject::Create("obj" + std::to_string(t))->AddComponent<Receiver>());
    }
    std::atomic<bool> sent{false};
    // The Java call blocks its caller, so it gets its own thread and leaves this one free to run
    // frames.
    std::thread sender([&] {
        probe.CallStatic("deliverFromThreads", {kThreads, kCount});
        sent = true;
    });
    // Frames run while the Java threads are still sending.
    while (!sent)
        app.Step(1);
    sender.join();
    // Messages may be queued after the loop's last frame began but before it saw the flag, so one
    // more frame collects them.
    app.Step(1);
    for (int t = 0; t < kThreads; ++t) {
        const Receiver& r = *receivers[t];
        EXPECT_TRUE(r.onMainThread);
        ASSERT_EQ(r.received.size(), std::size_t{kCount}) << "obj" << t;
        for (int n = 0; n < kCount; ++n)
            ASSERT_EQ(r.received[n], std::to_string(n)) << "obj" << t;
    }
}

TEST_F(Jni, MessageArrivesOnlyAtTheNextFrameAndAMissingReceiverIsLogged) {
    ASSERT_TRUE(engine::JavaMessageBridge::Register(probe, "deliver"));
    engine::App app;
    auto* receiver = engine::GameObject::Create("Target")->AddComponent<Receiver>();
    ASSERT_TRUE(probe.CallStatic("deliverOnce", {"Target", "Method", "二"}));
    ASSERT_TRUE(probe.CallStatic("deliverOnce", {"Nobody", "Method", "lost"}));
    // Even a message sent from the main thread waits for the frame instead of running inside the
    // Java call.
    EXPECT_TRUE(receiver->received.empty());
    // Capture starts after both sends, so the warning has to come from the frame that tries to
    // deliver.
    engine::LogCapture log;
    app.Step(1);
    EXPECT_EQ(receiver->received, std::vector<std::string>{"二"});
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Warning, "Nobody"));
}

TEST_F(Jni, RegisteringAnUndeclaredNativeFails) {
    engine::LogCapture log;
    EXPECT_FALSE(engine::JavaMessageBridge::Register(probe, "notNative"));
    // JNI raises NoSuchMethodError when asked to bind a method that is not native, and it must not
    // be left pending.
    EXPECT_FALSE(engine::JavaVm::Env()->ExceptionCheck());
}

// Needs no VM, hence no fixture. U+1F600 is four bytes in UTF-8 and two units in UTF-16. Each
// malformed sequence here, though two bytes long, becomes a single U+FFFD, and a lone surrogate
// becomes the three bytes of that same character.
TEST(JavaString, Utf16ConversionHandlesSurrogatesAndBadInput) {
    EXPECT_EQ(engine::Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(engine::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(engine::Utf8ToUtf16("\xC0\x80"), u"\uFFFD");  // overlong NUL
    EXPECT_EQ(engine::Utf8ToUtf16("\xE4\xB8"), u"\uFFFD");  // cut short
    EXPECT_EQ(engine::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
