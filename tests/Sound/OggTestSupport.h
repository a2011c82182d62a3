#pragma once
// Ogg Vorbis test sounds made by the encoder program (a process of its own), and the decoder's
// own reading of their bytes to compare with.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/TempDir.h"

namespace oggtest {

using Bytes = std::vector<uint8_t>;

// A tone of frames frames, one pitch per channel; made once per shape.
inline const Bytes& EncodedTone(int channels, int rate, int frames)
{
    static std::map<std::tuple<int, int, int>, Bytes> made;
    Bytes& bytes = made[{channels, rate, frames}];
    if (bytes.empty()) {
        TempDir dir;
        const std::string path = dir.Path("tone.ogg");
        const ChildResult run = RunProgram(
            PRISMVALE_OGGENCODE, {path, std::to_string(channels), std::to_string(rate), std::to_string(frames)});
        EXPECT_TRUE(run.exited && run.exitCode == 0) << run.err;
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
}

// The decoder's own reading of the bytes, through its stdio opening.
inline std::string DecoderOutput(const Bytes& bytes)
{
    std::string pcm;
    FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    OggVorbis_File decoder;
    if (ov_open(file, &decoder, nullptr, 0) != 0) {
        std::fclose(file);
        return pcm;
    }
    char block[4096];
    int bitstream = 0;
    for (long got; (got = ov_read(&decoder, block, sizeof block, &bitstream)) > 0;) pcm.append(block, size_t(got));
    ov_clear(&decoder);
    return pcm;
}

}  // namespace oggtest
