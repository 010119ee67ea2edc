// Sound effects: 8-bit WAVE data in one 6 MiB store (global effects first, the stage's behind them),
// addressed by number, and the four channels the mixer plays.
#include <stdio.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"
#include "engine/io/io.h" // to read sound-effect files

// The store; global effects live for the run, stage effects until the stage folder changes.
int8_t sfxData[SFX_DATA_SIZE];
int32_t sfxDataPos;
int32_t sfxDataPosStage;
SfxSample sfxSamples[SFX_COUNT];
int32_t numGlobalSFX;
int32_t numStageSFX;

// Channels, read and advanced by the mixer on the audio thread.
SfxChannel sfxChannels[SFX_CHANNEL_COUNT] = {
    {0, 0, 0, -1, 0, 0}, {0, 0, 0, -1, 0, 0}, {0, 0, 0, -1, 0, 0}, {0, 0, 0, -1, 0, 0}};
int32_t nextChannelPos;

// One block of a sound file on its way into the store.
static uint8_t loadScratch[4096];

enum {
    WAVE_HEADER_SIZE = 12,      // "RIFF", size, "WAVE": not checked
    WAVE_DATA_SEARCH_SIZE = 400 // bytes searched for the "data" tag
};

void LoadSfx(const char *name, int32_t number) {
    if (number < 0 || number >= SFX_COUNT || !name) return;
    char path[SFX_FILE_NAME_SIZE];
    snprintf(path, sizeof path, "Data/SoundFX/%s", name);
    FileInfo info;
    if (!LoadFile(path, &info)) return;

    FileSkip(WAVE_HEADER_SIZE);
    // A mismatching byte restarts the match without being tried as a new 'd'; when the search runs
    // out, the size is read from where it stopped anyway.
    static const char tag[4] = {'d', 'a', 't', 'a'};
    int32_t matched = 0;
    for (int32_t i = 0; i < WAVE_DATA_SEARCH_SIZE && matched < 4; ++i) {
        uint8_t byte = 0;
        FileRead(&byte, 1);
        matched = byte == (uint8_t)tag[matched] ? matched + 1 : 0;
    }
    uint8_t sizeBytes[4] = {};
    FileRead(sizeBytes, 4);
    uint32_t length =
        sizeBytes[0] | (sizeBytes[1] << 8) | (sizeBytes[2] << 16) | ((uint32_t)sizeBytes[3] << 24);

    SfxSample *sample = &sfxSamples[number];
    if (sfxDataPos < 0 || (int64_t)sfxDataPos + length > SFX_DATA_SIZE - 1) {
        sample->start = 0;
        sample->end = 0;
        CloseFile();
        return;
    }
    // The mixer may still be reading these bytes for a channel (it reads them atomically), so they
    // are read through a scratch block and stored atomically. The scratch starts as the bytes it
    // replaces, so a read that delivers nothing leaves what reading straight into the store would.
    int8_t *dest = &sfxData[sfxDataPos];
    for (uint32_t done = 0; done < length;) {
        uint32_t count = length - done < sizeof loadScratch ? length - done : (uint32_t)sizeof loadScratch;
        for (uint32_t i = 0; i < count; ++i) loadScratch[i] = (uint8_t)AudioLoad(dest[done + i]);
        FileRead(loadScratch, (int32_t)count);
        for (uint32_t i = 0; i < count; ++i)
            AudioStore(dest[done + i], (int8_t)(loadScratch[i] ^ 0x80)); // unsigned to signed
        done += count;
    }
    sample->start = sfxDataPos;
    sample->end = sfxDataPos + (int32_t)length;
    sfxDataPos += (int32_t)length;
    CloseFile();
}

void SetStageSFXDataPos() {
    sfxDataPosStage = sfxDataPos;
}

static void ClearSamples(int32_t first, int32_t count) {
    int32_t last = first + (count < 0 ? 0 : count);
    if (first < 0) first = 0;
    if (last > SFX_COUNT) last = SFX_COUNT;
    for (int32_t i = first; i < last; ++i) sfxSamples[i] = SfxSample{0, 0};
}

void ReleaseStageSFX() {
    ClearSamples(numGlobalSFX, numStageSFX);
    numStageSFX = 0;
    sfxDataPos = sfxDataPosStage;
}

void ReleaseGlobalSFX() {
    ClearSamples(0, numGlobalSFX);
    numGlobalSFX = 0;
}

void StopAllSFX() {
    for (SfxChannel &channel : sfxChannels) AudioStore(channel.soundNumber, -1);
}

void PlaySfx(int32_t number, uint8_t loop) {
    if (number < 0 || number >= SFX_COUNT) return;
    int32_t chosen = -1;
    // the same sound restarts in place, else the first free channel, else the one after the last started
    for (int32_t i = 0; i < SFX_CHANNEL_COUNT && chosen < 0; ++i)
        if (AudioLoad(sfxChannels[i].soundNumber) == number) chosen = i;
    for (int32_t i = 0; i < SFX_CHANNEL_COUNT && chosen < 0; ++i)
        if (AudioLoad(sfxChannels[i].soundNumber) < 0) chosen = i;
    if (chosen < 0) chosen = nextChannelPos >= 0 && nextChannelPos < SFX_CHANNEL_COUNT ? nextChannelPos : 0;

    SfxChannel &channel = sfxChannels[chosen];
    const SfxSample &sample = sfxSamples[number];
    AudioStore(channel.pan, 0);
    AudioStore(channel.start, sample.start);
    AudioStore(channel.end, sample.end);
    AudioStore(channel.position, sample.start);
    AudioStore(channel.loop, loop);
    // published last: a mixer that sees the number sees the fields above
    AudioStoreRelease(channel.soundNumber, number);
    nextChannelPos = (chosen + 1) % SFX_CHANNEL_COUNT;
}

void StopSfx(int32_t number) {
    for (SfxChannel &channel : sfxChannels)
        if (AudioLoad(channel.soundNumber) == number) AudioStore(channel.soundNumber, -1);
}

void SetSfxAttributes(int32_t number, int32_t loopCount, int32_t pan) {
    if (number < 0) return;
    pan = pan < -100 ? -100 : (pan > 100 ? 100 : pan);
    for (int32_t i = SFX_CHANNEL_COUNT - 1; i >= 0; --i) {
        if (AudioLoad(sfxChannels[i].soundNumber) == number) {
            AudioStore(sfxChannels[i].pan, (int8_t)pan);
            return;
        }
    }
}
