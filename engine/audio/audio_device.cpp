// Audio start-up and shutdown, the OpenSL ES engine, output mix and buffer-queue player, the
// queue's callback that runs the mixer, the volume settings and the audio lock.
#include <errno.h>

#include <atomic>

#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"

// Settings; live for the whole run.
int32_t sfxVolumeSetting = 128;
int32_t musicVolumeSetting = 100;
uint8_t musicEnabled = 1;
int32_t gameSFXVolume = 100;
int32_t gameBGMVolume = 100;

// The lock exists from InitAudioThreadLock to ReleaseAudioPlayback.
sem_t audioThreadReady;
static std::atomic<bool> audioLockCreated{false};

// Device objects; null while not created.
SLObjectItf engineObject;
SLEngineItf engineEngine;
SLObjectItf outputMixObject;
SLObjectItf bqPlayerObject;
SLPlayItf bqPlayerPlay;
SLAndroidSimpleBufferQueueItf bqPlayerBufferQueue;

void LockAudio() {
    if (!audioLockCreated.load(std::memory_order_acquire)) return;
    while (sem_wait(&audioThreadReady) != 0 && errno == EINTR) {
    }
}

void UnlockAudio() {
    if (!audioLockCreated.load(std::memory_order_acquire)) return;
    sem_post(&audioThreadReady);
}

void InitAudioThreadLock() {
    // a second start-up keeps the lock it already has (someone may hold it)
    if (audioLockCreated.load(std::memory_order_acquire)) return;
    if (sem_init(&audioThreadReady, 0, 1) == 0) audioLockCreated.store(true, std::memory_order_release);
}

bool InitAudioDevice() {
    // only one engine may exist: one left from an earlier start-up goes first
    if (engineObject) ReleaseAudioDevice();
    if (slCreateEngine(&engineObject, 0, nullptr, 0, nullptr, nullptr) != SL_RESULT_SUCCESS) {
        engineObject = nullptr;
        return false;
    }
    const SLInterfaceID mixInterfaces[1] = {SL_IID_VOLUME};
    const SLboolean mixRequired[1] = {SL_BOOLEAN_FALSE};
    bool ready =
        (*engineObject)->Realize(engineObject, SL_BOOLEAN_FALSE) == SL_RESULT_SUCCESS &&
        (*engineObject)->GetInterface(engineObject, SL_IID_ENGINE, &engineEngine) == SL_RESULT_SUCCESS &&
        (*engineEngine)->CreateOutputMix(engineEngine, &outputMixObject, 1, mixInterfaces, mixRequired) ==
            SL_RESULT_SUCCESS &&
        (*outputMixObject)->Realize(outputMixObject, SL_BOOLEAN_FALSE) == SL_RESULT_SUCCESS;
    if (!ready) ReleaseAudioDevice();
    return ready;
}

bool InitAudioPlayback() {
    for (MusicTrackInfo &track : musicTracks) track.fileName[0] = 0;
    if (!InitAudioDevice()) return false;
    for (int32_t i = 0; i < 65536; ++i) volumeTable[i] = (int16_t)FullVolumeMusicSample(i - 32768);
    // (the decoder's memory callbacks are a constant table in music.cpp)
    nextChannelPos = 0;
    StopAllSFX();
    LockAudio();
    CloseMusicDecoder();
    oggFile.size = 0;
    oggFile.position = 0;
    UnlockAudio();
    return true;
}

// Runs on the audio thread each time the queue has played a block.
static void AudioBufferCallback(SLAndroidSimpleBufferQueueItf queue, void *context) {
    ProcessAudioMixing();
    (*queue)->Enqueue(queue, mixBuffer, sizeof mixBuffer);
}

static void ClearPlayerHandles() {
    bqPlayerObject = nullptr;
    bqPlayerPlay = nullptr;
    bqPlayerBufferQueue = nullptr;
}

void CreateAudioBufferQueue() {
    if (!engineEngine || !outputMixObject || bqPlayerObject) return;
    SLDataLocator_AndroidSimpleBufferQueue queueLocator = {SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE, 2};
    SLDataFormat_PCM format = {SL_DATAFORMAT_PCM,           2,
                               SL_SAMPLINGRATE_44_1,        SL_PCMSAMPLEFORMAT_FIXED_16,
                               SL_PCMSAMPLEFORMAT_FIXED_16, SL_SPEAKER_FRONT_LEFT | SL_SPEAKER_FRONT_RIGHT,
                               SL_BYTEORDER_LITTLEENDIAN};
    SLDataSource source = {&queueLocator, &format};
    SLDataLocator_OutputMix mixLocator = {SL_DATALOCATOR_OUTPUTMIX, outputMixObject};
    SLDataSink sink = {&mixLocator, nullptr};
    const SLInterfaceID interfaces[1] = {SL_IID_ANDROIDSIMPLEBUFFERQUEUE};
    const SLboolean required[1] = {SL_BOOLEAN_TRUE};
    if ((*engineEngine)
            ->CreateAudioPlayer(engineEngine, &bqPlayerObject, &source, &sink, 1, interfaces, required) !=
        SL_RESULT_SUCCESS) {
        ClearPlayerHandles();
        return;
    }
    bool ready =
        (*bqPlayerObject)->Realize(bqPlayerObject, SL_BOOLEAN_FALSE) == SL_RESULT_SUCCESS &&
        (*bqPlayerObject)->GetInterface(bqPlayerObject, SL_IID_PLAY, &bqPlayerPlay) == SL_RESULT_SUCCESS &&
        (*bqPlayerObject)
                ->GetInterface(bqPlayerObject, SL_IID_ANDROIDSIMPLEBUFFERQUEUE, &bqPlayerBufferQueue) ==
            SL_RESULT_SUCCESS &&
        (*bqPlayerBufferQueue)->RegisterCallback(bqPlayerBufferQueue, AudioBufferCallback, nullptr) ==
            SL_RESULT_SUCCESS;
    if (!ready) {
        // no output here (the backend could not open): the game runs on without mixer blocks
        (*bqPlayerObject)->Destroy(bqPlayerObject);
        ClearPlayerHandles();
    }
}

void StartAudioBufferQueue() {
    if (!bqPlayerPlay) return;
    (*bqPlayerPlay)->SetPlayState(bqPlayerPlay, SL_PLAYSTATE_PLAYING);
    // the first half of mixBuffer (silence at start-up) starts the callback cycle
    (*bqPlayerBufferQueue)->Enqueue(bqPlayerBufferQueue, mixBuffer, sizeof mixBuffer / 2);
}

void StopAudioBufferQueue() {
    if (!bqPlayerPlay) return;
    (*bqPlayerPlay)->SetPlayState(bqPlayerPlay, SL_PLAYSTATE_PAUSED);
}

void SetGameVolumes(int32_t music, int32_t sfx) {
    AudioStore(musicVolumeSetting, music);
    SetMusicVolume(AudioLoad(musicVolume));
    AudioStore(sfxVolumeSetting, (int32_t)((int64_t)sfx * 128 / 100));
}

void ReleaseAudioDevice() {
    if (bqPlayerObject) (*bqPlayerObject)->Destroy(bqPlayerObject);
    ClearPlayerHandles();
    if (outputMixObject) (*outputMixObject)->Destroy(outputMixObject);
    outputMixObject = nullptr;
    if (engineObject) (*engineObject)->Destroy(engineObject);
    engineObject = nullptr;
    engineEngine = nullptr;
}

void ReleaseAudioPlayback() {
    // the mixer may still be decoding until the player is gone
    LockAudio();
    CloseMusicDecoder();
    UnlockAudio();
    StopAllSFX();
    ReleaseStageSFX();
    ReleaseGlobalSFX();
    ReleaseAudioDevice();
    sfxDataPos = 0;
    sfxDataPosStage = 0;
    if (audioLockCreated.exchange(false, std::memory_order_acq_rel)) sem_destroy(&audioThreadReady);
}
