#include "tools/datawriter/ChunkWriters.h"

#include <algorithm>
#include <stdexcept>

namespace datawriter {

namespace {

void Int64(DataWriter& w, int64_t value)
{
    w.Word(uint32_t(uint64_t(value)));
    w.Word(uint32_t(uint64_t(value) >> 32));
}

// The word at which the room order starts, by version.
uint32_t RoomOrderWord(uint8_t version)
{
    if (version <= 7) return 9;
    if (version <= 9) return 25;
    if (version == 10) return 26;
    if (version == 11) return 28;
    if (version == 12) return 30;
    if (version == 13) return 31;
    return 32;
}

}  // namespace

void WriteGen8(DataWriter& w, const GameHeaderDesc& h)
{
    if (h.bytecodeVersion < 7 || h.bytecodeVersion > 17)
        throw std::invalid_argument("WriteGen8: bytecode version outside 7..17");
    w.BeginChunk("GEN8");
    const uint32_t body = w.Here();
    auto wordIndex = [&] { return (w.Here() - body) / 4; };
    w.Word(uint32_t(h.debugFlag) | (uint32_t(h.bytecodeVersion) << 8));
    w.StringRef(h.fileName, true);
    w.StringRef(h.configName, true);
    w.Word(h.lastInstanceId);
    w.Word(h.lastTileId);
    w.Word(h.gameId);
    const uint32_t orderAt = RoomOrderWord(h.bytecodeVersion);
    if (orderAt == 9) {
        // The old header ends at the room order, inside the identifier.
        w.Bytes(h.identifier, 12);
    } else {
        w.Bytes(h.identifier, 16);
        w.StringRef(h.projectName, true);
        w.Word(h.major);
        w.Word(h.minor);
        w.Word(h.release);
        w.Word(h.build);
        w.Word(h.windowWidth);
        w.Word(h.windowHeight);
        w.Word(h.infoFlags);
        for (int i = 0; i < 5; ++i) w.Word(0);
        Int64(w, 0);
        if (h.bytecodeVersion >= 10) w.StringRef(h.displayName, true);
        if (h.bytecodeVersion >= 11) Int64(w, 0);
        if (h.bytecodeVersion >= 12) Int64(w, h.optionMask);
        if (h.bytecodeVersion >= 13) w.Word(h.steamAppId);
        if (h.bytecodeVersion >= 14) w.Word(0);
    }
    if (wordIndex() != orderAt) throw std::logic_error("WriteGen8: room order misplaced");
    w.Word(uint32_t(h.roomOrder.size()));
    for (int32_t room : h.roomOrder) w.Int(room);
    if (h.bytecodeVersion >= 14) {
        for (int i = 0; i < 10; ++i) w.Word(0);
        w.Float(h.gameSpeed);
    }
    w.EndChunk();
}

void WriteObjt(DataWriter& w, const std::vector<ObjectDesc>& objects, int32_t version, ObjtLayout* layout)
{
    if (layout) *layout = ObjtLayout{};
    w.BeginChunk("OBJT");
    w.Word(uint32_t(objects.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < objects.size(); ++i) w.Word(0);
    for (size_t i = 0; i < objects.size(); ++i) {
        const ObjectDesc& o = objects[i];
        if (!o.present) continue;
        if (o.points.size() % 2) throw std::invalid_argument("WriteObjt: physics points come in x, y pairs");
        w.PatchWord(table + uint32_t(i) * 4, w.Here());
        if (layout) layout->records.push_back(w.Here());
        w.StringRef(o.name);
        w.Int(o.sprite);
        w.Word(o.visible);
        w.Word(o.solid);
        w.Int(o.depth);
        w.Word(o.persistent);
        w.Int(o.parent);
        w.Int(o.mask);
        if (version >= 6) {
            w.Word(o.physicsEnabled);
            w.Word(o.physicsSensor);
            w.Int(o.physicsShape);
            w.Float(o.density);
            w.Float(o.restitution);
            w.Int(o.collisionGroup);
            w.Float(o.linearDamping);
            w.Float(o.angularDamping);
            w.Word(uint32_t(o.points.size() / 2));
            if (version >= 9) {
                w.Float(o.friction);
                w.Word(o.physicsAwake);
                w.Word(o.physicsKinematic);
            }
            for (float f : o.points) w.Float(f);
        }
        // Event types 0 up to the highest in use, each a list of event records.
        int32_t types = 0;
        for (const EventDesc& e : o.events) {
            if (e.type < 0) throw std::invalid_argument("WriteObjt: negative event type");
            types = std::max(types, e.type + 1);
        }
        const uint32_t eventTable = w.Here();
        if (layout) layout->eventTables.push_back(eventTable);
        w.Word(uint32_t(types));
        for (int32_t t = 0; t < types; ++t) w.Word(0);
        for (int32_t t = 0; t < types; ++t) {
            std::vector<const EventDesc*> list;
            for (const EventDesc& e : o.events)
                if (e.type == t) list.push_back(&e);
            w.PatchWord(eventTable + 4 + uint32_t(t) * 4, w.Here());
            const uint32_t listAt = w.Here();
            w.Word(uint32_t(list.size()));
            for (size_t k = 0; k < list.size(); ++k) w.Word(0);
            for (size_t k = 0; k < list.size(); ++k) {
                w.PatchWord(listAt + 4 + uint32_t(k) * 4, w.Here());
                const uint32_t event = w.Here();
                w.Int(list[k]->number);
                // One action, right after the event record; its word 8 is the code index.
                w.Word(1);
                w.Word(event + 12);
                for (int a = 0; a < 8; ++a) w.Word(0);
                w.Int(list[k]->codeIndex);
            }
        }
    }
    w.EndChunk();
}

void WriteScpt(DataWriter& w, const std::vector<ScriptDesc>& scripts)
{
    w.BeginChunk("SCPT");
    w.Word(uint32_t(scripts.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < scripts.size(); ++i) w.Word(0);
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (!scripts[i].present) continue;
        w.PatchWord(table + uint32_t(i) * 4, w.Here());
        w.StringRef(scripts[i].name);
        w.Word(scripts[i].codeIndex);
    }
    w.EndChunk();
}

void WriteCodeIndexList(DataWriter& w, const char* tag, const std::vector<int32_t>& codeIndices)
{
    w.BeginChunk(tag);
    w.Word(uint32_t(codeIndices.size()));
    for (int32_t index : codeIndices) w.Int(index);
    w.EndChunk();
}

std::vector<uint32_t> WriteTpag(DataWriter& w, const std::vector<TexturePageEntryDesc>& entries)
{
    w.BeginChunk("TPAG");
    w.Word(uint32_t(entries.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < entries.size(); ++i) w.Word(0);
    std::vector<uint32_t> at;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TexturePageEntryDesc& e = entries[i];
        // Entries are 22 bytes; each starts on a word.
        w.Align4();
        at.push_back(w.Here());
        w.PatchWord(table + uint32_t(i) * 4, w.Here());
        const int16_t fields[11] = {e.x,        e.y,          e.width,     e.height,     e.xOffset, e.yOffset,
                                    e.cropWidth, e.cropHeight, e.fullWidth, e.fullHeight, e.page};
        for (int16_t f : fields) {
            const uint8_t b[2] = {uint8_t(uint16_t(f)), uint8_t(uint16_t(f) >> 8)};
            w.Bytes(b, 2);
        }
    }
    w.EndChunk();
    return at;
}

void WriteTxtr(DataWriter& w, const std::vector<TexturePageDesc>& pages, bool newFormat)
{
    w.BeginChunk("TXTR");
    w.Word(uint32_t(pages.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < pages.size(); ++i) w.Word(0);
    std::vector<uint32_t> dataWord(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        w.PatchWord(table + uint32_t(i) * 4, w.Here());
        w.Word(pages[i].flags);
        if (newFormat) w.Word(pages[i].mipLevels);
        else if (pages[i].mipLevels) throw std::invalid_argument("WriteTxtr: mip levels need a new-format game");
        dataWord[i] = w.Word(0);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        w.Align4();
        w.PatchWord(dataWord[i], w.Here());
        w.Bytes(pages[i].image.data(), pages[i].image.size());
    }
    w.EndChunk();
}

}  // namespace datawriter

namespace datawriter {

namespace {

uint32_t ReadWord(std::vector<uint8_t>& bytes, uint32_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The absolute offsets of the instructions, sorted; each must have an operand word after it.
std::vector<uint32_t> InstructionOffsets(const std::vector<CodeRef>& refs, const std::vector<uint32_t>& wordsAt,
                                         const CodeChunksDesc& desc)
{
    std::vector<uint32_t> at;
    for (const CodeRef& r : refs) {
        if (r.code >= desc.code.size() || size_t(r.word) + 1 >= desc.code[r.code].words.size())
            throw std::out_of_range("WriteCodeChunks: a reference has no operand word in its code entry");
        at.push_back(wordsAt[r.code] + r.word * 4);
    }
    std::sort(at.begin(), at.end());
    return at;
}

}  // namespace

void WriteCodeChunks(DataWriter& w, const CodeChunksDesc& desc, int32_t version)
{
    const bool modern = version >= 15;
    std::vector<uint32_t> wordsAt(desc.code.size());
    w.BeginChunk("CODE");
    w.Word(uint32_t(desc.code.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < desc.code.size(); ++i) w.Word(0);
    for (size_t i = 0; i < desc.code.size(); ++i) {
        const CodeEntryDesc& c = desc.code[i];
        const uint32_t entry = w.Here();
        w.PatchWord(table + uint32_t(i) * 4, entry);
        w.StringRef(c.name);
        w.Word(uint32_t(c.words.size() * 4));
        if (modern) {
            w.Word(uint32_t(c.localsCount) | uint32_t(c.argumentWord) << 16);
            // The bytecode follows the entry: 8 bytes on from the offset word.
            w.Word(8);
            w.Word(0);
        }
        wordsAt[i] = w.Here();
        for (uint32_t word : c.words) w.Word(word);
    }
    w.EndChunk();

    std::vector<uint8_t>& bytes = w.Raw();
    const uint32_t distanceMask = modern ? 0x0FFFFFFFu : 0x1FFFFFFFu;
    w.BeginChunk("VARI");
    if (modern) {
        w.Word(desc.globalCount);
        w.Word(desc.instanceCount);
        w.Word(desc.maxLocals);
    }
    for (const VariableDesc& v : desc.variables) {
        const std::vector<uint32_t> at = InstructionOffsets(v.refs, wordsAt, desc);
        for (size_t k = 0; k < at.size(); ++k) {
            const uint32_t distance = k + 1 < at.size() ? at[k + 1] - at[k] : 0;
            if (distance > (distanceMask >> 1)) throw std::out_of_range("WriteCodeChunks: references too far apart");
            const uint32_t operand = ReadWord(bytes, at[k] + 4);
            w.PatchWord(at[k] + 4, (operand & ~distanceMask) | distance);
        }
        w.StringRef(v.name);
        if (modern) {
            w.Int(v.instanceKind);
            w.Int(v.storedId);
        }
        w.Word(uint32_t(at.size()));
        w.Word(at.empty() ? 0 : at[0]);
    }
    w.EndChunk();

    w.BeginChunk("FUNC");
    if (modern) w.Word(uint32_t(desc.functions.size()));
    for (const FunctionDesc& f : desc.functions) {
        const std::vector<uint32_t> at = InstructionOffsets(f.refs, wordsAt, desc);
        for (size_t k = 0; k < at.size(); ++k) w.PatchWord(at[k] + 4, k + 1 < at.size() ? at[k + 1] - at[k] : 0);
        w.StringRef(f.name);
        w.Word(uint32_t(at.size()));
        // From version 15 on a reference names the operand word itself.
        w.Word(at.empty() ? 0 : at[0] + (modern ? 4 : 0));
    }
    if (modern) {
        // The code-locals table: {count; records {local count; code name; {slot; name}...}}.
        w.Word(uint32_t(desc.codeLocals.size()));
        for (const CodeLocalsDesc& c : desc.codeLocals) {
            w.Word(uint32_t(c.locals.size()));
            w.StringRef(c.codeName);
            for (const auto& [slot, name] : c.locals) {
                w.Word(slot);
                w.StringRef(name);
            }
        }
    } else if (!desc.codeLocals.empty()) {
        throw std::invalid_argument("WriteCodeChunks: code locals need version 15 or later");
    }
    w.EndChunk();
}

}  // namespace datawriter
