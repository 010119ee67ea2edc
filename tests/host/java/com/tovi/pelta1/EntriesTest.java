package com.tovi.pelta1;

import java.util.ArrayList;
import java.util.List;

/**
 * Loads the library into a real JVM and calls the entries that need no GL context: the polled requests,
 * the script globals both ways, the string entries with real Java strings, touches and keys. Exits with
 * status 1 and lists every failed check.
 */
public final class EntriesTest {
    private static final List<String> failures = new ArrayList<>();

    private static void expect(String name, int expected, int actual) {
        if (expected != actual) failures.add(name + ": expected " + expected + ", got " + actual);
    }

    public static void main(String[] args) {
        System.loadLibrary("pelta1native");
        Pelta1Renderer renderer = new Pelta1Renderer();
        Pelta1Activity activity = new Pelta1Activity();
        Pelta1View view = new Pelta1View();

        // nothing is pending in a fresh library, and reading resets
        expect("no request pending", 0, renderer.ReceiveCallbackID());
        expect("no request on the second read", 0, renderer.ReceiveCallbackID());
        expect("no achievement yet", 0, renderer.GetAchievementID());
        expect("no haptic effect", -2, renderer.GetHapticEffectNum());
        expect("no haptic effect on the second read", -2, renderer.GetHapticEffectNum());

        // the script globals, set from either class and read back
        int[][] cases = {{0, 7, 7}, {17, -123456, -123456}, {255, Integer.MAX_VALUE, Integer.MAX_VALUE}};
        for (int[] c : cases) {
            renderer.SetEngineGlobalVariable(c[0], c[1]);
            expect("renderer set, global " + c[0], c[2], activity.GetEngineGlobalVariable(c[0]));
            activity.SetEngineGlobalVariable(c[0], c[1] + 1);
            expect("activity set, global " + c[0], c[2] + 1, activity.GetEngineGlobalVariable(c[0]));
        }
        // outside the 256 globals: stores nothing, reads 0
        for (int index : new int[] {-1, 256, Integer.MIN_VALUE, Integer.MAX_VALUE}) {
            activity.SetEngineGlobalVariable(index, 99);
            renderer.SetEngineGlobalVariable(index, 99);
            expect("global " + index + " reads 0", 0, activity.GetEngineGlobalVariable(index));
        }
        expect("global 255 untouched by the out-of-range stores", Integer.MIN_VALUE,
                activity.GetEngineGlobalVariable(255));

        // real Java strings, one longer than the engine's 16-character version and one beyond ASCII
        activity.SetVersionNumber("1.2.3");
        activity.SetVersionNumber("a version text far longer than sixteen characters");
        activity.SetVersionNumber("v\u00e9rsion \u2603 \ud83d\ude00");
        view.SetSaveFileName(System.getProperty("java.io.tmpdir") + "/pelta1-jvm-test-save.bin");
        view.SetAPKDirectory("/nonexistent/pelta1-jvm-test.pack", 0);

        // settings and input: stored for the render thread, nothing to answer
        activity.SetEngineOnlineCapabilities(1);
        activity.SendGameMessage(3);
        activity.SetGameMode(3);
        activity.SetGameLanguage(2);
        activity.SetQuillBufferBitDepth(16);
        for (int id = 0; id < 6; ++id) activity.AddTouch(10.5f * id, 20.25f * id, id);
        activity.SetTouch(427.0f, 240.0f, 2);
        activity.SetTouch(Float.NaN, Float.POSITIVE_INFINITY, 3);
        activity.RemoveTouch(1);
        activity.ClearTouchData();
        for (int key = -1; key < 9; ++key) activity.SetKeyData(key, 1);
        activity.SetKeyData(7, 0);

        // none of those left a request for the host
        expect("still no request", 0, renderer.ReceiveCallbackID());
        expect("still no haptic effect", -2, renderer.GetHapticEffectNum());

        if (!failures.isEmpty()) {
            for (String failure : failures) System.err.println("EntriesTest: " + failure);
            System.exit(1);
        }
        System.out.println("EntriesTest: all checks passed");
    }
}
