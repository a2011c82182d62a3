// prismvale-oggencode <out.ogg> <channels> <rate> <frames>: writes an Ogg Vorbis file of a
// generated tone (one pitch per channel), the test sounds of the audio engine.
// prismvale-oggencode -pcm <in.s16> <out.ogg> <channels> <rate> <serial> <quality>...: encodes
// each file's interleaved 16-bit little-endian samples, the game's generated sounds; one run
// takes many files, since starting the encoder library costs more than a short sound.
// A program of its own: the encoder library and the engine's integer decoder export the same
// symbol names.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace {

// Fills n frames starting at frame first, one float array per channel.
using FrameSource = std::function<void(float** buffer, long first, long n)>;

// An Ogg page comes as two separate buffers. The body is written only after the whole header, and
// a short write of either counts as failure.
bool WritePage(FILE* out, const ogg_page& page)
{
    return std::fwrite(page.header, 1, size_t(page.header_len), out) == size_t(page.header_len) &&
           std::fwrite(page.body, 1, size_t(page.body_len), out) == size_t(page.body_len);
}

// 0 on success, 1 when the encoder or the file fails.
int Encode(const char* path, int channels, long rate, long frames, int serial, float quality, const FrameSource& source)
{
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::fprintf(stderr, "prismvale-oggencode: cannot write %s\n", path);
        return 1;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        std::fprintf(stderr, "prismvale-oggencode: the encoder refuses %d channels at %ld Hz\n", channels, rate);
        std::fclose(out);
        return 1;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The serial goes into the header of every page. It is given by the caller instead of drawn at
    // random, so it does not vary between runs.
    ogg_stream_init(&stream, serial);
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    // Vorbis requires the three header packets in this order: identification, comment, codebooks.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    // Flushing forces the header packets out even though they may not fill a page, so that the
    // audio begins on a fresh page, as Vorbis in Ogg requires.
    ogg_page page;
    // Goes from true to false only. After a failed write no more pages are written, but encoding
    // runs on to its end so that the clean-up below is reached.
    bool ok = true;
    while (ogg_stream_flush(&stream, &page) != 0) ok = ok && WritePage(out, page);

    const long chunk = 1024;
    long done = 0;
    bool ended = false;
    while (!ended) {
        // 2500 frames are fed as 1024, 1024 and 452, and the next round gives 0. With no frames at
        // all the first round is already the 0 one.
        const long n = frames - done < chunk ? frames - done : chunk;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            source(buffer, done, n);
            vorbis_analysis_wrote(&dsp, int(n));
            done += n;
        } else {
            // A count of 0 tells the library that the input is over. It then marks the last
            // packet, and the page carrying that mark ends the outer loop.
            vorbis_analysis_wrote(&dsp, 0);
        }
        // The library holds samples back until it has enough for a block, so one chunk may give no
        // block or several.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is asked for here because packets are taken from the bitrate manager
            // below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                // Gives pages as they fill up, and the last one even when it is not full, since it
                // holds the end mark.
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    ok = ok && WritePage(out, page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
    }
    // The block and the analysis state refer to the structures they were set up from, so they are
    // cleared first and info last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Closing writes out what is still buffered and can fail itself, so its result counts. It
    // stands on the left of the && so that the file is closed even after an earlier failure.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) std::fprintf(stderr, "prismvale-oggencode: cannot write %s\n", path);
    return ok ? 0 : 1;
}

// Text that is no number is read as 0 by atoi and atol and so is refused for both values. The
// lower bound on channels also keeps Pcm from dividing by zero.
bool ShapeOk(int channels, long rate) { return channels >= 1 && channels <= 8 && rate >= 8000; }

int Tone(char** argv)
{
    const int channels = std::atoi(argv[2]);
    const long rate = std::atol(argv[3]);
    const long frames = std::atol(argv[4]);
    if (!ShapeOk(channels, rate) || frames < 0) {
        std::fprintf(stderr, "prismvale-oggencode: bad channels, rate or frames\n");
        return 2;
    }
    // Channel c sounds at 220 * (c + 1) Hz, so stereo gives 220 and 440, at half of full scale.
    // The phase comes from first + i and not from i alone; otherwise the wave would jump at every
    // chunk.
    return Encode(argv[1], channels, rate, frames, 1, 0.4f, [&](float** buffer, long first, long n) {
        for (int c = 0; c < channels; ++c)
            for (long i = 0; i < n; ++i)
                buffer[c][i] = 0.5f * float(std::sin(2.0 * M_PI * (220.0 * (c + 1)) * double(first + i) / double(rate)));
    });
}

// One group of the arguments: <in.s16> <out.ogg> <channels> <rate> <serial> <quality>.
int Pcm(char** argv)
{
    const int channels = std::atoi(argv[2]);
    const long rate = std::atol(argv[3]);
    const long serial = std::atol(argv[4]);
    const float quality = std::strtof(argv[5], nullptr);
    // The range from -0.1 to 1 is the one the Vorbis encoder takes for its quality.
    if (!ShapeOk(channels, rate) || quality < -0.1f || quality > 1.0f) {
        std::fprintf(stderr, "prismvale-oggencode: bad channels, rate or quality\n");
        return 2;
    }
    FILE* in = std::fopen(argv[0], "rb");
    if (!in) {
        std::fprintf(stderr, "prismvale-oggencode: cannot read %s\n", argv[0]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) bytes.insert(bytes.end(), block, block + got);
    const bool readOk = !std::ferror(in);
    std::fclose(in);
    // A frame is 2 bytes for each channel, so a stereo file must be a multiple of 4: 10 bytes
    // leave 2 over and are refused.
    if (!readOk || bytes.size() % (2 * size_t(channels)) != 0) {
        std::fprintf(stderr, "prismvale-oggencode: %s does not hold whole frames\n", argv[0]);
        return 1;
    }
    const long frames = long(bytes.size() / (2 * size_t(channels)));
    return Encode(argv[1], channels, rate, frames, int(serial), quality, [&](float** buffer, long first, long n) {
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                // Samples are interleaved. In stereo, frame 3 of channel 1 is sample 3 * 2 + 1 = 7
                // and starts at byte 14.
                const size_t at = (size_t(first + i) * size_t(channels) + size_t(c)) * 2;
                // The low byte comes first. Going through int16_t brings back the sign: bytes 00
                // 80 make 0x8000, which is -32768 and becomes -1.0. The highest sample, 32767,
                // stays just below 1.
                buffer[c][i] = float(int16_t(uint16_t(bytes[at] | bytes[at + 1] << 8))) / 32768.0f;
            }
    });
}

}  // namespace

int main(int argc, char** argv)
{
    // A first argument that begins with '-' is never taken as an output path, which keeps the two
    // forms apart.
    if (argc == 5 && argv[1][0] != '-') return Tone(argv);
    // Each file takes six arguments after the program name and the switch: two files make argc 14,
    // and 14 - 2 divides by 6.
    if (argc >= 8 && (argc - 2) % 6 == 0 && std::string_view(argv[1]) == "-pcm") {
        // Stops at the first group that fails and passes on its code. Files finished before it
        // stay on disk.
        for (int group = 2; group < argc; group += 6)
            if (const int failed = Pcm(argv + group)) return failed;
        return 0;
    }
    std::fprintf(stderr,
                 "usage: prismvale-oggencode <out.ogg> <channels> <rate> <frames>\n"
                 "       prismvale-oggencode -pcm <in.s16> <out.ogg> <channels> <rate> <serial> <quality>...\n");
    return 2;
}
