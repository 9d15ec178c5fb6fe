package com.brightkite.base;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

// A stand-in for the Android component that the host's bridge calls. It records every call with
// its arguments, answers with values a test sets, and reports login and payment outcomes later,
// from a Java thread of its own, through the engine's native sendMessage.
public final class PlatformUtil {
    private static final List<String> calls = new ArrayList<>();
    private static final Map<String, String> answers = new HashMap<>();
    private static final List<Thread> workers = new ArrayList<>();
    private static String callbackObject = "";

    private PlatformUtil() {}

    private static native void sendMessage(String objectName, String methodName, String message);

    // ---- test controls ----

    public static synchronized void setAnswer(String method, String value) {
        answers.put(method, value);
    }

    public static synchronized String takeCalls() {
        String joined = String.join("\n", calls);
        calls.clear();
        return joined;
    }

    public static synchronized void reset() {
        calls.clear();
        answers.clear();
        callbackObject = "";
    }

    // Waits for every outcome reported so far to have been sent.
    public static void awaitCallbacks() throws InterruptedException {
        List<Thread> pending;
        synchronized (PlatformUtil.class) {
            pending = new ArrayList<>(workers);
            workers.clear();
        }
        for (Thread worker : pending) worker.join();
    }

    // ---- helpers ----

    private static synchronized String answer(String method, String fallback, Object... args) {
        StringBuilder call = new StringBuilder(method).append('(');
        for (int i = 0; i < args.length; ++i) {
            if (i > 0) call.append(',');
            call.append(args[i]);
        }
        calls.add(call.append(')').toString());
        String value = answers.getOrDefault(method, fallback);
        if ("!throw".equals(value)) throw new IllegalStateException(method + " failed on purpose");
        return value;
    }

    private static void record(String method, Object... args) {
        answer(method, "", args);
    }

    private static synchronized void reportLater(String methodName, String message) {
        final String target = callbackObject;
        Thread worker = new Thread(() -> sendMessage(target, methodName, message));
        workers.add(worker);
        worker.start();
    }

    // ---- the bridge's static methods ----

    public static void setDefaultCallHostObjectName(String value) {
        record("setDefaultCallHostObjectName", value);
        synchronized (PlatformUtil.class) {
            callbackObject = value;
        }
    }

    public static void copy2Clipboard(String value) { record("copy2Clipboard", value); }
    public static String pasteByClipboard() { return answer("pasteByClipboard", ""); }
    public static void vibrate(int time) { record("vibrate", time); }
    public static String getDeviceId() { return answer("getDeviceId", ""); }
    public static String getImei() { return answer("getImei", ""); }
    public static String getLocalMac() { return answer("getLocalMac", ""); }
    public static String getAndroidId() { return answer("getAndroidId", ""); }
    public static String getChannel() { return answer("getChannel", ""); }
    public static boolean isAvilible(String packageName) {
        return Boolean.parseBoolean(answer("isAvilible", "false", packageName));
    }
    public static void jumpApp(String uri) { record("jumpApp", uri); }
    public static int getVersionCode() { return Integer.parseInt(answer("getVersionCode", "0")); }
    public static String getVersionName() { return answer("getVersionName", ""); }

    public static void wxLogin(String appid, String universalLink) {
        record("wxLogin", appid, universalLink);
        reportLater("PlatformCallback", "login:" + appid);
    }

    public static void wxLogin() {
        record("wxLogin");
        reportLater("PlatformCallback", "login");
    }

    public static void wechatPay(String code, String payMoney) {
        record("wechatPay", code, payMoney);
        if (code.isEmpty()) {
            reportLater("PlatformErrorMsg", "pay failed: no order");
        } else {
            reportLater("PlatformCallback", "paid " + code + " " + payMoney);
        }
    }

    public static void wechatShare(String picturePath, int shareType) {
        record("wechatShare", picturePath, shareType);
    }
    public static void toast(String msg) { record("toast", msg); }
    public static String getEntrance() { return answer("getEntrance", ""); }
    public static void wxAppPay(String payConfig) { record("wxAppPay", payConfig); }
    public static void jumpWeChatMiniProgram(String miniAppId, String path) {
        record("jumpWeChatMiniProgram", miniAppId, path);
    }
    public static void aliAppPay(String payConfig) { record("aliAppPay", payConfig); }
    public static void rewardVideoPlay(String tag, String userId) {
        record("rewardVideoPlay", tag, userId);
    }
    public static void rewardVideoPlayV2(String sdkName, String posId, String tag, String userId) {
        record("rewardVideoPlayV2", sdkName, posId, tag, userId);
    }
    public static void installPackage(String path) { record("installPackage", path); }
    public static String getPackageSha1() { return answer("getPackageSha1", ""); }
    public static int getBattery() { return Integer.parseInt(answer("getBattery", "0")); }
    public static int getBatteryCharge() { return Integer.parseInt(answer("getBatteryCharge", "0")); }
    public static int checkIsRunningInEmulator() {
        return Integer.parseInt(answer("checkIsRunningInEmulator", "0"));
    }
    public static String getSimInfo() { return answer("getSimInfo", ""); }
    public static String getPhoneModel() { return answer("getPhoneModel", ""); }
    public static void startRangers() { record("startRangers"); }
    public static void rangersSendRegister(String registerWay) {
        record("rangersSendRegister", registerWay);
    }
    public static void rangersSendPurchase(int number) { record("rangersSendPurchase", number); }
}
