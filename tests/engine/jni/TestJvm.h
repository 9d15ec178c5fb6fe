#pragma once
// The one Java VM of a test process, started on first use with the test's class path.
//
// Only one VM can be created per process, so every JVM-backed test of an executable shares it;
// CTest runs each case in a process of its own, and a whole executable run shares one VM too.
// Exactly one file of a test executable defines GAMEHOST_TEST_JVM_HOOKS before including this
// header, which adds the sanitizer settings the JVM needs: HotSpot handles SIGSEGV itself
// (implicit null checks, safepoints), keeps some allocations to the end of the process, and
// races inside its own code where the sanitizers cannot see its synchronisation.

#include <string>
#include <vector>

#include "engine/jni/JavaVm.h"

namespace testing_support {

// True when the VM runs (started now or before); false when it could not start.
inline bool EnsureTestJvm(const std::string& classPath) {
    static const bool started = [&] {
        if (engine::JavaVm::Get() != nullptr) return true;
        return engine::JavaVm::Create({
            "-Djava.class.path=" + classPath,
            "-Xmx64m",
            "-Xrs",              // leaves SIGINT/SIGTERM/SIGQUIT to the host
            "-XX:-UsePerfData",  // no hsperfdata files in the temporary folder
            "-XX:+UseSerialGC",  // fewer VM threads
            "-XX:TieredStopAtLevel=1",
        });
    }();
    return started;
}

}  // namespace testing_support

#if defined(GAMEHOST_TEST_JVM_HOOKS)
extern "C" {
#if defined(__SANITIZE_ADDRESS__)
const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1:"
           "detect_stack_use_after_return=0";
}
const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\nleak:libjli.so\n";
}
#endif
#if defined(__SANITIZE_THREAD__)
const char* __tsan_default_options() {
    return "handle_segv=0:allow_user_segv_handler=1";
}
const char* __tsan_default_suppressions() {
    return "called_from_lib:libjvm.so\nrace:libjvm.so\nmutex:libjvm.so\nsignal:libjvm.so\n";
}
#endif
}
#endif
