// The mixer: four 8-bit sound-effect channels, the sound-effect volume and the decoded music block
// into one 1024-frame block of 16-bit stereo, with every sum and product kept to 16 bits (no clipping).
//
// Each channel's samples for the block are first gathered into one 1024-sample run (its silent rest
// as zeros, which adds nothing), so every mixing loop has a fixed length and compiles to vector code.
#include <string.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"

// Live for the whole run.
int16_t mixBuffer[MIX_BUFFER_FRAMES * 2];
int16_t volumeTable[65536];

// Scratch of one block; only the audio thread touches it.
static int8_t channelSamples[MIX_BUFFER_FRAMES];
static int16_t mixLeft[MIX_BUFFER_FRAMES];
static int16_t mixRight[MIX_BUFFER_FRAMES];
static int16_t musicScaled[MIX_BUFFER_FRAMES * 2];

static int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

// Low 16 bits of a value, as the signed sample they encode.
static inline int16_t Wrap16(int32_t value) {
    return (int16_t)(uint16_t)(uint32_t)value;
}

// The store's bytes are rewritten by LoadSfx on the render thread while a channel may still be
// reading them, so both sides touch them only with relaxed atomic accesses: here whole aligned words
// at once (the hardware loads them whole), the unaligned ends byte by byte.
typedef uint64_t __attribute__((may_alias)) StoreWord;

static void CopyFromStore(int8_t *dest, int32_t from, int32_t count) {
    const int8_t *source = &sfxData[from];
    int32_t i = 0;
    for (; i < count && ((uintptr_t)(source + i) & 7) != 0; ++i)
        dest[i] = __atomic_load_n(&source[i], __ATOMIC_RELAXED);
    for (; i + 8 <= count; i += 8) {
        StoreWord word = __atomic_load_n((const StoreWord *)(source + i), __ATOMIC_RELAXED);
        memcpy(dest + i, &word, 8);
    }
    for (; i < count; ++i) dest[i] = __atomic_load_n(&source[i], __ATOMIC_RELAXED);
}

// Gathers one channel's 1024 samples into channelSamples and advances it; false when the channel is
// free. A looping sample shorter than what is left of the block after its end repeats until the
// block is full. Offsets are kept inside the store whatever the channel holds.
static bool TakeChannelBlock(SfxChannel &channel, int32_t *pan) {
    int32_t number = AudioLoadAcquire(channel.soundNumber);
    if (number < 0) return false;
    int32_t start = AudioLoad(channel.start);
    int32_t end = AudioLoad(channel.end);
    int32_t seen = AudioLoad(channel.position);
    bool loop = AudioLoad(channel.loop) != 0;
    *pan = AudioLoad(channel.pan);

    end = Clamp(end, 0, SFX_DATA_SIZE);
    start = Clamp(start, 0, end);
    int32_t position = Clamp(seen, start, end);

    int32_t n = end - position;
    if (n > MIX_BUFFER_FRAMES) n = MIX_BUFFER_FRAMES;
    CopyFromStore(channelSamples, position, n);
    position += n;
    bool ended = position >= end;
    int32_t rest = MIX_BUFFER_FRAMES - n;
    if (ended && loop) {
        position = start;
        int32_t length = end - start;
        if (length == 0) {
            memset(channelSamples + n, 0, (size_t)rest);
        } else {
            for (int32_t filled = 0; filled < rest;) {
                int32_t piece = rest - filled < length ? rest - filled : length;
                CopyFromStore(channelSamples + n + filled, start, piece);
                filled += piece;
            }
            int32_t into = rest % length;
            // a rest of exactly the sample's length leaves the channel at its end, as one wrap does
            position = rest == 0 ? start : (into == 0 ? end : start + into);
        }
    } else if (rest > 0) {
        memset(channelSamples + n, 0, (size_t)rest);
    }

    // A channel the render thread restarted or replaced during the block keeps what it was given.
    if (AudioReplace(channel.position, seen, position) && ended && !loop)
        AudioReplace(channel.soundNumber, number, -1);
    return true;
}

static void StoreShifted(int16_t *dest, const int8_t *samples, int32_t shift) {
    for (int32_t f = 0; f < MIX_BUFFER_FRAMES; ++f) dest[f] = (int16_t)(samples[f] >> shift);
}

static void AddShifted(int16_t *dest, const int8_t *samples, int32_t shift) {
    for (int32_t f = 0; f < MIX_BUFFER_FRAMES; ++f) dest[f] = Wrap16(dest[f] + (samples[f] >> shift));
}

int32_t MixSfxChannels() {
    int32_t channels = 0;
    for (SfxChannel &channel : sfxChannels) {
        int32_t pan;
        if (!TakeChannelBlock(channel, &pan)) continue;
        int32_t leftShift = pan > 0 ? pan / 10 : 0;
        int32_t rightShift = pan < 0 ? -pan / 10 : 0;
        if (channels == 0) {
            StoreShifted(mixLeft, channelSamples, leftShift);
            StoreShifted(mixRight, channelSamples, rightShift);
        } else {
            AddShifted(mixLeft, channelSamples, leftShift);
            AddShifted(mixRight, channelSamples, rightShift);
        }
        ++channels;
    }
    return channels;
}

// musicBuffer's little-endian samples, scaled by the music volume, into musicScaled.
static void ScaleMusic() {
    int16_t *music = musicScaled;
    for (int32_t i = 0; i < MIX_BUFFER_FRAMES * 2; ++i)
        music[i] = (int16_t)(uint16_t)(musicBuffer[2 * i] | (musicBuffer[2 * i + 1] << 8));
    if (AudioLoad(musicVolume) == 100 && AudioLoad(musicVolumeSetting) == 100) {
        for (int32_t i = 0; i < MIX_BUFFER_FRAMES * 2; ++i)
            music[i] = (int16_t)FullVolumeMusicSample(music[i]);
    } else {
        int32_t gain = AudioLoad(musicChannel.gain);
        for (int32_t i = 0; i < MIX_BUFFER_FRAMES * 2; ++i) music[i] = (int16_t)((music[i] * gain) >> 8);
    }
}

void CombineMixBlock(int32_t channels, bool withMusic) {
    if (withMusic) ScaleMusic();
    if (channels == 0) {
        if (withMusic)
            memcpy(mixBuffer, musicScaled, sizeof mixBuffer);
        else
            memset(mixBuffer, 0, sizeof mixBuffer);
        return;
    }
    // only the factor's low 16 bits reach the low 16 bits of a product
    int64_t factor = ((int64_t)(16 - channels) * AudioLoad(sfxVolumeSetting)) >> 4;
    int32_t factor16 = (uint16_t)(uint64_t)factor;
    if (withMusic) {
        for (int32_t f = 0; f < MIX_BUFFER_FRAMES; ++f) {
            mixBuffer[2 * f] = Wrap16(mixLeft[f] * factor16 + musicScaled[2 * f]);
            mixBuffer[2 * f + 1] = Wrap16(mixRight[f] * factor16 + musicScaled[2 * f + 1]);
        }
    } else {
        for (int32_t f = 0; f < MIX_BUFFER_FRAMES; ++f) {
            mixBuffer[2 * f] = Wrap16(mixLeft[f] * factor16);
            mixBuffer[2 * f + 1] = Wrap16(mixRight[f] * factor16);
        }
    }
}

void ProcessAudioMixing() {
    // acknowledging a request needs no lock; a StopMusic made meanwhile is not overwritten
    AudioReplace(musicStatus, MUSIC_REQUESTED, MUSIC_LOADING);

    int32_t channels = MixSfxChannels();
    LockAudio();
    bool withMusic = AudioLoad(musicStatus) == MUSIC_PLAYING;
    if (withMusic) {
        if (musicChannel.bufferPosition == 0) ProcessMusicStream();
        musicChannel.bufferPosition = 0;
    }
    CombineMixBlock(channels, withMusic);
    UnlockAudio();
}
