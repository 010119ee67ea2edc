package com.tovi.pelta1;

/**
 * The entries the UI thread calls: settings, script globals, touches and keys, and shutdown. They only
 * store values that the render thread picks up at its next frame.
 */
public class Pelta1Activity {
    public native void SetEngineGlobalVariable(int index, int value);

    public native int GetEngineGlobalVariable(int index);

    public native void ShutdownQuillEngine();

    public native void SetEngineOnlineCapabilities(int online);

    public native void SetVersionNumber(String version);

    public native void SendGameMessage(int message);

    public native void SetGameMode(int mode);

    public native void SetGameLanguage(int language);

    public native void SetQuillBufferBitDepth(int bits);

    public native void AddTouch(float x, float y, int id);

    public native void SetTouch(float x, float y, int id);

    public native void RemoveTouch(int id);

    public native void ClearTouchData();

    /** Key 0 up, 1 down, 2 left, 3 right, 4 A, 5 B, 6 C, 7 start; value 1 = down. */
    public native void SetKeyData(int key, int value);
}
