// The render thread and the mixer at once: while a second thread pumps the buffer queue for
// thousands of blocks, the render thread plays, stops, swaps and pauses music, loads requested
// tracks, plays, stops and pans sounds, and reloads a stage's sound into the store while it may be
// playing. Built with ThreadSanitizer by scripts/run-tsan, where it
// must report nothing; in the normal build it checks that the shared state stays well-formed.
#include "engine/audio/audio.h"
#include "engine/audio/audio_internal.h"
#include "tests/support/fixture_files.h"
#include "tests/unit/audio_test_ogg.h"

#include <SLES/QuillPump.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

fixture::ByteVector Wave(size_t samples, uint8_t value) {
    fixture::Bytes b;
    b.Raw("RIFF").U32(0).Raw("WAVE").Raw("data").U32((uint32_t)samples).Fill(samples, value);
    return b.data();
}

TEST(AudioThreads, RenderThreadDrivesMusicAndSoundsWhileTheMixerRuns) {
    ASSERT_TRUE(audiotest::VorbisEncoder().loaded);
    setenv("QUILL_AUDIO_DRIVER", "pump", 1);
    fixture::LooseFiles files;
    files.Write("Data/Music/one.ogg", audiotest::EncodeOggVorbis(audiotest::TestTone(6000)));
    files.Write("Data/Music/two.ogg", audiotest::EncodeOggVorbis(audiotest::TestTone(9000, 300.0, 500.0)));
    files.Write("Data/SoundFX/short.wav", Wave(300, 200));
    files.Write("Data/SoundFX/long.wav", Wave(5000, 40));

    InitAudioThreadLock();
    ASSERT_TRUE(InitAudioPlayback());
    LoadSfx("short.wav", 0);
    numGlobalSFX = 1;
    SetStageSFXDataPos();
    LoadSfx("long.wav", 1);
    numStageSFX = 1;
    SetMusicTrack("one.ogg", 0, 1, 1000);
    SetMusicTrack("two.ogg", 1, 0, 0);
    SetMusicTrack("two.ogg", 2, 1, 8000);
    CreateAudioBufferQueue();
    StartAudioBufferQueue();

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread mixer([&] {
        while (!done.load()) blocks += QuillPumpAudio(1, nullptr, nullptr);
    });

    std::mt19937 random(7);
    int loads = 0, playingLoads = 0;
    // a fixed run of render-thread steps, and on until the mixer has done its thousands of blocks
    for (int step = 0; step < 8000 || blocks.load() < 4000; ++step) {
        // as the frame loop does before anything else
        if (AudioLoad(musicStatus) == MUSIC_LOADING) {
            LoadMusicData();
            ++loads;
            playingLoads += AudioLoad(musicStatus) == MUSIC_PLAYING;
        }
        int32_t value = (int32_t)(random() % 1000);
        switch (random() % 15) {
            case 0:
                PlayMusic(value % 4); // slot 3 holds nothing
                // the mixer's next block acknowledges a request, so the next step loads it
                while (AudioLoad(musicStatus) == MUSIC_REQUESTED) std::this_thread::yield();
                break;
            case 1: StopMusic(); break;
            case 2: PauseSound(); break;
            case 3: ResumeSound(); break;
            case 4:
                SwapMusicTrack(value % 2 ? "one.ogg" : "two.ogg", (uint8_t)(value % 3), 500,
                               5000 + value * 10);
                break;
            case 5: SetMusicVolume(value % 120 - 10); break;
            case 6: SetGameVolumes(value % 101, (value * 7) % 101); break;
            case 7:
            case 8: PlaySfx(value % 3, (uint8_t)(value % 2)); break; // sound 2 was never loaded
            case 9: StopSfx(value % 3); break;
            case 10: SetSfxAttributes(value % 3, 0, value % 201 - 100); break;
            case 11: StopAllSFX(); break;
            case 12:
                if (value % 50 == 0) {
                    StopAudioBufferQueue();
                    StartAudioBufferQueue();
                }
                break;
            case 13:
                if (value % 20 == 0) { // a new stage's sounds over the old ones, without stopping them first
                    ReleaseStageSFX();
                    LoadSfx("long.wav", 1);
                    numStageSFX = 1;
                }
                break;
            default: std::this_thread::yield(); break;
        }
    }
    done = true;
    mixer.join();

    EXPECT_GT(loads, 0);
    EXPECT_GT(playingLoads, 0) << "tracks were loaded and played while the mixer ran";
    int32_t status = AudioLoad(musicStatus);
    EXPECT_TRUE(status >= MUSIC_STOPPED && status <= MUSIC_LOADING);
    for (const SfxChannel &channel : sfxChannels) {
        if (AudioLoad(channel.soundNumber) < 0) continue;
        EXPECT_LE(AudioLoad(channel.start), AudioLoad(channel.position));
        EXPECT_LE(AudioLoad(channel.position), AudioLoad(channel.end));
    }
    ReleaseAudioPlayback();
}

} // namespace
