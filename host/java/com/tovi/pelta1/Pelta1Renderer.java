package com.tovi.pelta1;

/**
 * The entries the render thread calls: engine start-up (again after the surface was recreated), one
 * engine frame per displayed frame, the surface size, the audio buffer queue and the polled requests.
 * The library must be loaded first: {@code System.loadLibrary("pelta1native")}.
 */
public class Pelta1Renderer {
    public native void StartupQuillEngine();

    public native void ProcessMainLoop();

    public native void SetScreenDimensions(int width, int height);

    public native void CreateDeviceTextures();

    public native void CreateAudioBufferQueue();

    public native void StartAudioBufferQueue();

    public native void StopAudioBufferQueue();

    /** The pending request (1-7) or 0; reading it clears it. */
    public native int ReceiveCallbackID();

    /** The last achievement reported with request 6. */
    public native int GetAchievementID();

    /** The queued haptic effect or -2; reading it clears it. */
    public native int GetHapticEffectNum();

    public native void SetEngineGlobalVariable(int index, int value);
}
