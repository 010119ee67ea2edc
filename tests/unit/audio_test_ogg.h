// Small Ogg Vorbis files for the audio tests and benchmarks, encoded in-process with libvorbisenc.
//
// libvorbis exports many of the names the engine's Tremor decoder exports (vorbis_info_init, ...), so
// linking it would let one library's calls land in the other. The encoder is therefore loaded
// privately and called through the pointers looked up in it (dlsym on its handle searches only it and
// its own dependencies). RTLD_DEEPBIND also keeps the encoder's internal calls among themselves;
// sanitizer runtimes refuse it, and there plain RTLD_LOCAL serves: the encoding path makes none of
// the internal calls whose names Tremor shares (they are on error and decoding paths only).
#pragma once

#include <dlfcn.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILL_TEST_UNDER_SANITIZER 1
#endif
#endif
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace audiotest {

struct VorbisEncoderLibrary {
    bool loaded = false;
    decltype(&vorbis_info_init) info_init;
    decltype(&vorbis_info_clear) info_clear;
    decltype(&vorbis_encode_init_vbr) encode_init_vbr;
    decltype(&vorbis_comment_init) comment_init;
    decltype(&vorbis_comment_clear) comment_clear;
    decltype(&vorbis_analysis_init) analysis_init;
    decltype(&vorbis_block_init) block_init;
    decltype(&vorbis_block_clear) block_clear;
    decltype(&vorbis_dsp_clear) dsp_clear;
    decltype(&vorbis_analysis_headerout) analysis_headerout;
    decltype(&vorbis_analysis_buffer) analysis_buffer;
    decltype(&vorbis_analysis_wrote) analysis_wrote;
    decltype(&vorbis_analysis_blockout) analysis_blockout;
    decltype(&vorbis_analysis) analysis;
    decltype(&vorbis_bitrate_addblock) bitrate_addblock;
    decltype(&vorbis_bitrate_flushpacket) bitrate_flushpacket;
    decltype(&ogg_stream_init) stream_init;
    decltype(&ogg_stream_clear) stream_clear;
    decltype(&ogg_stream_packetin) stream_packetin;
    decltype(&ogg_stream_pageout) stream_pageout;
    decltype(&ogg_stream_flush) stream_flush;
};

inline const VorbisEncoderLibrary &VorbisEncoder() {
    static const VorbisEncoderLibrary library = [] {
        VorbisEncoderLibrary lib;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(QUILL_TEST_UNDER_SANITIZER)
        const int flags = RTLD_NOW | RTLD_LOCAL;
#else
        const int flags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
        void *handle = dlopen("libvorbisenc.so.2", flags);
        if (!handle) return lib;
        bool all = true;
        auto find = [&](auto &pointer, const char *name) {
            void *symbol = dlsym(handle, name);
            all = all && symbol;
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
        };
        find(lib.info_init, "vorbis_info_init");
        find(lib.info_clear, "vorbis_info_clear");
        find(lib.encode_init_vbr, "vorbis_encode_init_vbr");
        find(lib.comment_init, "vorbis_comment_init");
        find(lib.comment_clear, "vorbis_comment_clear");
        find(lib.analysis_init, "vorbis_analysis_init");
        find(lib.block_init, "vorbis_block_init");
        find(lib.block_clear, "vorbis_block_clear");
        find(lib.dsp_clear, "vorbis_dsp_clear");
        find(lib.analysis_headerout, "vorbis_analysis_headerout");
        find(lib.analysis_buffer, "vorbis_analysis_buffer");
        find(lib.analysis_wrote, "vorbis_analysis_wrote");
        find(lib.analysis_blockout, "vorbis_analysis_blockout");
        find(lib.analysis, "vorbis_analysis");
        find(lib.bitrate_addblock, "vorbis_bitrate_addblock");
        find(lib.bitrate_flushpacket, "vorbis_bitrate_flushpacket");
        find(lib.stream_init, "ogg_stream_init");
        find(lib.stream_clear, "ogg_stream_clear");
        find(lib.stream_packetin, "ogg_stream_packetin");
        find(lib.stream_pageout, "ogg_stream_pageout");
        find(lib.stream_flush, "ogg_stream_flush");
        lib.loaded = all;
        return lib;
    }();
    return library;
}

// Encodes interleaved 16-bit stereo frames as a 44.1 kHz Ogg Vorbis file; empty when the encoder is
// missing or refuses. The decoded length equals the number of frames given.
inline std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t> &interleaved, float quality = 0.5f) {
    const VorbisEncoderLibrary &lib = VorbisEncoder();
    std::vector<uint8_t> file;
    if (!lib.loaded) return file;
    vorbis_info info;
    lib.info_init(&info);
    if (lib.encode_init_vbr(&info, 2, 44100, quality) != 0) {
        lib.info_clear(&info);
        return file;
    }
    vorbis_comment comment;
    lib.comment_init(&comment);
    vorbis_dsp_state dsp;
    lib.analysis_init(&dsp, &info);
    vorbis_block block;
    lib.block_init(&dsp, &block);
    ogg_stream_state stream;
    lib.stream_init(&stream, 0x5151);

    ogg_page page;
    auto append = [&](const ogg_page &p) {
        file.insert(file.end(), p.header, p.header + p.header_len);
        file.insert(file.end(), p.body, p.body + p.body_len);
    };
    ogg_packet header, commentHeader, codeHeader;
    lib.analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    lib.stream_packetin(&stream, &header);
    lib.stream_packetin(&stream, &commentHeader);
    lib.stream_packetin(&stream, &codeHeader);
    while (lib.stream_flush(&stream, &page)) append(page);

    auto drain = [&] {
        ogg_packet packet;
        while (lib.analysis_blockout(&dsp, &block) == 1) {
            lib.analysis(&block, nullptr);
            lib.bitrate_addblock(&block);
            while (lib.bitrate_flushpacket(&dsp, &packet)) {
                lib.stream_packetin(&stream, &packet);
                while (lib.stream_pageout(&stream, &page)) append(page);
            }
        }
    };
    const size_t frames = interleaved.size() / 2;
    for (size_t done = 0; done < frames;) {
        int chunk = (int)std::min<size_t>(1024, frames - done);
        float **buffer = lib.analysis_buffer(&dsp, chunk);
        for (int i = 0; i < chunk; ++i) {
            buffer[0][i] = interleaved[2 * (done + i)] / 32768.0f;
            buffer[1][i] = interleaved[2 * (done + i) + 1] / 32768.0f;
        }
        lib.analysis_wrote(&dsp, chunk);
        drain();
        done += (size_t)chunk;
    }
    lib.analysis_wrote(&dsp, 0);
    drain();
    while (lib.stream_flush(&stream, &page)) append(page);

    lib.stream_clear(&stream);
    lib.block_clear(&block);
    lib.dsp_clear(&dsp);
    lib.comment_clear(&comment);
    lib.info_clear(&info);
    return file;
}

// A loud two-tone signal (different in each ear) that never rests at zero for long, so a gap of
// silence in decoded output cannot hide.
inline std::vector<int16_t> TestTone(size_t frames, double leftHz = 441.0, double rightHz = 662.0) {
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        double t = (double)i / 44100.0;
        samples[2 * i] = (int16_t)(12000.0 * std::sin(2.0 * M_PI * leftHz * t) + 4000.0);
        samples[2 * i + 1] = (int16_t)(12000.0 * std::sin(2.0 * M_PI * rightHz * t) - 4000.0);
    }
    return samples;
}

} // namespace audiotest
