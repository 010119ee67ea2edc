// Ogg Vorbis encoding through libvorbisenc, in blocks, into memory.
#include "tools/quill/audio/vorbis_encode.h"

#include <vorbis/vorbisenc.h>

#include <dlfcn.h>
#include <type_traits>

namespace quill::audio {

namespace {

// The engine's integer decoder exports many of the names libvorbis exports (vorbis_info_init and
// others) with other record layouts, and a program holding both could have a call land in the wrong
// one. The encoder's functions are therefore looked up through a handle of libvorbisenc itself,
// which searches only it and its own dependencies.
struct Encoder {
    // The pointers below have no initial values, so nothing may be called through them unless this
    // is true.
    bool loaded = false;
    // decltype takes each signature from the library's header without using the function, so calls
    // are type-checked yet no link-time reference arises.
    decltype(&vorbis_info_init) info_init;
    decltype(&vorbis_info_clear) info_clear;
    decltype(&vorbis_encode_init_vbr) encode_init_vbr;
    decltype(&vorbis_comment_init) comment_init;
    decltype(&vorbis_comment_add_tag) comment_add_tag;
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
    decltype(&ogg_page_eos) page_eos;
};

// The load runs once, on first use, and its outcome is kept: a failure isn't retried within the
// process. The handle stays open because the pointers lead into the library.
const Encoder &LoadEncoder() {
    static const Encoder encoder = [] {
        Encoder e;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        const int flags = RTLD_NOW | RTLD_LOCAL; // the sanitizer runtimes refuse deep binding
#else
        // Looking names up by handle settles only our own calls. Deep binding makes the library's
        // internal calls prefer its own dependencies over same-named functions already in the
        // program, and RTLD_LOCAL keeps its names from libraries loaded later.
        const int flags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
        void *handle = dlopen("libvorbisenc.so.2", flags);
        if (!handle) return e;
        bool all = true;
        // Stores the symbol under the pointer's own type and remembers whether any was missing.
        // remove_reference is needed because pointer is a reference, which an address can't be
        // cast to here.
        auto find = [&](auto &pointer, const char *name) {
            void *symbol = dlsym(handle, name);
            all = all && symbol;
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
        };
        find(e.info_init, "vorbis_info_init");
        find(e.info_clear, "vorbis_info_clear");
        find(e.encode_init_vbr, "vorbis_encode_init_vbr");
        find(e.comment_init, "vorbis_comment_init");
        find(e.comment_add_tag, "vorbis_comment_add_tag");
        find(e.comment_clear, "vorbis_comment_clear");
        find(e.analysis_init, "vorbis_analysis_init");
        find(e.block_init, "vorbis_block_init");
        find(e.block_clear, "vorbis_block_clear");
        find(e.dsp_clear, "vorbis_dsp_clear");
        find(e.analysis_headerout, "vorbis_analysis_headerout");
        find(e.analysis_buffer, "vorbis_analysis_buffer");
        find(e.analysis_wrote, "vorbis_analysis_wrote");
        find(e.analysis_blockout, "vorbis_analysis_blockout");
        find(e.analysis, "vorbis_analysis");
        find(e.bitrate_addblock, "vorbis_bitrate_addblock");
        find(e.bitrate_flushpacket, "vorbis_bitrate_flushpacket");
        // The ogg functions live in libogg, which the handle reaches as a dependency.
        find(e.stream_init, "ogg_stream_init");
        find(e.stream_clear, "ogg_stream_clear");
        find(e.stream_packetin, "ogg_stream_packetin");
        find(e.stream_pageout, "ogg_stream_pageout");
        find(e.stream_flush, "ogg_stream_flush");
        find(e.page_eos, "ogg_page_eos");
        e.loaded = all;
        return e;
    }();
    return encoder;
}

// A page's header and body are separate ranges in memory that the stream owns and reuses, so they
// are copied out before the next call on the stream.
void AppendPage(std::vector<uint8_t> &out, const ogg_page &page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

// Samples go into the analysis state, come out as blocks, become packets and are gathered into Ogg
// pages, which are appended to out. Every library call goes through the loaded table, never by its
// plain name, or it could reach the other decoder.
std::optional<std::vector<uint8_t>> EncodeVorbis(const PcmAudio &stereo, const VorbisOptions &options,
                                                 std::string &error) {
    // The copy loop below reads samples as left and right pairs, so another channel count must be
    // turned away first.
    if (stereo.channels != 2 || stereo.sampleRate != kEngineSampleRate) {
        error = "the music encoder takes 44.1 kHz stereo";
        return std::nullopt;
    }
    const Encoder &lib = LoadEncoder();
    if (!lib.loaded) {
        error = "cannot load the Vorbis encoder (libvorbisenc.so.2)";
        return std::nullopt;
    }
    vorbis_info info;
    lib.info_init(&info);
    if (lib.encode_init_vbr(&info, 2, kEngineSampleRate, options.quality) != 0) {
        // Even a refused setup needs the clear. Nothing else has been set up yet, so this is the
        // whole cleanup.
        lib.info_clear(&info);
        error = "libvorbisenc refused quality " + std::to_string(options.quality);
        return std::nullopt;
    }
    vorbis_comment comment;
    lib.comment_init(&comment);
    lib.comment_add_tag(&comment, "ENCODER", "quill");
    for (const auto &[key, value] : options.comments)
        lib.comment_add_tag(&comment, key.c_str(), value.c_str());

    vorbis_dsp_state dsp;
    vorbis_block block;
    // The analysis state keeps using info, and the block uses the analysis state, so both must
    // outlive what is built on them.
    lib.analysis_init(&dsp, &info);
    lib.block_init(&dsp, &block);
    ogg_stream_state stream;
    lib.stream_init(&stream, int(options.serial));

    std::vector<uint8_t> out;
    ogg_page page;
    ogg_packet packet;
    {
        ogg_packet header, headerComment, headerCode;
        lib.analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
        // Vorbis fixes this order of identification, comment and setup header; a decoder can't
        // read the audio without all three.
        lib.stream_packetin(&stream, &header);
        lib.stream_packetin(&stream, &headerComment);
        lib.stream_packetin(&stream, &headerCode);
        // the audio starts on a fresh page, as decoders expect
        while (lib.stream_flush(&stream, &page) != 0) AppendPage(out, page);
    }

    const size_t frames = stereo.Frames();
    const size_t kBlock = 4096;
    size_t done = 0;
    bool finished = false;
    while (!finished) {
        // Reaches zero once all frames are handed over: 10,000 frames go in as 4096, 4096, 1808
        // and then 0. Empty audio gets there on the first pass and still makes a complete stream.
        size_t n = std::min(kBlock, frames - done);
        if (n == 0) {
            lib.analysis_wrote(&dsp, 0); // end of stream
        } else {
            // The library lends one float array per channel, so the interleaved input is split:
            // frame k has its left sample at 2k and its right at 2k + 1. The samples count only
            // once analysis_wrote is told their number.
            float **buffer = lib.analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i) {
                buffer[0][i] = stereo.samples[2 * (done + i)];
                buffer[1][i] = stereo.samples[2 * (done + i) + 1];
            }
            lib.analysis_wrote(&dsp, int(n));
            done += n;
        }
        // One round of input may give no block or several, as the encoder holds samples back until
        // it has enough, so this drains whatever is ready.
        while (lib.analysis_blockout(&dsp, &block) == 1) {
            // No packet is asked for here, because the bitrate calls that follow hand the packets
            // out.
            lib.analysis(&block, nullptr);
            lib.bitrate_addblock(&block);
            while (lib.bitrate_flushpacket(&dsp, &packet)) {
                lib.stream_packetin(&stream, &packet);
                // Gives a page only when enough data has gathered, so a packet often yields none
                // yet.
                while (lib.stream_pageout(&stream, &page) != 0) {
                    AppendPage(out, page);
                    if (lib.page_eos(&page)) finished = true;
                }
            }
        }
        // Ends the loop after the end-of-stream round even if no page carried the end mark. What
        // is still waiting in the stream is then flushed.
        if (n == 0) finished = true;
    }
    while (lib.stream_flush(&stream, &page) != 0) AppendPage(out, page);

    // Torn down in reverse of the set-up, with info last because the analysis state refers to it.
    lib.stream_clear(&stream);
    lib.block_clear(&block);
    lib.dsp_clear(&dsp);
    lib.comment_clear(&comment);
    lib.info_clear(&info);
    return out;
}

} // namespace quill::audio
