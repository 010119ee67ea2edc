// Sound effects and music for the engine from WAVE files, synthesis parameters and songs.
#include "tools/quill/audio/audio_tools.h"

#include "engine/audio/audio.h" // for the engine's sound and music size limits
#include "tools/quill/audio/sequencer.h"
#include "tools/quill/audio/sfx_synth.h"
#include "tools/quill/audio/vorbis_encode.h"
#include "tools/quill/common/key_values.h"
#include "tools/quill/common/wav.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quill::audio {

namespace {

// Converts WAVE files, synthesis parameters and songs into the files `quill audio` writes.
// SourceAudio picks a reader by extension and yields float samples; MakeSoundEffect and MakeMusic
// mix these to the channel count they need, apply the level, check the engine's size limits and
// encode. MakeSongWave calls the song renderer itself, since it accepts nothing else. Problems go
// to the Diagnostics passed along: an error comes with an empty result, while a clipping warning
// lets the work go on. Extensions are compared in lower case, so Jump.WAV counts as .wav.
std::string Extension(const std::string &path) {
    return Lower(std::filesystem::path(path).extension().string());
}

// A view and not a copy, so the bytes must outlive whatever reads the text.
std::string_view AsText(const std::vector<uint8_t> &bytes) {
    return std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// Scales in place without clamping, so samples may end up past full level; CountClipped finds them
// afterwards.
void ApplyLevel(PcmAudio &audio, bool normalize, double gainDb) {
    // Decibels of amplitude: 20 dB is a factor of 10, and -20 dB a factor of 0.1.
    double factor = std::pow(10.0, gainDb / 20.0);
    if (normalize) {
        float peak = 0;
        for (float s : audio.samples) peak = std::max(peak, std::fabs(s));
        // Dividing by the peak brings the loudest sample to the level the gain asks for: with a
        // peak of 0.5 and -20 dB the factor is 0.1 / 0.5 = 0.2, and the peak becomes 0.1. Silence
        // has no peak and would divide by zero.
        if (peak > 0) factor /= peak;
    }
    if (factor != 1.0)
        for (float &s : audio.samples) s = float(s * factor);
}

// Exactly 1.0 and -1.0 still fit, so a sound normalized to full level is not counted for its peak.
size_t CountClipped(const PcmAudio &audio) {
    return size_t(std::count_if(audio.samples.begin(), audio.samples.end(),
                                [](float s) { return s > 1.0f || s < -1.0f; }));
}

void WarnClipped(Diagnostics &diag, const std::string &path, size_t clipped, size_t total) {
    if (clipped)
        diag.Warning(path, 0,
                     std::to_string(clipped) + " of " + std::to_string(total) +
                         " samples were past full level and clipped; lower the volume or gain");
}

// A source as 44.1 kHz audio of any channel count.
std::optional<PcmAudio> SourceAudio(const std::string &path, const std::vector<uint8_t> &source,
                                    Diagnostics &diag, bool *loops, uint32_t *loopFrame) {
    // The loop outputs may be null and are written for a .song only, so a caller must set its own
    // defaults first.
    std::string ext = Extension(path);
    if (ext == ".wav" || ext == ".wave") {
        auto audio = ReadWave(source, diag, path);
        if (!audio) return std::nullopt;
        if (audio->Frames() == 0) {
            diag.Error(path, 0, "the WAVE file holds no samples");
            return std::nullopt;
        }
        // Songs are rendered at the engine's rate already; a WAVE can come at another one and is
        // brought to it here.
        return Resample(*audio, kEngineSampleRate);
    }
    if (ext == ".sfx") {
        auto params = ParseSfx(AsText(source), path, diag);
        if (!params) return std::nullopt;
        size_t clipped = 0;
        PcmAudio audio = SynthesizeSfx(*params, &clipped);
        // The synthesiser does its own counting and hands over the number, so this warning
        // concerns the parameters and not a later gain.
        WarnClipped(diag, path, clipped, audio.samples.size());
        if (audio.samples.empty()) {
            diag.Error(path, 0, "the sound ends before its first sample (min_frequency is reached at once)");
            return std::nullopt;
        }
        return audio;
    }
    if (ext == ".song") {
        auto song = RenderSong(AsText(source), path, diag);
        if (!song) return std::nullopt;
        WarnClipped(diag, path, song->clipped, song->audio.samples.size());
        if (loops) *loops = song->loops;
        if (loopFrame) *loopFrame = song->loopFrame;
        return std::move(song->audio);
    }
    diag.Error(path, 0, "unknown kind of sound source '" + ext + "': use .wav, .sfx or .song");
    return std::nullopt;
}

} // namespace

std::optional<std::vector<uint8_t>> MakeSoundEffect(const std::string &path,
                                                    const std::vector<uint8_t> &source,
                                                    const SoundOptions &options, Diagnostics &diag) {
    auto audio = SourceAudio(path, source, diag, nullptr, nullptr);
    if (!audio) return std::nullopt;
    // Mixing comes before the level, so that normalizing measures the peak of the mono sound that
    // is written and not that of a single channel.
    PcmAudio mono = ToMono(*audio);
    ApplyLevel(mono, options.normalize, options.gainDb);
    // Counted again only when the level was changed; clipping inside a .sfx or .song has been
    // reported by SourceAudio.
    if (options.normalize || options.gainDb != 0.0)
        WarnClipped(diag, path, CountClipped(mono), mono.samples.size());
    // The engine refuses a sound that does not fit its sample store even when the store is empty.
    if (mono.samples.size() > size_t(SFX_DATA_SIZE - 1)) {
        diag.Error(path, 0,
                   std::to_string(mono.samples.size()) + " samples (" +
                       std::to_string(double(mono.samples.size()) / kEngineSampleRate) +
                       " s): the engine's sound store holds at most " + std::to_string(SFX_DATA_SIZE - 1));
        return std::nullopt;
    }
    return WriteWaveUnsigned8(mono);
}

std::optional<Music> MakeMusic(const std::string &path, const std::vector<uint8_t> &source,
                               const MusicOptions &options, Diagnostics &diag) {
    // These defaults stand for a WAVE, which has no loop point of its own here.
    bool loops = false;
    uint32_t loopFrame = 0;
    auto audio = SourceAudio(path, source, diag, &loops, &loopFrame);
    if (!audio) return std::nullopt;
    PcmAudio stereo = ToStereo(*audio);
    ApplyLevel(stereo, false, options.gainDb);
    if (options.gainDb != 0.0) WarnClipped(diag, path, CountClipped(stereo), stereo.samples.size());
    Music music;
    music.frames = uint32_t(stereo.Frames());
    // Wins over the song's own loop point and also makes a song with 'loop off' loop.
    if (options.loopFrame) {
        loops = true;
        loopFrame = *options.loopFrame;
    }
    // Frames count from 0, so a track of 44100 frames takes loop points 0 to 44099.
    if (loops && loopFrame >= music.frames) {
        diag.Error(path, 0,
                   "the loop point " + std::to_string(loopFrame) + " is not before the end (" +
                       std::to_string(music.frames) + " frames)");
        return std::nullopt;
    }
    music.loops = loops;
    music.loopFrame = loops ? loopFrame : 0;

    VorbisOptions vorbis;
    vorbis.quality = options.quality;
    // Written only for music that loops, so a missing comment means no loop, while LOOPSTART=0
    // means a loop to the very beginning.
    if (loops) vorbis.comments.push_back({"LOOPSTART", std::to_string(loopFrame)});
    std::string error;
    auto ogg = EncodeVorbis(stereo, vorbis, error);
    if (!ogg) {
        // The encoder knows neither the path nor the Diagnostics; its message is tied to the
        // source file here.
        diag.Error(path, 0, error);
        return std::nullopt;
    }
    // The engine reads at most this much of a music file into memory; the rest would never play.
    if (ogg->size() > size_t(MUSIC_FILE_SIZE)) {
        diag.Error(path, 0,
                   "the encoded music is " + std::to_string(ogg->size()) +
                       " bytes; the engine holds at most " + std::to_string(MUSIC_FILE_SIZE) +
                       ": lower the quality or shorten it");
        return std::nullopt;
    }
    music.ogg = std::move(*ogg);
    return music;
}

std::optional<std::vector<uint8_t>> MakeSongWave(const std::string &path, const std::vector<uint8_t> &source,
                                                 Diagnostics &diag, uint32_t *loopFrame) {
    // Without this check a WAVE would be parsed as song text and give a string of misleading
    // messages.
    if (Extension(path) != ".song") {
        diag.Error(path, 0, "a song source ends in .song");
        return std::nullopt;
    }
    auto song = RenderSong(AsText(source), path, diag);
    if (!song) return std::nullopt;
    WarnClipped(diag, path, song->clipped, song->audio.samples.size());
    if (loopFrame) *loopFrame = song->loopFrame;
    return WriteWave16(song->audio);
}

} // namespace quill::audio
