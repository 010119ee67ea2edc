package com.tovi.pelta1;

/** The entries of the drawing view: surface size and the two file locations, set before start-up. */
public class Pelta1View {
    public native void SetScreenDimensions(int width, int height);

    public native void SetSaveFileName(String path);

    /** Registers the data pack; offset (0-255) is where the pack starts inside the file. */
    public native void SetAPKDirectory(String path, int offset);
}
