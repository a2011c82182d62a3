/*
 * Runs the buffer_ built-ins by name and checks their results, error texts and effects on buffers
 * and files. Buffers are addressed by slot index, so many tests depend on which slot the next
 * creation takes. Asynchronous saves and loads are started first, then completed with
 * FinishRequests; the fixture's hook records each delivered event in a queue that TakeEvent
 * empties. Errors are examined in two ways: Error returns the text raised, while a SuppressErrors
 * scope lets the call return so that its fallback answer can be seen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "runner/Code/RefArray.h"
#include "runner/Support/Whitelist.h"
#include "runner/Platform/Mutex.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Networking/Async_Requests.h"
#include "tests/Buffer/BufferTestUtil.h"

namespace {

// Adds event recording to the shared buffer fixture. The hook goes in after the base set-up and is
// taken out before the base tear-down, so no event is recorded outside a test's own span.
class BufferBuiltins : public BufferBuiltinFixture {
protected:
    int32_t Create(int32_t size, int32_t kind, int32_t alignment = 1)
    {
        return static_cast<int32_t>(Real("buffer_create", {NumValue(size), NumValue(kind), NumValue(alignment)}));
    }

    void SetUp() override
    {
        BufferBuiltinFixture::SetUp();
        // The queue is static and keeps events that an earlier test did not take.
        Events().clear();
        Async_SetDeliveryHook(Record);
    }
    void TearDown() override
    {
        Async_SetDeliveryHook(nullptr);
        BufferBuiltinFixture::TearDown();
    }

    // An asynchronous event the pump delivered: its number, and the map's "id", "status" and
    // "error" as they were during the event (the pump destroys the map afterwards).
    struct Event {
        int32_t number = -1;
        double id = -1, status = -1, error = -1;
    };
    // Static because Record is passed as a plain function and has no fixture object to store
    // events in.
    static std::deque<Event>& Events()
    {
        static std::deque<Event> events;
        return events;
    }
    static void Record(int32_t number)
    {
        Event e;
        e.number = number;
        // During the event async_load holds the index of the map that describes it.
        CDS_Map* m = g_DsMaps.Get(async_load);
        EXPECT_NE(m, nullptr);
        if (m) {
            auto read = [&](const char* key) {
                Value k(key);
                CDS_MapEntry* entry = m->Find(&k.v);
                // A missing entry gives -99, which differs from the -1 of an event that was not
                // recorded.
                return entry ? NumberOf(entry->value) : -99.0;
            };
            e.id = read("id");
            e.status = read("status");
            e.error = read("error");
            // The map must hold these three entries and nothing else.
            EXPECT_EQ(m->Size(), 3);
        }
        Events().push_back(e);
    }
    // The oldest delivered event not taken yet; number -1 when there is none.
    static Event TakeEvent()
    {
        if (Events().empty()) return Event{};
        const Event e = Events().front();
        Events().pop_front();
        return e;
    }

    // Takes the used bytes, not the full size, so unused space at the end of a buffer does not
    // show up.
    static std::string Contents(int32_t index)
    {
        IBuffer* b = Buffer_Get(index);
        return b ? std::string(reinterpret_cast<char*>(b->Data()), static_cast<size_t>(b->UsedSize())) : "<none>";
    }
};

TEST_F(BufferBuiltins, RegistersTheFortyOneNamesInOrder)
{
    // Each row holds a name and its argument count. The order is part of the check, since entries
    // are compared by position.
    const std::pair<const char*, int32_t> names[] = {
        {"buffer_create", 3},
        {"buffer_delete", 1},
        {"buffer_write", 3},
        {"buffer_read", 2},
        {"buffer_poke", 4},
        {"buffer_peek", 3},
        {"buffer_seek", 3},
        {"buffer_save", 2},
        {"buffer_save_ext", 4},
        {"buffer_load", 1},
        {"buffer_load_ext", 3},
        {"buffer_load_partial", 5},
        {"buffer_save_async", 4},
        {"buffer_load_async", 4},
        {"buffer_async_group_begin", 1},
        {"buffer_async_group_end", 0},
        {"buffer_async_group_option", 2},
        {"buffer_copy", 5},
        {"buffer_exists", 1},
        {"buffer_get_type", 1},
        {"buffer_get_alignment", 1},
        {"buffer_fill", 5},
        {"buffer_get_size", 1},
        {"buffer_tell", 1},
        {"buffer_resize", 2},
        {"buffer_md5", 3},
        {"buffer_sha1", 3},
        {"buffer_crc32", 3},
        {"buffer_base64_encode", 3},
        {"buffer_base64_decode", 1},
        {"buffer_base64_decode_ext", 3},
        {"buffer_sizeof", 1},
        {"buffer_get_address", 1},
        {"buffer_get_surface", 3},
        {"buffer_set_surface", 3},
        {"buffer_set_used_size", 2},
        {"buffer_create_from_vertex_buffer", 3},
        {"buffer_create_from_vertex_buffer_ext", 5},
        {"buffer_copy_from_vertex_buffer", 5},
        {"buffer_compress", 3},
        {"buffer_decompress", 1},
    };
    // Emptying the table first makes the count below cover the buffer functions alone.
    Function_Clear();
    InitBufferFunctions();
    ASSERT_EQ(Function_Count(), 41);
    for (int32_t i = 0; i < 41; ++i) {
        EXPECT_STREQ(Function_Entries()[i].Name(), names[i].first) << i;
        EXPECT_EQ(Function_Entries()[i].argc, names[i].second) << names[i].first;
    }
    ASSERT_NE(g_pBufferAllocMutex, nullptr);
    ASSERT_NE(g_pBufferMutex, nullptr);
    EXPECT_STREQ(g_pBufferAllocMutex->Label(), "Buffer_Alloc");
    EXPECT_STREQ(g_pBufferMutex->Label(), "g_pBufferMutex");

    // The vertex-buffer rows reach the vertex buffers, which report a missing one.
    const std::pair<const char*, const char*> vertexRows[] = {
        {"buffer_create_from_vertex_buffer", "Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer_ext", "Specified vertex buffer doesn't exist."},
        {"buffer_copy_from_vertex_buffer", "Illegal Vertex Buffer Index"}};
    // Five zeros suit the longest of these argument lists. The raised text begins with the
    // function's own name.
    for (const auto& [name, message] : vertexRows)
        EXPECT_EQ(Error(name, {NumValue(0), NumValue(0), NumValue(0), NumValue(0), NumValue(0)}), std::string(name) + ": " + message);
}

TEST_F(BufferBuiltins, CreateChecksItsArguments)
{
    struct Case {
        double size, kind, alignment;
        const char* error;
    };
    const Case cases[] = {
        {-1, 0, 1, "buffer_create: Illegal size -1"},
        {8, 0, 0, "buffer_create: Illegal alignment size 0"},
        {8, 0, 1025, "buffer_create: Illegal alignment size 1025"},
        {8, 5, 1, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                  "buffer_vbuffer"},
    };
    // Each row breaks one argument: the size may not be negative, the alignment must lie in 1 to
    // 1024, and kind 5 is unknown.
    for (const Case& c : cases) EXPECT_EQ(Error("buffer_create", {NumValue(c.size), NumValue(c.kind), NumValue(c.alignment)}), c.error);
    {
        SuppressErrors quiet;
        // Where the error does not unwind, creation answers -1.
        EXPECT_EQ(Real("buffer_create", {NumValue(-1), NumValue(0), NumValue(1)}), -1);
    }
    // No failed call took a slot.
    EXPECT_EQ(Create(8, BUFFER_FIXED, 1024), 0);
    // The alignment of 1024 is accepted, yet this fixed buffer of 8 bytes reports 1.
    EXPECT_EQ(Real("buffer_get_alignment", {NumValue(0)}), 1);
}

TEST_F(BufferBuiltins, AMissingBufferRaisesTheIllegalIndexError)
{
    // Takes slot 0, so index 7 is missing from a table that is not empty.
    Create(4, BUFFER_FIXED);
    struct Case {
        const char* name;
        int argc;
    };
    const Case cases[] = {
        {"buffer_write", 3},        {"buffer_read", 2},           {"buffer_poke", 4},         {"buffer_peek", 3},
        {"buffer_seek", 3},         {"buffer_tell", 1},           {"buffer_save", 2},         {"buffer_save_ext", 4},
        {"buffer_load_ext", 3},     {"buffer_load_partial", 5},   {"buffer_save_async", 4},   {"buffer_load_async", 4},
        {"buffer_fill", 5},         {"buffer_get_size", 1},       {"buffer_resize", 2},       {"buffer_md5", 3},
        {"buffer_sha1", 3},         {"buffer_crc32", 3},          {"buffer_base64_encode", 3}, {"buffer_base64_decode_ext", 3},
        {"buffer_get_address", 1},  {"buffer_set_used_size", 2},
    };
    for (const Case& c : cases) {
        // The arguments are filled with 1, then the first becomes the missing index and the second
        // a file name for the functions that want one. The index error must come before any
        // complaint about the other arguments.
        std::vector<Value> args(static_cast<size_t>(c.argc), NumValue(1));
        args[0] = NumValue(7);
        if (c.argc > 1) args[1] = Value("x.bin");
        EXPECT_EQ(Error(c.name, args), "Illegal Buffer Index 7") << c.name;
    }
    // Without unwinding, these functions answer -1.
    SuppressErrors quiet;
    for (const char* name : {"buffer_tell", "buffer_get_size"}) EXPECT_EQ(Real(name, {NumValue(7)}), -1) << name;
    EXPECT_EQ(Real("buffer_seek", {NumValue(7), NumValue(0), NumValue(0)}), -1);
}

TEST_F(BufferBuiltins, CopyAndCompressNameTheirOwnMissingBuffers)
{
    const int32_t a = Create(4, BUFFER_FIXED);
    const int32_t b = Create(4, BUFFER_FIXED);
    // The copy has separate messages for its source and its destination, and refuses a buffer
    // copied onto itself.
    EXPECT_EQ(Error("buffer_copy", {NumValue(9), NumValue(0), NumValue(4), NumValue(b), NumValue(0)}), "Illegal Source Buffer Index 9");
    EXPECT_EQ(Error("buffer_copy", {NumValue(a), NumValue(0), NumValue(4), NumValue(9), NumValue(0)}), "Illegal Destination Buffer Index 9");
    EXPECT_EQ(Error("buffer_copy", {NumValue(a), NumValue(0), NumValue(4), NumValue(a), NumValue(0)}),
              "Source and Destination buffers can't be the same");
    EXPECT_EQ(Error("buffer_compress", {NumValue(9), NumValue(0), NumValue(-1)}), "Error in buffer_compress(): Illegal Buffer Index");
    EXPECT_EQ(Error("buffer_decompress", {NumValue(9)}), "Error in buffer_decompress(): Illegal Buffer Index");

    // The value 0x0201 is stored low byte first, so offsets 1 and 2 of a hold 01 02. Copying those
    // two bytes to offset 2 of b gives 00000102.
    Real("buffer_poke", {NumValue(a), NumValue(1), NumValue(BUFFER_U16), NumValue(0x0201)});
    EXPECT_EQ(Real("buffer_copy", {NumValue(a), NumValue(1), NumValue(2), NumValue(b), NumValue(2)}), 0);
    EXPECT_EQ(Hex(BytesOf(*Buffer_Get(b))), "00000102");
}

TEST_F(BufferBuiltins, QueriesNeverRaise)
{
    // The two buffers differ in kind and alignment, so the answers below show which slot was
    // really consulted.
    ASSERT_EQ(Create(4, BUFFER_WRAP, 8), 0);
    ASSERT_EQ(Create(4, BUFFER_GROW, 2), 1);
    struct Case {
        const char* what;
        Value value;
        int32_t slot;  // -1: names none
    };
    // Fractions are cut off, so 1.7 names slot 1, and text holding a number works like the number.
    // Other text, undefined and arrays name no buffer; the answer is then false or -1, not an
    // error.
    const Case cases[] = {
        {"number", NumValue(0), 0},
        {"fraction", NumValue(1.7), 1},
        {"string", Value("0"), 0},
        {"int32", Value(RValue_Int32(1)), 1},
        {"int64", Value(RValue_Int64(0)), 0},
        {"bool", Value(RValue_Bool(true)), 1},
        {"missing", NumValue(5), -1},
        {"negative", NumValue(-1), -1},
        {"text", Value("zero"), -1},
        {"undefined", Value(), -1},
        {"array", MakeArray({RValue_Real(0)}), -1},
    };
    const int32_t kinds[] = {BUFFER_WRAP, BUFFER_GROW};
    const int32_t alignments[] = {8, 2};
    for (const Case& c : cases) {
        Value exists = Call("buffer_exists", {c.value});
        EXPECT_EQ(RValue_GetKind(&exists.v), static_cast<uint32_t>(KIND_BOOL));
        EXPECT_EQ(exists.v.val != 0, c.slot >= 0) << c.what;
        EXPECT_EQ(Real("buffer_get_type", {c.value}), c.slot >= 0 ? kinds[c.slot] : -1) << c.what;
        EXPECT_EQ(Real("buffer_get_alignment", {c.value}), c.slot >= 0 ? alignments[c.slot] : -1) << c.what;
    }
    EXPECT_EQ(Real("buffer_sizeof", {NumValue(BUFFER_F64)}), 8);
    // A string has no fixed length, so its size is given as 0.
    EXPECT_EQ(Real("buffer_sizeof", {NumValue(BUFFER_STRING)}), 0);
}

TEST_F(BufferBuiltins, DeleteFreesTheSlotForReuse)
{
    const int32_t a = Create(4, BUFFER_FIXED);
    const int32_t b = Create(4, BUFFER_FIXED);
    Call("buffer_delete", {NumValue(a)});
    EXPECT_EQ(Real("buffer_exists", {NumValue(a)}), 0);
    Call("buffer_delete", {NumValue(a)});  // a missing buffer: nothing happens
    Call("buffer_delete", {NumValue(99)});
    // The freed slot is handed out again, so an index kept after deletion may come to mean a
    // different buffer.
    EXPECT_EQ(Create(8, BUFFER_GROW), a);
    EXPECT_EQ(Real("buffer_exists", {NumValue(b)}), 1);
}

TEST_F(BufferBuiltins, WriteReadAndTheReadPastTheEndError)
{
    const int32_t b = Create(3, BUFFER_FIXED);
    EXPECT_EQ(Real("buffer_write", {NumValue(b), NumValue(BUFFER_U16), NumValue(0x0102)}), 0);
    // One byte is left of three, too few for a 16-bit value: the answer is -2 and the position
    // stays at 2. An unknown type gives -1 instead.
    EXPECT_EQ(Real("buffer_write", {NumValue(b), NumValue(BUFFER_U16), NumValue(1)}), -2);
    EXPECT_EQ(Real("buffer_write", {NumValue(b), NumValue(99), NumValue(1)}), -1);
    EXPECT_EQ(Real("buffer_tell", {NumValue(b)}), 2);
    EXPECT_EQ(Real("buffer_seek", {NumValue(b), NumValue(0), NumValue(0)}), 0);
    EXPECT_EQ(Real("buffer_read", {NumValue(b), NumValue(BUFFER_U16)}), 0x0102);
    // The first read left the position at 2, with a single byte remaining.
    EXPECT_EQ(Error("buffer_read", {NumValue(b), NumValue(BUFFER_U16)}), "Attempting to read from outside the buffer, returning 0");
    {
        SuppressErrors quiet;
        Real("buffer_seek", {NumValue(b), NumValue(0), NumValue(2)});
        EXPECT_EQ(Real("buffer_read", {NumValue(b), NumValue(BUFFER_U16)}), 0);
    }
    // A fast buffer at its end answers 0 without an error.
    const int32_t fast = Create(1, BUFFER_FAST);
    // Offset 1 is the end of this buffer of one byte.
    Real("buffer_seek", {NumValue(fast), NumValue(0), NumValue(1)});
    EXPECT_EQ(Error("buffer_read", {NumValue(fast), NumValue(BUFFER_U8)}), "");
    EXPECT_EQ(Real("buffer_read", {NumValue(fast), NumValue(BUFFER_U8)}), 0);
    // A peek that reads nothing answers undefined.
    Value peek = Call("buffer_peek", {NumValue(b), NumValue(2), NumValue(BUFFER_U16)});
    EXPECT_EQ(RValue_GetKind(&peek.v), static_cast<uint32_t>(KIND_UNDEFINED));
    // The byte at offset 1 is the high half of 0x0102, stored after the low one.
    EXPECT_EQ(Real("buffer_peek", {NumValue(b), NumValue(1), NumValue(BUFFER_U8)}), 1);
}

TEST_F(BufferBuiltins, SetUsedSizeRaisesButNeverLowers)
{
    const int32_t b = Create(8, BUFFER_FIXED);
    Real("buffer_write", {NumValue(b), NumValue(BUFFER_U32), NumValue(1)});
    struct Case {
        double size;
        int32_t used;
    };
    // The rows build on each other. The 32-bit write left 4 bytes used, so 2 changes nothing, 6
    // raises it, 3 changes nothing again, and 100 is cut to the size of 8.
    for (const Case& c : {Case{2, 4}, Case{6, 6}, Case{3, 6}, Case{100, 8}}) {
        Call("buffer_set_used_size", {NumValue(b), NumValue(c.size)});
        EXPECT_EQ(Buffer_Get(b)->UsedSize(), c.used) << c.size;
    }
    EXPECT_EQ(Error("buffer_set_used_size", {NumValue(b), NumValue(-1)}), "Illegal size passed to buffer_set_used_size -1");
}

TEST_F(BufferBuiltins, FillResizeAndAddress)
{
    const int32_t b = Create(10, BUFFER_FIXED);
    // A count of -1 fills to the end, but only with whole values: 10 bytes take two of 4 bytes,
    // and the last two stay zero.
    Call("buffer_fill", {NumValue(b), NumValue(0), NumValue(BUFFER_U32), NumValue(0x01010101), NumValue(-1)});
    EXPECT_EQ(Hex(BytesOf(*Buffer_Get(b))), "01010101010101010000");
    Call("buffer_resize", {NumValue(b), NumValue(4)});
    EXPECT_EQ(Real("buffer_get_size", {NumValue(b)}), 4);
    Value address = Call("buffer_get_address", {NumValue(b)});
    EXPECT_EQ(RValue_GetKind(&address.v), static_cast<uint32_t>(KIND_PTR));
    // Compared after the resize, so the address must be that of the buffer's present memory.
    EXPECT_EQ(address.v.ptr, Buffer_Get(b)->Data());
}

TEST_F(BufferBuiltins, DigestsAndBase64)
{
    const int32_t b = Create(0, BUFFER_GROW);
    // Text is written without a terminator, so three bytes are used although the buffer has grown
    // to four.
    Call("buffer_write", {NumValue(b), NumValue(BUFFER_TEXT), Value("abc")});
    EXPECT_EQ(Str("buffer_md5", {NumValue(b), NumValue(0), NumValue(3)}), "900150983cd24fb0d6963f7d28e17f72");
    // A negative count means the whole size: the grow buffer holds a fourth, zero byte.
    EXPECT_EQ(Str("buffer_md5", {NumValue(b), NumValue(0), NumValue(-1)}), "147a664a2ca9410911e61986d3f0d52a");
    EXPECT_EQ(Str("buffer_sha1", {NumValue(b), NumValue(0), NumValue(3)}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The usual CRC-32 of "abc" is 0x352441C2. The number here is 0xCADBBE3D, the same with all
    // bits inverted, so the customary final inversion is not part of the result.
    EXPECT_EQ(Real("buffer_crc32", {NumValue(b), NumValue(0), NumValue(3)}), 3403398717.0);
    // Here a negative count stops at the used bytes, unlike the digest above: "YWJj" is "abc"
    // without the fourth byte.
    EXPECT_EQ(Str("buffer_base64_encode", {NumValue(b), NumValue(0), NumValue(-1)}), "YWJj");

    const int32_t decoded = static_cast<int32_t>(Real("buffer_base64_decode", {Value("aGk=")}));
    ASSERT_GE(decoded, 0);
    EXPECT_EQ(Contents(decoded), "hi");
    EXPECT_EQ(Real("buffer_get_type", {NumValue(decoded)}), BUFFER_GROW);
    // Counted around a decode that yields nothing, to show that no buffer is left behind by it.
    const int32_t live = Buffer_CountLive(nullptr);
    EXPECT_EQ(Real("buffer_base64_decode", {Value("")}), -1);
    EXPECT_EQ(Buffer_CountLive(nullptr), live);
    // "eHl6" decodes to "xyz", which is written from offset 1 and so replaces "bc" and extends the
    // contents.
    Call("buffer_base64_decode_ext", {NumValue(b), Value("eHl6"), NumValue(1)});
    EXPECT_EQ(Contents(b), "axyz");
}

TEST_F(BufferBuiltins, CompressedBuffersKeepTheSourcesKindAndAlignment)
{
    const int32_t b = Create(64, BUFFER_WRAP, 4);
    // Filling marks all 64 bytes as used, which gives the compression something to work on.
    Call("buffer_fill", {NumValue(b), NumValue(0), NumValue(BUFFER_U32), NumValue(0x61626364), NumValue(-1)});
    const int32_t packed = static_cast<int32_t>(Real("buffer_compress", {NumValue(b), NumValue(0), NumValue(-1)}));
    ASSERT_GE(packed, 0);
    EXPECT_EQ(Real("buffer_get_type", {NumValue(packed)}), BUFFER_WRAP);
    EXPECT_EQ(Real("buffer_get_alignment", {NumValue(packed)}), 4);
    const int32_t unpacked = static_cast<int32_t>(Real("buffer_decompress", {NumValue(packed)}));
    ASSERT_GE(unpacked, 0);
    EXPECT_EQ(Contents(unpacked), std::string(Contents(b)));
    EXPECT_EQ(Real("buffer_get_size", {NumValue(unpacked)}), 64);

    const int32_t empty = Create(8, BUFFER_FIXED);
    // Nothing has been written to this buffer, so there is nothing to compress despite its size of
    // 8.
    EXPECT_EQ(Real("buffer_compress", {NumValue(empty), NumValue(0), NumValue(-1)}), -1);
    // The plain contents of b are not compressed data; inflate reports -3, zlib's code for bad
    // data, and no buffer is made.
    EXPECT_EQ(Real("buffer_decompress", {NumValue(b)}), -1);
    EXPECT_NE(log.text.find("inflate failed with error:-3"), std::string::npos);
}

TEST_F(BufferBuiltins, SaveAndLoad)
{
    const int32_t b = Create(0, BUFFER_GROW);
    Call("buffer_write", {NumValue(b), NumValue(BUFFER_TEXT), Value("hello")});
    Call("buffer_save", {NumValue(b), Value("a.txt")});
    // Offset 1 and count 3 pick "ell" out of "hello".
    Call("buffer_save_ext", {NumValue(b), Value("b.txt"), NumValue(1), NumValue(3)});
    EXPECT_EQ(Read(save + "/a.txt"), "hello");
    EXPECT_EQ(Read(save + "/b.txt"), "ell");

    const int32_t loaded = static_cast<int32_t>(Real("buffer_load", {Value("a.txt")}));
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Contents(loaded), "hello");
    EXPECT_EQ(Real("buffer_get_type", {NumValue(loaded)}), BUFFER_GROW);

    // Loading at offset 3 keeps "hel" and puts "ell" after it.
    Call("buffer_load_ext", {NumValue(b), Value("b.txt"), NumValue(3)});
    EXPECT_EQ(Contents(b), "helell");
    // One byte is taken from offset 4 of the file, the "o", and placed at the buffer's start.
    Call("buffer_load_partial", {NumValue(b), Value("a.txt"), NumValue(4), NumValue(1), NumValue(0)});
    EXPECT_EQ(Contents(b), "oelell");

    // Taken before the failing loads. At the end only the empty buffer created in between may have
    // been added, so both failures gave their slots back.
    const int32_t live = Buffer_CountLive(nullptr);
    EXPECT_EQ(Real("buffer_load", {Value("missing.txt")}), -1);
    EXPECT_EQ(Buffer_CountLive(nullptr), live);
    EXPECT_NE(log.text.find("ERROR!!! :: Failed to open file: missing.txt for buffer_load()\n"), std::string::npos);
    const int32_t none = Create(0, BUFFER_GROW);
    Call("buffer_save", {NumValue(none), Value("empty.txt")});
    EXPECT_EQ(Read(save + "/empty.txt"), "");
    EXPECT_EQ(Real("buffer_load", {Value("empty.txt")}), -1) << "an empty file reads nothing";
    EXPECT_EQ(Buffer_CountLive(nullptr), live + 1);
}

TEST_F(BufferBuiltins, SaveAsyncWithoutAGroupWritesIntoDefault)
{
    const int32_t b = Create(0, BUFFER_GROW);
    Call("buffer_write", {NumValue(b), NumValue(BUFFER_TEXT), Value("payload")});
    // From "payload", offset 2 and count 3 select "ylo".
    const double id = Real("buffer_save_async", {NumValue(b), Value("slot.sav"), NumValue(2), NumValue(3)});
    EXPECT_GE(id, 0);
    // Completes the request and delivers its event, so both the file and the queue can be checked
    // afterwards.
    FinishRequests();
    EXPECT_EQ(Read(save + "/default/slot.sav"), "ylo");
    const Event e = TakeEvent();
    EXPECT_EQ(e.number, 72);
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.error, 0);
    // A single request leads to a single event.
    EXPECT_EQ(TakeEvent().number, -1);

    // Ids keep counting; a range past the end is clipped.
    const double next = Real("buffer_save_async", {NumValue(b), Value("tail.sav"), NumValue(5), NumValue(100)});
    EXPECT_EQ(next, id + 1);
    FinishRequests();
    // The text is built with an explicit length of 3, because a plain literal would end at the
    // zero byte.
    EXPECT_EQ(Read(save + "/default/tail.sav"), std::string("ad\0", 3));  // the size, not the used bytes
    EXPECT_EQ(TakeEvent().status, 1);
}

TEST_F(BufferBuiltins, GroupSavesWriteIntoTheGroupFolderAsOneRequest)
{
    const int32_t b = Create(0, BUFFER_GROW);
    Call("buffer_write", {NumValue(b), NumValue(BUFFER_TEXT), Value("abcdef")});
    Call("buffer_async_group_begin", {Value("slot1")});
    // Inside a group a save only queues up and answers -1; the request id comes from closing the
    // group.
    EXPECT_EQ(Real("buffer_save_async", {NumValue(b), Value("one.bin"), NumValue(0), NumValue(2)}), -1);
    EXPECT_EQ(Real("buffer_save_async", {NumValue(b), Value("two.bin"), NumValue(2), NumValue(4)}), -1);
    FinishRequests();
    EXPECT_EQ(TakeEvent().number, -1);  // nothing starts before the group ends
    const double id = Real("buffer_async_group_end");
    EXPECT_GE(id, 0);
    FinishRequests();
    EXPECT_EQ(Read(save + "/slot1/one.bin"), "ab");
    EXPECT_EQ(Read(save + "/slot1/two.bin"), "cdef");
    const Event e = TakeEvent();
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.status, 1);
    // Two files were written, but the group counts as one request and reports once.
    EXPECT_EQ(TakeEvent().number, -1);
}

TEST_F(BufferBuiltins, LoadAsyncFillsTheBufferAndReportsMissingFiles)
{
    Write(save + "/default/a.bin", "SAVED");
    Write(program + "/plain.bin", "PLAIN");
    // One buffer can grow and the other cannot, so the same kind of load shows both outcomes.
    const int32_t grow = Create(0, BUFFER_GROW);
    const int32_t fixed = Create(4, BUFFER_FIXED);
    const double first = Real("buffer_load_async", {NumValue(grow), Value("a.bin"), NumValue(2), NumValue(-1)});
    // Not under "default/": the plain name is tried next.
    Real("buffer_load_async", {NumValue(fixed), Value("plain.bin"), NumValue(1), NumValue(-1)});
    Real("buffer_load_async", {NumValue(fixed), Value("nowhere.bin"), NumValue(0), NumValue(-1)});
    FinishRequests();
    // Loading at offset 2 into an empty buffer leaves two zero bytes in front of "SAVED".
    EXPECT_EQ(Hex(BytesOf(*Buffer_Get(grow))), "00005341564544");
    // From offset 1 only three of the five bytes fit into the fixed buffer; the rest is dropped
    // and the status is still 1.
    EXPECT_EQ(Hex(BytesOf(*Buffer_Get(fixed))), "00504c41");
    // Requests started later stand nearer the queue's head and are delivered first.
    std::vector<Event> events = {TakeEvent(), TakeEvent(), TakeEvent()};
    // Sorting by id restores the order of starting, so the checks do not depend on the order of
    // delivery.
    std::sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.id < y.id; });
    const Event a = events[0], plain = events[1], nowhere = events[2];
    EXPECT_EQ(a.id, first);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(nowhere.status, 0);
    // A pending load holds a reference to its buffer, and every one must be returned, also by the
    // load whose file was not found.
    EXPECT_EQ(Buffer_Get(grow)->m_RefCount, 0);
    EXPECT_EQ(Buffer_Get(fixed)->m_RefCount, 0);
}

TEST_F(BufferBuiltins, DeleteRaisesWhileALoadIsPending)
{
    Write(save + "/default/a.bin", "A");
    const int32_t b = Create(0, BUFFER_GROW);
    // The open group keeps the load from starting, so it is certain to be pending when the
    // deletion is tried.
    Call("buffer_async_group_begin", {Value("default")});
    Real("buffer_load_async", {NumValue(b), Value("a.bin"), NumValue(0), NumValue(-1)});
    EXPECT_EQ(Error("buffer_delete", {NumValue(b)}), "Cannot delete buffer, it's in use by 1 others");
    Real("buffer_async_group_end");
    FinishRequests();
    EXPECT_EQ(TakeEvent().status, 1);
    // The finished load has released the buffer, so the same call now succeeds.
    EXPECT_EQ(Error("buffer_delete", {NumValue(b)}), "");
    EXPECT_EQ(Buffer_Get(b), nullptr);
}

TEST_F(BufferBuiltins, GroupLoadsOfProgramFolderFilesAreRefused)
{
    Write(program + "/one.bin", "1");
    Write(program + "/two.bin", "2");
    const int32_t b = Create(0, BUFFER_GROW);
    Call("buffer_async_group_begin", {Value("g")});
    EXPECT_EQ(Real("buffer_load_async", {NumValue(b), Value("one.bin"), NumValue(0), NumValue(-1)}), -1);
    EXPECT_EQ(Real("buffer_load_async", {NumValue(b), Value("two.bin"), NumValue(0), NumValue(-1)}), -1);
    // Each queued load holds the buffer once, so two loads into the same buffer count twice.
    EXPECT_EQ(Buffer_Get(b)->m_RefCount, 2);
    // Both files exist only in the program folder, and a group that loads them from there is
    // refused when it ends.
    EXPECT_EQ(Error("buffer_async_group_end"), "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_NE(log.text.find("LOAD: checking file one.bin\n"), std::string::npos);
    EXPECT_NE(log.text.find("LOAD: numFiles 2, numBundleFiles 2\n"), std::string::npos);
    // The group is over and the buffer free again.
    EXPECT_FALSE(BufferAsync_GroupOpen());
    EXPECT_EQ(Buffer_Get(b)->m_RefCount, 0);
    EXPECT_EQ(Error("buffer_delete", {NumValue(b)}), "");

    // The answer is -1 where the error does not unwind.
    const int32_t c = Create(0, BUFFER_GROW);
    Call("buffer_async_group_begin", {Value("g")});
    Real("buffer_load_async", {NumValue(c), Value("one.bin"), NumValue(0), NumValue(-1)});
    Real("buffer_load_async", {NumValue(c), Value("two.bin"), NumValue(0), NumValue(-1)});
    SuppressErrors quiet;
    // Errors no longer unwind here, so the call can return its answer. No event may follow, since
    // the request never started.
    EXPECT_EQ(Real("buffer_async_group_end"), -1);
    FinishRequests();
    EXPECT_EQ(TakeEvent().number, -1);
}

TEST_F(BufferBuiltins, GroupMisuse)
{
    const int32_t b = Create(4, BUFFER_FIXED);
    EXPECT_EQ(Error("buffer_async_group_end"), "no matching buffer_group_begin");
    // Blanks, tabs, line breaks and both kinds of slash are refused in a group name, which becomes
    // a folder name in the save area.
    for (const char* bad : {"a b", "a\tb", "a/b", "a\\b", "a\nb", "a\rb"})
        EXPECT_EQ(Error("buffer_async_group_begin", {Value(bad)}),
                  "Group name should not contain whitespace or slash characters.")
            << bad;
    Call("buffer_async_group_begin", {Value("g")});
    EXPECT_EQ(Error("buffer_async_group_begin", {Value("h")}), "only one buffer group at a time");
    // Ending an empty group raises an error but also closes the group, as the next check shows, so
    // another may begin.
    EXPECT_EQ(Error("buffer_async_group_end"), "no content in group to save");
    EXPECT_FALSE(BufferAsync_GroupOpen());

    Call("buffer_async_group_begin", {Value("g")});
    Real("buffer_load_async", {NumValue(b), Value("x.bin"), NumValue(0), NumValue(-1)});
    EXPECT_EQ(Error("buffer_save_async", {NumValue(b), Value("y.bin"), NumValue(0), NumValue(-1)}),
              "mixing async save and loads in the same group");
    // Abandons the open group along with its queued load, which releases the buffer and lets a new
    // group begin for the opposite order of mixing.
    BufferAsync_Reset();
    EXPECT_EQ(Buffer_Get(b)->m_RefCount, 0);
    Call("buffer_async_group_begin", {Value("g")});
    Real("buffer_save_async", {NumValue(b), Value("y.bin"), NumValue(0), NumValue(-1)});
    EXPECT_EQ(Error("buffer_load_async", {NumValue(b), Value("x.bin"), NumValue(0), NumValue(-1)}),
              "mixing async save and loads in the same group");
}

TEST_F(BufferBuiltins, GroupOptions)
{
    struct Case {
        const char* option;
        Value value;
        double result;
    };
    // Only the first three options answer 1. A result of 0 does not mean the option was ignored:
    // temprloc and accountindex also give 0, and their effects are checked below.
    const Case cases[] = {
        {"subtitle", Value("Saving"), 1},  {"slottitle", Value("Slot"), 1}, {"showdialog", NumValue(1), 1},
        {"savepadindex", NumValue(2), 0},       {"saveslotsize", NumValue(9), 0},     {"vita_outofspace_msg", NumValue(1), 0},
        {"ps_create_backup", NumValue(1), 0},   {"accountindex", NumValue(3), 0},     {"temprloc", Value(""), 0},
        {"nonsense", NumValue(1), 0},
    };
    const std::string folder = outside + "/temp";
    for (const Case& c : cases) {
        // The folder lies in the sandbox and is known only at run time, so this row gets its value
        // here.
        Value value = std::strcmp(c.option, "temprloc") == 0 ? Value(folder.c_str()) : c.value;
        EXPECT_EQ(Real("buffer_async_group_option", {Value(c.option), value}), c.result) << c.option;
    }
    EXPECT_NE(log.text.find("unknown option nonsense passed to F_BUFFER_Async_Group_Option\n"), std::string::npos);
    // Setting temprloc puts the folder on the list of places that may be written, and a file
    // directly in it is covered.
    EXPECT_TRUE(Whitelist_HasDirectory(&g_WriteAllowList, (folder + "/x.bin").c_str()));
    EXPECT_EQ(BufferAsync_AccountIndex(), 3);
    const int32_t b = Create(1, BUFFER_FIXED);
    Call("buffer_async_group_begin", {Value("g")});
    Real("buffer_save_async", {NumValue(b), Value("z.bin"), NumValue(0), NumValue(-1)});
    Real("buffer_async_group_end");
    // The account index holds until the next group ends and then returns to -1.
    EXPECT_EQ(BufferAsync_AccountIndex(), -1);
}

}  // namespace
