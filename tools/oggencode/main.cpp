// prismvale-oggencode <out.ogg> <channels> <rate> <frames>: writes an Ogg Vorbis file of a
// generated tone (one pitch per channel), the test sounds of the audio engine. A program of its
// own: the encoder library and the engine's integer decoder export the same symbol names.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <vorbis/vorbisenc.h>

namespace {

bool WritePage(FILE* out, const ogg_page& page)
{
    return std::fwrite(page.header, 1, size_t(page.header_len), out) == size_t(page.header_len) &&
           std::fwrite(page.body, 1, size_t(page.body_len), out) == size_t(page.body_len);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: prismvale-oggencode <out.ogg> <channels> <rate> <frames>\n");
        return 2;
    }
    const int channels = std::atoi(argv[2]);
    const long rate = std::atol(argv[3]);
    const long frames = std::atol(argv[4]);
    if (channels < 1 || channels > 8 || rate < 8000 || frames < 0) {
        std::fprintf(stderr, "prismvale-oggencode: bad channels, rate or frames\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "prismvale-oggencode: cannot write %s\n", argv[1]);
        return 1;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) {
        std::fprintf(stderr, "prismvale-oggencode: the encoder refuses %d channels at %ld Hz\n", channels, rate);
        return 1;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    bool ok = true;
    while (ogg_stream_flush(&stream, &page) != 0) ok = ok && WritePage(out, page);

    const long chunk = 1024;
    long done = 0;
    bool ended = false;
    while (!ended) {
        const long n = frames - done < chunk ? frames - done : chunk;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (int c = 0; c < channels; ++c)
                for (long i = 0; i < n; ++i)
                    buffer[c][i] = 0.5f * float(std::sin(2.0 * M_PI * (220.0 * (c + 1)) * double(done + i) / double(rate)));
            vorbis_analysis_wrote(&dsp, int(n));
            done += n;
        } else {
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    ok = ok && WritePage(out, page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ok = std::fclose(out) == 0 && ok;
    return ok ? 0 : 1;
}
