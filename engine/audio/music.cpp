// Music: 16 track slots, the request handshake with the mixer, the whole file held in memory and
// decoded there by Tremor, one 1024-frame block per mixer block, looping to the track's loop point.
#include <stdio.h>
#include <string.h>
#include "engine/audio/tremor.h"

#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"
#include "engine/io/io.h" // to read the music file whole

// Track slots; rewritten by the game whenever it likes.
MusicTrackInfo musicTracks[MUSIC_TRACK_COUNT];

// Playback state; lives for the whole run.
int32_t musicStatus = MUSIC_STOPPED;
int32_t currentMusicTrack;
uint32_t musicStartPos;
int32_t musicVolume = 100;
MusicChannel musicChannel = {0, 0, 0, 160};

// The file and its decoder, guarded by the audio lock.
MusicFileData oggFile;
uint8_t musicBuffer[MUSIC_BUFFER_SIZE];
static OggVorbis_File oggStream;
static bool musicDecoderOpen;

// ---- decoder input: the bytes held in oggFile ----

static size_t MusicRead(void *dest, size_t size, size_t count, void *source) {
    MusicFileData *file = (MusicFileData *)source;
    if (file->position < 0 || file->position >= file->size) return 0;
    size_t wanted;
    if (__builtin_mul_overflow(size, count, &wanted)) wanted = (size_t)-1;
    size_t left = (size_t)(file->size - file->position);
    size_t bytes = wanted < left ? wanted : left;
    memcpy(dest, file->data + file->position, bytes);
    file->position += (int32_t)bytes;
    return bytes;
}

// Positions stay within what is held, whatever the decoder asks for.
static int MusicSeek(void *source, ogg_int64_t offset, int origin) {
    MusicFileData *file = (MusicFileData *)source;
    ogg_int64_t position;
    switch (origin) {
        case SEEK_SET: position = offset; break;
        case SEEK_CUR: position = file->position + offset; break;
        case SEEK_END: position = file->size + offset; break;
        default: return -1;
    }
    if (position < 0) position = 0;
    if (position > file->size) position = file->size;
    file->position = (int32_t)position;
    return 0;
}

static int MusicClose(void *source) {
    return 0;
}

static long MusicTell(void *source) {
    return ((MusicFileData *)source)->position;
}

static const ov_callbacks musicCallbacks = {MusicRead, MusicSeek, MusicClose, MusicTell};

bool OpenMusicDecoder() {
    CloseMusicDecoder();
    musicDecoderOpen = ov_open_callbacks(&oggFile, &oggStream, nullptr, 0, musicCallbacks) == 0;
    return musicDecoderOpen;
}

void CloseMusicDecoder() {
    if (!musicDecoderOpen) return;
    ov_clear(&oggStream);
    musicDecoderOpen = false;
}

bool MusicDecoderOpen() {
    return musicDecoderOpen;
}

// Closes the decoder, empties the music memory and stops; called with the lock held.
static void UnloadMusic() {
    CloseMusicDecoder();
    oggFile.size = 0;
    oggFile.position = 0;
    AudioStore(musicStatus, MUSIC_STOPPED);
}

// "Data/Music/" + name, cut to the slot's size.
static void SetTrackFileName(MusicTrackInfo *track, const char *name) {
    snprintf(track->fileName, sizeof track->fileName, "Data/Music/%s", name);
}

// ---- render thread ----

void SetMusicTrack(const char *name, uint8_t slot, uint8_t loop, uint32_t loopPoint) {
    if (slot >= MUSIC_TRACK_COUNT) return;
    MusicTrackInfo *track = &musicTracks[slot];
    if (!name || !name[0])
        track->fileName[0] = 0;
    else
        SetTrackFileName(track, name);
    track->loop = loop;
    track->loopPoint = loopPoint;
}

void PlayMusic(int32_t slot) {
    LockAudio();
    bool hasTrack = slot >= 0 && slot < MUSIC_TRACK_COUNT && musicTracks[slot].fileName[0];
    if (!hasTrack || musicEnabled != 1) {
        UnloadMusic();
    } else if (AudioLoad(musicStatus) != MUSIC_REQUESTED) {
        currentMusicTrack = slot;
        musicStartPos = 0;
        AudioStore(musicStatus, MUSIC_REQUESTED);
    }
    UnlockAudio();
}

// The decoder's frame × ratio / 10000 in single precision, as a frame number.
static uint32_t SwapStartFrame(uint32_t ratio) {
    ogg_int64_t frame = musicDecoderOpen ? ov_pcm_tell(&oggStream) : 0;
    float start = (float)frame * (float)ratio * 0.0001f;
    if (!(start > 0.0f)) return 0;
    if (start >= 4294967296.0f) return UINT32_MAX;
    return (uint32_t)start;
}

void SwapMusicTrack(const char *name, uint8_t slot, uint32_t loopPoint, uint32_t ratio) {
    if (slot >= MUSIC_TRACK_COUNT) return;
    LockAudio();
    if (!name || !name[0] || musicEnabled != 1) {
        UnloadMusic();
    } else if (AudioLoad(musicStatus) == MUSIC_PLAYING) {
        SetTrackFileName(&musicTracks[slot], name);
        musicTracks[slot].loopPoint = loopPoint;
        currentMusicTrack = slot;
        musicStartPos = SwapStartFrame(ratio);
        AudioStore(musicStatus, MUSIC_REQUESTED);
    }
    UnlockAudio();
}

void StopMusic() {
    AudioStore(musicStatus, MUSIC_STOPPED);
}

// Conditional changes: a track that ends on the audio thread meanwhile stays stopped.
void PauseSound() {
    AudioReplace(musicStatus, MUSIC_PLAYING, MUSIC_PAUSED);
}

void ResumeSound() {
    AudioReplace(musicStatus, MUSIC_PAUSED, MUSIC_PLAYING);
}

void SetMusicVolume(int32_t volume) {
    volume = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
    AudioStore(musicVolume, volume);
    int64_t scaled = (int64_t)volume * AudioLoad(musicVolumeSetting) / 100;
    AudioStore(musicChannel.gain, (uint8_t)(uint64_t)(scaled * 16 / 10));
}

void LoadMusicData() {
    LockAudio();
    CloseMusicDecoder();
    oggFile.size = 0;
    oggFile.position = 0;

    int32_t slot = currentMusicTrack;
    const MusicTrackInfo *track = slot >= 0 && slot < MUSIC_TRACK_COUNT ? &musicTracks[slot] : nullptr;
    FileInfo info;
    if (track && track->fileName[0] && LoadFile(track->fileName, &info)) {
        int32_t bytes =
            info.fileSize < 0 ? 0 : (info.fileSize > MUSIC_FILE_SIZE ? MUSIC_FILE_SIZE : info.fileSize);
        if (bytes > 0) FileRead(oggFile.data, bytes);
        oggFile.size = bytes;
        CloseFile();
    }
    bool opened = oggFile.size > 0 && OpenMusicDecoder();
    AudioStore(musicStatus, opened ? MUSIC_PLAYING : MUSIC_STOPPED);

    SetMusicVolume(100);
    musicChannel.bufferPosition = 0;
    musicChannel.loopPoint = track ? track->loopPoint : 0;
    musicChannel.loop = track ? track->loop : 0;
    if (musicStartPos != 0 && opened) ov_pcm_seek(&oggStream, musicStartPos);
    UnlockAudio();
}

// ---- audio thread, inside the lock ----

void ProcessMusicStream() {
    int32_t filled = 0;
    bool seekedWithoutData = false; // a loop point that yields nothing would loop forever
    while (filled < MUSIC_BUFFER_SIZE) {
        long got = -1;
        if (musicDecoderOpen) {
            int section;
            got = ov_read(&oggStream, (char *)musicBuffer + filled, MUSIC_BUFFER_SIZE - filled, &section);
        }
        if (got > 0) {
            filled += (int32_t)got;
            seekedWithoutData = false;
            continue;
        }
        if (musicChannel.loop && musicDecoderOpen && !seekedWithoutData &&
            ov_pcm_seek(&oggStream, musicChannel.loopPoint) == 0) {
            seekedWithoutData = true;
            continue;
        }
        AudioStore(musicStatus, MUSIC_STOPPED);
        memset(musicBuffer + filled, 0, (size_t)(MUSIC_BUFFER_SIZE - filled));
        break;
    }
}
