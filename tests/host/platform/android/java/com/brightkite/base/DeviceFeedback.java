package com.brightkite.base;

import java.util.ArrayList;
import java.util.List;

// A stand-in for the Android class behind the host's haptics and permission requests. It
// records every call; a permission named "!throw" makes the call throw, as a failing Android
// side would.
public final class DeviceFeedback {
    private static final List<String> calls = new ArrayList<>();

    private DeviceFeedback() {}

    public static synchronized void haptic(int type) {
        calls.add("haptic(" + type + ")");
    }

    public static synchronized void requestPermission(String permission) {
        calls.add("requestPermission(" + permission + ")");
        if ("!throw".equals(permission)) throw new SecurityException("refused on purpose");
    }

    public static synchronized String takeCalls() {
        String joined = String.join("\n", calls);
        calls.clear();
        return joined;
    }
}
