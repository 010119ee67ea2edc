// Audio internals shared by the audio files, their tests, benchmarks and fuzz targets; no other
// subsystem includes this.
#pragma once

#include <SLES/OpenSLES.h>
#include <SLES/OpenSLES_Android.h>
#include <stdint.h>

// Atomic access to the words the mixer shares with the render thread (see audio.h).
template <typename T> inline T AudioLoad(const T &field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}
template <typename T> inline T AudioLoadAcquire(const T &field) {
    return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}
template <typename T, typename V> inline void AudioStore(T &field, V value) {
    __atomic_store_n(&field, (T)value, __ATOMIC_RELAXED);
}
template <typename T, typename V> inline void AudioStoreRelease(T &field, V value) {
    __atomic_store_n(&field, (T)value, __ATOMIC_RELEASE);
}
// Replaces expected by desired only if the field still holds expected; true when it did.
template <typename T, typename V, typename W> inline bool AudioReplace(T &field, V expected, W desired) {
    T old = (T)expected;
    return __atomic_compare_exchange_n(&field, &old, (T)desired, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
}

// OpenSL ES objects and interfaces; null while not created.
extern SLObjectItf engineObject;
extern SLEngineItf engineEngine;
extern SLObjectItf outputMixObject;
extern SLObjectItf bqPlayerObject;
extern SLPlayItf bqPlayerPlay;
extern SLAndroidSimpleBufferQueueItf bqPlayerBufferQueue;

// The audio lock; both do nothing while the lock does not exist (before InitAudioThreadLock, after
// ReleaseAudioPlayback), so music calls made then cannot block forever.
void LockAudio();
void UnlockAudio();

// Music at full volume: ×5/8 with the rounding of volumeTable, whose entries it computes.
inline int32_t FullVolumeMusicSample(int32_t sample) {
    return sample >= 0 ? ((sample + 1) * 5) >> 3 : -(((-sample - 1) * 5) >> 3);
}

// The mixer in two steps, so the mixing can be measured apart from decoding: the sound channels into
// the scratch block (returns how many took part), then the scratch block, scaled, and, with withMusic,
// the decoded musicBuffer into mixBuffer.
int32_t MixSfxChannels();
void CombineMixBlock(int32_t channels, bool withMusic);

// Opens the decoder over what oggFile holds (size and position as they are); false: not Ogg Vorbis.
bool OpenMusicDecoder();
void CloseMusicDecoder(); // does nothing while no decoder is open
bool MusicDecoderOpen();
