#pragma once
// The process's Java VM and the JNI environment of the calling thread.
//
// A process has at most one Java VM. On Android the VM exists before the host starts and is
// handed over with Adopt (from JNI_OnLoad); on the desktop Create starts one (tests, tools).
// Get also finds a VM that someone else created in this process.
//
// Thread safety: every operation is safe to call from any thread. Env attaches a thread that is
// not yet known to the VM (as a daemon thread) and detaches it again when the thread ends.

#include <jni.h>

#include <string>
#include <vector>

namespace engine {

class JavaVm {
public:
    // Starts the process's VM with the given options ("-Djava.class.path=...", "-Xmx64m").
    // Returns false (and logs why) when a VM exists already or the VM cannot start; only one VM
    // can ever be created in a process, also after a failed attempt.
    static bool Create(const std::vector<std::string>& options);

    // Makes `vm` the VM of this process (the VM that loaded the host's library). Null is ignored.
    static void Adopt(JavaVM* vm);

    // The adopted or created VM, else one created by other code in this process; null if none.
    static JavaVM* Get();

    // The JNI environment of the calling thread, attaching the thread when needed; null when
    // there is no VM or the thread cannot be attached. Valid only on the calling thread.
    static JNIEnv* Env();

    // Clears a pending Java exception. Returns its description ("java.lang.X: message"), or ""
    // when none was pending.
    static std::string TakeException(JNIEnv* env);
};

}  // namespace engine
