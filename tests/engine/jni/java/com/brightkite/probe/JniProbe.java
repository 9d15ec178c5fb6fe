package com.brightkite.probe;

import java.util.ArrayList;
import java.util.List;

// Static methods the JNI layer's tests call: every boxed argument type, every result type,
// exceptions, null results, large results, and messages sent back through a native method.
public final class JniProbe {
    private static final List<String> calls = new ArrayList<>();

    private JniProbe() {}

    public static synchronized void record(String text) {
        calls.add(text);
    }

    public static synchronized String recorded() {
        String joined = String.join("|", calls);
        calls.clear();
        return joined;
    }

    public static String echo(String text) {
        return text;
    }

    public static int length(String text) {
        return text.length();
    }

    public static String describe(String s, boolean z, int i, long j, float f, double d) {
        return s + "," + z + "," + i + "," + j + "," + f + "," + d;
    }

    public static int add(int a, int b) {
        return a + b;
    }

    public static boolean isEmpty(String text) {
        return text.isEmpty();
    }

    public static String nothing() {
        return null;
    }

    public static int fail(String message) {
        throw new IllegalStateException(message);
    }

    public static void failVoid() {
        throw new UnsupportedOperationException("void failure");
    }

    // A fresh string of `size` characters; held by the caller only through its local reference.
    public static String big(int size) {
        char[] chars = new char[size];
        java.util.Arrays.fill(chars, 'x');
        return new String(chars);
    }

    private static native void deliver(String objectName, String methodName, String message);

    // Sends `count` messages from each of `threads` Java threads and waits for them.
    public static void deliverFromThreads(int threads, int count) throws InterruptedException {
        Thread[] workers = new Thread[threads];
        for (int t = 0; t < threads; ++t) {
            final int id = t;
            workers[t] = new Thread(() -> {
                for (int n = 0; n < count; ++n) deliver("obj" + id, "Method", Integer.toString(n));
            });
            workers[t].start();
        }
        for (Thread worker : workers) worker.join();
    }

    public static void deliverOnce(String objectName, String methodName, String message) {
        deliver(objectName, methodName, message);
    }
}
