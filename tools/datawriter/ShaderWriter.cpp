/*
 * Writes each shader record from name to attribute names, then appends the stage blobs and patches
 * their offsets into the two stage words, which were written as 0.
 */
#include "tools/datawriter/ShaderWriter.h"

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/OffsetTable.h"

namespace datawriter {

void WriteShaders(DataWriter& w, const std::vector<ShaderDesc>& shaders)
{
    w.BeginChunk(DataFormat::CHUNK_SHDR.text);
    SlotTable(w, shaders, [&](const ShaderDesc& s) {
        const uint32_t record = w.Here();
        w.StringRef(s.name);
        w.Int(s.language);
        for (const std::string& text : s.texts) w.StringRef(text, true);
        // Blobs go out only as a pair. With one alone, the record holds the report if there is
        // one, and otherwise two 0 words.
        const bool vertex = !s.vertexBlob.empty(), pixel = !s.pixelBlob.empty();
        if (vertex && pixel) {
            w.Word(0);
            w.Word(0);
        } else if (!s.errorText.empty()) {
            // The report stands where its stage's blob would.
            if (s.errorStage == 0) {
                w.StringRef(s.errorText);
                w.Word(0);
            } else {
                w.Word(0);
                w.StringRef(s.errorText);
            }
        } else {
            w.Word(0);
            w.Word(0);
        }
        w.Int(int32_t(s.attributes.size()));
        for (const std::string& a : s.attributes) w.StringRef(a);
        if (vertex && pixel) {
            // The offset is taken before the bytes go out, since the writer's position moves with
            // them.
            w.PatchWord(record + DataFormat::SHADER_VERTEX, w.Here());
            w.Bytes(s.vertexBlob.data(), s.vertexBlob.size());
            // Pads so that the pixel blob starts on a word boundary whatever the vertex blob's
            // length.
            w.Align4();
            w.PatchWord(record + DataFormat::SHADER_PIXEL, w.Here());
            w.Bytes(s.pixelBlob.data(), s.pixelBlob.size());
            w.Align4();
        }
    });
    w.EndChunk();
}

}  // namespace datawriter
