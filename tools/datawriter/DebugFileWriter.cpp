#include "tools/datawriter/DebugFileWriter.h"

#include "tools/datawriter/DataWriter.h"

namespace datawriter {

std::vector<uint8_t> WriteDebugFile(const std::vector<DebugCodeDesc>& codes,
                                    const std::vector<DebugInstanceDesc>& instances)
{
    DataWriter w;
    // Slot i is the i-th code entry that has lines; the records follow the DBGI chunk's tables
    // inside it, so the offsets are known once the tables are written.
    std::vector<size_t> withLines;
    for (size_t i = 0; i < codes.size(); ++i)
        if (!codes[i].lines.empty()) withLines.push_back(i);
    w.BeginChunk("DBGI");
    w.Word(uint32_t(codes.size()));
    uint32_t slot = 0;
    for (const DebugCodeDesc& code : codes) w.Word(code.lines.empty() ? 0xFFFFFFFFu : slot++);
    w.Word(uint32_t(withLines.size()));
    const uint32_t offsets = w.Here();
    for (size_t i = 0; i < withLines.size(); ++i) w.Word(0);
    for (size_t s = 0; s < withLines.size(); ++s) {
        w.PatchWord(offsets + uint32_t(s) * 4, w.Here());
        const std::vector<DebugLineDesc>& lines = codes[withLines[s]].lines;
        w.Word(uint32_t(lines.size() * 2));
        for (const DebugLineDesc& line : lines) {
            w.Int(line.offset);
            w.Int(line.position);
        }
    }
    w.EndChunk();
    w.BeginChunk("SCPT");
    w.Word(uint32_t(codes.size()));
    for (const DebugCodeDesc& code : codes) w.StringRef(code.source, true);
    w.EndChunk();
    w.BeginChunk("INST");
    w.Word(uint32_t(instances.size()));
    for (const DebugInstanceDesc& instance : instances) {
        w.Int(instance.id);
        w.StringRef(instance.name);
    }
    w.EndChunk();
    return w.Finish();
}

}  // namespace datawriter
