// Audio: the output device (through the OpenSL ES layer), the mixer that fills one 4096-byte block of
// 44.1 kHz 16-bit stereo per buffer-queue callback, Ogg Vorbis music streamed from memory, and 8-bit
// sound effects on four channels. The audio lock guards the music decoder, the music memory and the
// music state changes between the mixer (audio thread) and the render thread's music calls.
//
// Threads: the mixer runs on the audio thread; everything else on the render thread. What both use
// without the lock (the sound channels, musicStatus, the volume settings, musicVolume, the music
// gain, and the bytes of sfxData, which LoadSfx may rewrite while a channel still reads them) is
// plain memory that the audio code only touches with atomic loads, stores and compare-and-swap
// (relaxed; a channel's sound number is published last, with release order). Other code touching
// it while the mixer runs must do the same (a relaxed __atomic load or store). The mixer loads a
// channel once per block and writes its position and sound number back only if the render thread
// has not replaced them meanwhile, so a sound started during a block is never undone.
#pragma once

#include <semaphore.h>
#include <stdint.h>

// ---- sizes ----
enum {
    MIX_BUFFER_FRAMES = 1024, // stereo frames per block
    MUSIC_TRACK_COUNT = 16,
    MUSIC_FILE_NAME_SIZE = 64,
    MUSIC_FILE_SIZE = 2 * 1024 * 1024, // bytes of a music file held in memory
    MUSIC_BUFFER_SIZE = 4096,          // bytes of one decoded block
    SFX_DATA_SIZE = 6 * 1024 * 1024,   // bytes of the sample store
    SFX_COUNT = 256,
    SFX_CHANNEL_COUNT = 4,
    SFX_FILE_NAME_SIZE = 128 // characters of "Data/SoundFX/" + name; longer names are cut
};

enum MusicStatus {
    MUSIC_STOPPED = 0,
    MUSIC_PLAYING = 1,
    MUSIC_PAUSED = 2,
    MUSIC_REQUESTED = 3,
    MUSIC_LOADING = 4
};

// ---- records ----

struct MusicTrackInfo {
    char fileName[MUSIC_FILE_NAME_SIZE]; // "Data/Music/" + name; empty = no track; longer names are cut
    uint8_t loop;
    uint32_t loopPoint; // PCM frame to return to
};

struct MusicChannel {
    uint32_t loopPoint;
    int32_t bufferPosition;
    uint8_t loop;
    uint8_t gain; // 0-160; read by the mixer without the lock
};

struct MusicFileData {
    uint8_t data[MUSIC_FILE_SIZE];
    int32_t size;     // bytes held; 0 = nothing loaded
    int32_t position; // decoder read position
};

struct SfxSample {
    int32_t start; // byte offsets in sfxData, end exclusive; both 0 when not loaded
    int32_t end;
};

// Written by the render thread, read and advanced by the mixer.
struct SfxChannel {
    int32_t start;
    int32_t end;
    int32_t position;
    int32_t soundNumber; // -1 = free
    uint8_t loop;        // 1 = loop
    int8_t pan;          // -100..100
};

// ---- globals ----

// Mixer and device; live for the whole run.
extern int16_t mixBuffer[MIX_BUFFER_FRAMES * 2];
extern int16_t volumeTable[65536];
extern int32_t sfxVolumeSetting;   // 0-128, initial 128
extern int32_t musicVolumeSetting; // 0-100, initial 100
extern uint8_t musicEnabled;       // initial 1
extern int32_t gameSFXVolume;      // script-visible volume values, 0-100, initial 100
extern int32_t gameBGMVolume;
extern sem_t audioThreadReady; // the audio lock (a binary semaphore)

// Music.
extern MusicTrackInfo musicTracks[MUSIC_TRACK_COUNT];
extern int32_t musicStatus; // MusicStatus
extern int32_t currentMusicTrack;
extern uint32_t musicStartPos;
extern int32_t musicVolume; // 0-100
extern MusicChannel musicChannel;
extern MusicFileData oggFile;
extern uint8_t musicBuffer[MUSIC_BUFFER_SIZE];

// Sound effects: global ones live for the run, stage ones until the stage folder changes.
extern int8_t sfxData[SFX_DATA_SIZE];
extern int32_t sfxDataPos;
extern int32_t sfxDataPosStage;
extern SfxSample sfxSamples[SFX_COUNT];
extern int32_t numGlobalSFX;
extern int32_t numStageSFX;
extern SfxChannel sfxChannels[SFX_CHANNEL_COUNT];
extern int32_t nextChannelPos;

// ---- procedures ----

// Device and mixer.
void InitAudioThreadLock();
bool InitAudioPlayback();      // false: the device could not be created
bool InitAudioDevice();        // false: the device could not be created
void CreateAudioBufferQueue(); // without a device or with a player already made, does nothing
void StartAudioBufferQueue();
void StopAudioBufferQueue();
void SetGameVolumes(int32_t music, int32_t sfx);
void ReleaseAudioPlayback();
void ReleaseAudioDevice();
void ProcessAudioMixing(); // one block into mixBuffer

// Music. Slots outside 0-15 hold no track.
void SetMusicTrack(const char *name, uint8_t slot, uint8_t loop, uint32_t loopPoint);
void PlayMusic(int32_t slot);
void SwapMusicTrack(const char *name, uint8_t slot, uint32_t loopPoint, uint32_t ratio);
void StopMusic();
void PauseSound();
void ResumeSound();
void SetMusicVolume(int32_t volume);
void LoadMusicData();      // a missing, empty or undecodable file leaves the music stopped
void ProcessMusicStream(); // one block into musicBuffer; audio thread, inside the lock

// Sound effects. Numbers outside 0-255 are ignored.
void LoadSfx(const char *name, int32_t number); // a missing file changes nothing
void SetStageSFXDataPos();
void ReleaseStageSFX();
void ReleaseGlobalSFX();
void StopAllSFX();
void PlaySfx(int32_t number, uint8_t loop);
void StopSfx(int32_t number);
void SetSfxAttributes(int32_t number, int32_t loopCount, int32_t pan);
