/*
 * Each Write function appends one chunk to the shared DataWriter, except WriteCodeChunks, which
 * appends three. The common pattern is to write a count and a table of zero offsets, then the
 * records, patching a table slot with the absolute place of its record when that record starts; a
 * slot left at 0 means no record. Names become pooled string references whose targets are only
 * filled in by DataWriter::Finish, so these calls must come before it. WriteTpag hands back the
 * offsets that other records need. Most argument errors are found after the chunk was opened, so a
 * writer that has thrown is left with a partial chunk.
 */
#include "tools/datawriter/ChunkWriters.h"

#include <algorithm>
#include <stdexcept>

#include "runner/Base/DataFormat.h"

using namespace DataFormat;

namespace datawriter {

namespace {

// The low word goes first, so 0x0000000100000002 is written as 2, then 1. Casting to unsigned
// before the shift keeps sign bits out of the high word.
void Int64(DataWriter& w, int64_t value)
{
    w.Word(uint32_t(uint64_t(value)));
    w.Word(uint32_t(uint64_t(value) >> 32));
}

}  // namespace

void WriteOptn(DataWriter& w, const OptionsDesc& o)
{
    w.BeginChunk(CHUNK_OPTN.text);
    const uint32_t body = w.Here();
    w.Word(0xFFFFFFFFu);
    w.Word(OPTIONS_NEW_LAYOUT_WORD);
    w.Word(uint32_t(o.flags));
    w.Word(uint32_t(o.flags >> 32));
    // Fills the rest of the fixed head word by word, leaving its last four bytes for the constant
    // count. The scale and colour places are byte offsets from the body start, so they must be
    // multiples of 4 beyond the four words already written, or their values would not appear.
    while (w.Here() - body < OPTIONS_NEW.headBytes - 4) {
        const size_t at = w.Here() - body;
        w.Word(at == OPTIONS_NEW.scale ? uint32_t(o.scale) : at == OPTIONS_NEW.windowColour ? o.windowColour : 0);
    }
    w.Word(0);  // the constant count
    w.EndChunk();
}

void WriteGen8(DataWriter& w, const GameHeaderDesc& h)
{
    const uint32_t version = h.bytecodeVersion;
    // Checked before the chunk is opened, so a refused version leaves the writer unchanged.
    if (version < OLDEST_VERSION || version > NEWEST_VERSION)
        throw std::invalid_argument("WriteGen8: bytecode version outside 7..17");
    w.BeginChunk(CHUNK_GEN8.text);
    const uint32_t body = w.Here();
    // Each field the version holds, written where the layout puts it.
    auto at = [&](const HeaderField& field) {
        // Answers whether this version has the field and checks that the next write lands on it: a
        // field with word 5 must start 20 bytes into the body. It writes nothing itself, so each
        // call has to stand directly before its value. The calls that ignore the answer are
        // followed by a write in every version.
        if (!Holds(version, field)) return false;
        if (w.Here() - body != field.word * 4) throw std::logic_error("WriteGen8: a header field misplaced");
        return true;
    };
    at(HEADER_FLAGS);
    w.Word(HeaderFlagsWord(h.debugFlag, h.bytecodeVersion));
    at(HEADER_FILE_NAME);
    w.StringRef(h.fileName, true);
    at(HEADER_CONFIG_NAME);
    w.StringRef(h.configName, true);
    at(HEADER_LAST_INSTANCE_ID);
    w.Word(h.lastInstanceId);
    at(HEADER_LAST_TILE_ID);
    w.Word(h.lastTileId);
    at(HEADER_GAME_ID);
    w.Word(h.gameId);
    at(HEADER_IDENTIFIER);
    // Takes a version-dependent number of bytes from the 16-byte array; later field places depend
    // on that length.
    w.Bytes(h.identifier, IdentifierBytes(version));
    // The project name decides for the whole group below: versions without it skip the numbers,
    // the window size and the reserved words together.
    if (at(HEADER_PROJECT_NAME)) {
        w.StringRef(h.projectName, true);
        // Only the first element names std::pair; the element type is deduced from it, which lets
        // the others be plain brace lists. Their order is the file order.
        for (const auto& [field, value] : {std::pair{HEADER_MAJOR, h.major}, {HEADER_MINOR, h.minor},
                                           {HEADER_RELEASE, h.release}, {HEADER_BUILD, h.build},
                                           {HEADER_WINDOW_WIDTH, h.windowWidth},
                                           {HEADER_WINDOW_HEIGHT, h.windowHeight}, {HEADER_INFO_FLAGS, h.infoFlags}}) {
            at(field);
            w.Word(value);
        }
        at(HEADER_KEPT);
        for (uint32_t i = 0; i < HEADER_KEPT.words; ++i) w.Word(0);
        at(HEADER_UNUSED_64);
        Int64(w, 0);
    }
    if (at(HEADER_DISPLAY_NAME)) w.StringRef(h.displayName, true);
    if (at(HEADER_KEPT_64)) Int64(w, 0);
    if (at(HEADER_OPTION_MASK)) Int64(w, h.optionMask);
    if (at(HEADER_STEAM_APP_ID)) w.Word(h.steamAppId);
    if (at(HEADER_KEPT_WORD)) w.Word(0);
    // The optional fields above vary by version, so this confirms that together they end exactly
    // where the room count is expected.
    if (w.Here() - body != RoomOrderWord(version) * 4) throw std::logic_error("WriteGen8: room order misplaced");
    w.Word(uint32_t(h.roomOrder.size()));
    for (int32_t room : h.roomOrder) w.Int(room);
    if (version >= GAME_SPEED_SINCE) {
        for (size_t i = 0; i < GAME_SPEED_SKIPPED_BYTES / 4; ++i) w.Word(0);
        w.Float(h.gameSpeed);
    }
    w.EndChunk();
}

void WriteObjt(DataWriter& w, const std::vector<ObjectDesc>& objects, int32_t version, ObjtLayout* layout)
{
    // Clears results of an earlier call, since the loop below only appends.
    if (layout) *layout = ObjtLayout{};
    w.BeginChunk(CHUNK_OBJT.text);
    w.Word(uint32_t(objects.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < objects.size(); ++i) w.Word(0);
    for (size_t i = 0; i < objects.size(); ++i) {
        const ObjectDesc& o = objects[i];
        // An absent object keeps its 0 slot and adds nothing to the layout. For present, absent,
        // present the table has three slots but layout->records has two, so layout positions count
        // present objects, not object indices.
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
        // Older versions drop the physics values without an error.
        if (version >= int32_t(OBJECT_PHYSICS_SINCE)) {
            w.Word(o.physicsEnabled);
            w.Word(o.physicsSensor);
            w.Int(o.physicsShape);
            w.Float(o.density);
            w.Float(o.restitution);
            w.Int(o.collisionGroup);
            w.Float(o.linearDamping);
            w.Float(o.angularDamping);
            // The count is in pairs, so 8 floats give 4. It comes before the extra fields, while
            // the coordinates themselves follow them.
            w.Word(uint32_t(o.points.size() / 2));
            if (version >= int32_t(OBJECT_PHYSICS_EXTRA_SINCE)) {
                w.Float(o.friction);
                w.Word(o.physicsAwake);
                w.Word(o.physicsKinematic);
            }
            for (float f : o.points) w.Float(f);
        }
        // Event types 0 up to the highest in use, each a list of event records.
        int32_t types = 0;
        // The table is indexed by event type, so it must reach the highest one used: events of
        // types 0 and 3 give four lists, those of types 1 and 2 being empty. An object without
        // events gets a count of 0.
        for (const EventDesc& e : o.events) {
            if (e.type < 0) throw std::invalid_argument("WriteObjt: negative event type");
            types = std::max(types, e.type + 1);
        }
        const uint32_t eventTable = w.Here();
        if (layout) layout->eventTables.push_back(eventTable);
        w.Word(uint32_t(types));
        for (int32_t t = 0; t < types; ++t) w.Word(0);
        for (int32_t t = 0; t < types; ++t) {
            // Events of one type keep their order from o.events.
            std::vector<const EventDesc*> list;
            for (const EventDesc& e : o.events)
                if (e.type == t) list.push_back(&e);
            // Patched for empty lists too, so each type slot leads to a list, if only to a count
            // of 0. The extra 4 steps over the count word that heads the table.
            w.PatchWord(eventTable + 4 + uint32_t(t) * 4, w.Here());
            const uint32_t listAt = w.Here();
            w.Word(uint32_t(list.size()));
            for (size_t k = 0; k < list.size(); ++k) w.Word(0);
            for (size_t k = 0; k < list.size(); ++k) {
                w.PatchWord(listAt + 4 + uint32_t(k) * 4, w.Here());
                WriteEventRecord(w, list[k]->number, list[k]->codeIndex);
            }
        }
    }
    w.EndChunk();
}

// Callers patch their table with Here() just before calling, which equals the returned offset
// because nothing is written before the number.
uint32_t WriteEventRecord(DataWriter& w, int32_t number, int32_t codeIndex)
{
    const uint32_t event = w.Here();
    w.Int(number);
    // One action, right after the event record.
    w.Word(1);
    // Number, count and this offset take 12 bytes, so the action begins at event + 12 and the
    // value has to come out as that place.
    w.Word(event + uint32_t(EVENT_FIRST_ACTION) + 4);
    // Zeroes every action field before the code index, which must land exactly ACTION_CODE_INDEX
    // bytes into the action.
    for (size_t a = 0; a < ACTION_CODE_INDEX / 4; ++a) w.Word(0);
    w.Int(codeIndex);
    return event;
}

void WriteTmln(DataWriter& w, const std::vector<TimeLineDesc>& timeLines)
{
    w.BeginChunk(CHUNK_TMLN.text);
    // Here the table variable is the place of the count word, not of the first slot, hence the + 4
    // when patching.
    const uint32_t table = w.Word(uint32_t(timeLines.size()));
    for (size_t i = 0; i < timeLines.size(); ++i) w.Word(0);
    for (size_t i = 0; i < timeLines.size(); ++i) {
        const TimeLineDesc& t = timeLines[i];
        if (!t.present) continue;
        const uint32_t record = w.Here();
        w.PatchWord(table + 4 + uint32_t(i) * 4, record);
        w.StringRef(t.name, true);
        w.Word(uint32_t(t.moments.size()));
        if (w.Here() - record != TIME_LINE_MOMENTS) throw std::logic_error("WriteTmln: moments misplaced");
        static_assert(MOMENT_STEP == 0 && MOMENT_BYTES == 8);
        for (const MomentDesc& m : t.moments) {
            w.Int(m.step);
            w.Word(0);
        }
        // Event records need a second pass because the 8-byte moments must stay contiguous for
        // indexing. The event word of moment 1 is at record + 8 + 8 + MOMENT_EVENT. A negative
        // code index leaves that word 0.
        for (size_t m = 0; m < t.moments.size(); ++m) {
            if (t.moments[m].codeIndex < 0) continue;
            w.PatchWord(record + uint32_t(TIME_LINE_MOMENTS + m * MOMENT_BYTES + MOMENT_EVENT), w.Here());
            WriteEventRecord(w, 0, t.moments[m].codeIndex);
        }
    }
    w.EndChunk();
}

void WriteScpt(DataWriter& w, const std::vector<ScriptDesc>& scripts)
{
    w.BeginChunk(CHUNK_SCPT.text);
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
    w.BeginChunk(CHUNK_TPAG.text);
    w.Word(uint32_t(entries.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < entries.size(); ++i) w.Word(0);
    std::vector<uint32_t> at;
    // Entries are 22 bytes, so alignment adds two: one at 100 ends at 122 and the next starts at
    // 124. The returned vector matches the entries index by index.
    for (size_t i = 0; i < entries.size(); ++i) {
        const TexturePageEntryDesc& e = entries[i];
        // Each entry starts on a word.
        w.Align4();
        at.push_back(w.Here());
        w.PatchWord(table + uint32_t(i) * 4, w.Here());
        const int16_t fields[11] = {e.x,        e.y,          e.width,     e.height,     e.xOffset, e.yOffset,
                                    e.cropWidth, e.cropHeight, e.fullWidth, e.fullHeight, e.page};
        static_assert(sizeof fields == TEXTURE_ENTRY_BYTES && TEXTURE_ENTRY_PAGE == 10 * sizeof(int16_t));
        for (int16_t f : fields) {
            // Low byte first whatever the host order; going through uint16_t makes -2 the bytes FE
            // FF.
            const uint8_t b[2] = {uint8_t(uint16_t(f)), uint8_t(uint16_t(f) >> 8)};
            w.Bytes(b, 2);
        }
    }
    w.EndChunk();
    return at;
}

void WriteTxtr(DataWriter& w, const std::vector<TexturePageDesc>& pages, bool newFormat)
{
    w.BeginChunk(CHUNK_TXTR.text);
    w.Word(uint32_t(pages.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < pages.size(); ++i) w.Word(0);
    // Remembers where each record's image offset stands, since images are placed only after all
    // the records.
    std::vector<uint32_t> dataWord(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        w.PatchWord(table + uint32_t(i) * 4, w.Here());
        w.Word(pages[i].flags);
        // The extra word changes the record length, so a nonzero mip count is refused rather than
        // lost in the older format.
        if (newFormat) w.Word(pages[i].mipLevels);
        else if (pages[i].mipLevels) throw std::invalid_argument("WriteTxtr: mip levels need a new-format game");
        dataWord[i] = w.Word(0);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        // Images start on a multiple of 4 from the start of the file. An empty image still gets an
        // offset, the place where the next data begins.
        w.Align4();
        w.PatchWord(dataWord[i], w.Here());
        w.Bytes(pages[i].image.data(), pages[i].image.size());
    }
    w.EndChunk();
}

}  // namespace datawriter

namespace datawriter {

namespace {

// Callers must ensure that four bytes exist at the offset; there is no check.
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
        // An entry of 3 words accepts references to words 0 and 1 but not 2, which has no operand
        // after it. Widening before the + 1 keeps the largest index from wrapping to 0.
        if (r.code >= desc.code.size() || size_t(r.word) + 1 >= desc.code[r.code].words.size())
            throw std::out_of_range("WriteCodeChunks: a reference has no operand word in its code entry");
        at.push_back(wordsAt[r.code] + r.word * 4);
    }
    // The chains store unsigned distances to the next reference, which would wrap if the places
    // did not ascend.
    std::sort(at.begin(), at.end());
    return at;
}

}  // namespace

// The three chunks are written in one call because VARI and FUNC rewrite operand words inside the
// finished CODE chunk, using the places gathered in wordsAt.
void WriteCodeChunks(DataWriter& w, const CodeChunksDesc& desc, int32_t version)
{
    const bool modern = NewCodeLayout(version);
    std::vector<uint32_t> wordsAt(desc.code.size());
    w.BeginChunk(CHUNK_CODE.text);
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
            // Locals fill the low half and the argument word the high half: 3 and 2 give
            // 0x00020003.
            w.Word(uint32_t(c.localsCount) | uint32_t(c.argumentWord) << 16);
            // The bytecode follows the entry.
            w.Word(uint32_t(CodeEntryBytes(version) - CODE_BYTECODE_OFFSET));
            w.Word(0);
        }
        // Taken after the entry header, whose length differs between layouts; every reference is
        // resolved from this place.
        wordsAt[i] = w.Here();
        for (uint32_t word : c.words) w.Word(word);
    }
    w.EndChunk();

    // A reference to the vector itself, so it stays usable while the chunks below make the buffer
    // grow.
    std::vector<uint8_t>& bytes = w.Raw();
    // Low bits that hold the distance; a width of 24 would give 0x00FFFFFF. The width must be
    // below 32 for the shift to be defined.
    const uint32_t distanceMask = (1u << VariableDistanceBits(version)) - 1;
    w.BeginChunk(CHUNK_VARI.text);
    if (modern) {
        w.Word(desc.globalCount);
        w.Word(desc.instanceCount);
        w.Word(desc.maxLocals);
    }
    for (const VariableDesc& v : desc.variables) {
        const std::vector<uint32_t> at = InstructionOffsets(v.refs, wordsAt, desc);
        for (size_t k = 0; k < at.size(); ++k) {
            const uint32_t distance = k + 1 < at.size() ? at[k + 1] - at[k] : 0;
            // Only half the field's range is accepted, keeping its top bit clear: at a width of 24
            // the limit is 0x7FFFFF bytes.
            if (distance > (distanceMask >> 1)) throw std::out_of_range("WriteCodeChunks: references too far apart");
            const uint32_t operand = ReadWord(bytes, at[k] + OPERAND_OFFSET);
            // The bits above the mask belong to the instruction and are kept: operand 0xA0000000
            // with distance 12 becomes 0xA000000C.
            w.PatchWord(at[k] + OPERAND_OFFSET, (operand & ~distanceMask) | distance);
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

    w.BeginChunk(CHUNK_FUNC.text);
    if (modern) w.Word(uint32_t(desc.functions.size()));
    for (const FunctionDesc& f : desc.functions) {
        const std::vector<uint32_t> at = InstructionOffsets(f.refs, wordsAt, desc);
        // Function operands are replaced whole, with no bits kept. Calls at 100, 120 and 160 hold
        // 20, 40 and 0.
        for (size_t k = 0; k < at.size(); ++k)
            w.PatchWord(at[k] + OPERAND_OFFSET, k + 1 < at.size() ? at[k + 1] - at[k] : 0);
        w.StringRef(f.name);
        w.Word(uint32_t(at.size()));
        // Depending on the version the chain's start is given as the instruction or a place nearer
        // its operand; 0 means no calls.
        w.Word(at.empty() ? 0 : at[0] + uint32_t(OPERAND_OFFSET - FunctionReferenceToOperand(version)));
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
