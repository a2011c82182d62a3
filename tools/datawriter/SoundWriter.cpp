/*
 * Writes sound records, group names and audio data as separate chunks. A sound record holds a
 * group and an audio index, not an offset, so the order of the data entries matters.
 */
#include "tools/datawriter/SoundWriter.h"

#include "tools/datawriter/OffsetTable.h"

using namespace DataFormat;

namespace datawriter {

namespace {

// The AUDO body; offsets are absolute, which in a group file means from the file's start.
void AudoBody(DataWriter& w, const std::vector<AudioDataDesc>& entries)
{
    SlotTable(w, entries, [&](const AudioDataDesc& e) {
        // The size leaves out the padding: 5 bytes of data store 5 here.
        w.Word(uint32_t(e.bytes.size()));
        w.Bytes(e.bytes.data(), e.bytes.size());
        w.Align4();
    });
}

}  // namespace

void WriteSond(DataWriter& w, const std::vector<SoundDesc>& sounds)
{
    // The fields below are not checked one by one, so this pins the layout: nine words make 36
    // bytes, with pitch after six and the audio index after eight. Reordering them needs a
    // matching layout.
    static_assert(SOUND_ENTRY_BYTES == 36 && SOUND_PITCH == 24 && SOUND_AUDIO_INDEX == 32);
    w.BeginChunk(CHUNK_SOND.text);
    SlotTable(w, sounds, [&](const SoundDesc& s) {
        w.StringRef(s.name);
        w.Int(s.kind);
        w.Word(0);
        w.StringRef(s.fileName, true);
        w.Word(0);
        w.Float(s.volume);
        w.Float(s.pitch);
        w.Int(s.group);
        w.Int(s.audioIndex);
    });
    w.EndChunk();
}

void WriteAgrp(DataWriter& w, const std::vector<std::string>& groupNames)
{
    w.BeginChunk(CHUNK_AGRP.text);
    OffsetTable(w, groupNames, [&](const std::string& name) { w.StringRef(name); });
    w.EndChunk();
}

void WriteAudo(DataWriter& w, const std::vector<AudioDataDesc>& entries)
{
    w.BeginChunk(CHUNK_AUDO.text);
    AudoBody(w, entries);
    w.EndChunk();
}

std::vector<uint8_t> AudioGroupFile(const std::vector<AudioDataDesc>& entries)
{
    static_assert(AUDIO_GROUP_FILE_TAG == CONTAINER_HEADER_BYTES);
    DataWriter w;
    w.BeginChunk(CHUNK_AUDO.text);
    AudoBody(w, entries);
    w.EndChunk();
    std::vector<uint8_t> bytes = std::move(w.Raw());
    // The container's size word leaves out its own header. It goes into bytes 4 to 7, lowest byte
    // first: 0x410 becomes 10 04 00 00.
    const uint32_t rest = uint32_t(bytes.size() - CONTAINER_HEADER_BYTES);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(rest >> (8 * i));
    return bytes;
}

}  // namespace datawriter
