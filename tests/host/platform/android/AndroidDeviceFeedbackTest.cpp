// GTools' haptics and permission requests through AndroidDeviceFeedback against a real JVM
// running our stand-in of the Java class the interface names (java/.../DeviceFeedback.java).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/jni/JavaClass.h"
#include "engine/jni/TestJvm.h"
#include "host/platform/android/AndroidDeviceFeedback.h"
#include "host/util/GTools.h"

namespace {

using host::AndroidDeviceFeedback;
using host::GTools;

class AndroidDeviceFeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The virtual machine must run before TakeCalls can use a Java class. The TakeCalls at the
        // end throws away what earlier tests recorded, since the Java class keeps its state for
        // the life of the process.
        ASSERT_TRUE(testing_support::EnsureTestJvm(GAMEHOST_TEST_CLASSPATH));
        engine::Log::SetConsole(false);
        TakeCalls();
    }
    void TearDown() override {
        // GTools keeps the feedback object statically, so it is detached here to keep later tests
        // from calling into Java.
        GTools::SetDeviceFeedback(nullptr);
        engine::Log::SetConsole(true);
    }
    // Fetches the recorded calls, one per line, and empties the record. A failed fetch gives "?",
    // which cannot be mistaken for an empty record.
    static std::string TakeCalls() {
        engine::JavaClass jc(host::IDeviceFeedback::kAndroidClassName);
        return jc.CallStaticString("takeCalls").value_or("?");
    }
    engine::LogCapture log;
};

TEST_F(AndroidDeviceFeedbackTest, ToolsReachTheJavaClassWithTheirArguments) {
    auto feedback = std::make_shared<AndroidDeviceFeedback>();
    ASSERT_TRUE(feedback->IsAvailable());
    GTools::SetDeviceFeedback(feedback);
    // 0 and 4 are no impact: they never reach Java.
    for (int type : {0, 1, 2, 3, 4, -1})
        GTools::Vibration(type);
    GTools::RequestPermission("android.permission.CAMERA");
    GTools::RequestPermission("权限");
    // Six types went in and three lines come out: -1 is filtered like 0 and 4. The last line shows
    // that non-ASCII text survives the way into Java.
    EXPECT_EQ(TakeCalls(),
              "haptic(1)\nhaptic(2)\nhaptic(3)\nrequestPermission(android.permission.CAMERA)\n"
              "requestPermission(权限)");
}

TEST_F(AndroidDeviceFeedbackTest, AThrowingJavaSideIsLoggedAndTheNextCallStillWorks) {
    AndroidDeviceFeedback feedback;
    // This argument makes the Java method throw after it has recorded the call. A Java exception
    // left pending would disturb the next JNI call, so the haptic call that follows proves it was
    // cleared.
    feedback.requestPermission("!throw");
    feedback.haptic(2);
    EXPECT_EQ(TakeCalls(), "requestPermission(!throw)\nhaptic(2)");
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Error, "refused on purpose"));
}

}  // namespace
