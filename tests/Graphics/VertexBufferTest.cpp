// Vertex buffers through their built-ins: the validating and fast writers, the release switch,
// sizes and the makers from data buffers.
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Graphics/VertexBuffer.h"
#include "runner/Run/StartUp.h"
#include "tests/Graphics/VertexBufferFixture.h"

#include <cstring>

namespace {

class VertexBuffers : public VertexFixture {
protected:
    // Copies the bytes out, so the offset needs no alignment and the data no matching type. The
    // offset counts bytes and is not checked: offset plus the size of T must lie within the
    // buffer.
    template <class T>
    static T At(const VertexBuffer* vb, size_t offset)
    {
        T v;
        std::memcpy(&v, vb->data + offset, sizeof v);
        return v;
    }
    // Counts how often the warning occurs in the captured log. The search resumes one character
    // after a hit, which keeps it from finding the same one again.
    size_t Warnings() const
    {
        size_t n = 0;
        for (size_t at = log.text.find("filled out of order"); at != std::string::npos;
             at = log.text.find("filled out of order", at + 1))
            ++n;
        return n;
    }
};

TEST_F(VertexBuffers, ValidatingWritersTakeAnyOrderAndWarn)
{
    // Position takes two floats and colour four bytes: 12 bytes a vertex, with the colour at
    // offset 8.
    const int format = Format({"position", "colour"});
    const int b = Buffer();
    Call("vertex_begin", {N(b), N(format)});
    // Written first although declared second. The validating writer places it by the format, at
    // offset 8, and leaves bytes 0 to 7 for the position.
    Call("vertex_colour", {N(b), N(0x123456), N(0.5)});
    Call("vertex_position", {N(b), N(3), N(4)});
    const VertexBuffer* vb = VertexBuffer_Get(b);
    EXPECT_EQ(vb->VertexCount(), 1u);
    EXPECT_EQ(vb->WritePos(), 12u);
    EXPECT_EQ(At<float>(vb, 0), 3.0f);
    EXPECT_EQ(At<float>(vb, 4), 4.0f);
    // Alpha 0.5 becomes 127, or 0x7F, rounded down from 127.5, and goes in the top byte above the
    // colour.
    EXPECT_EQ(At<uint32_t>(vb, 8), 0x7F123456u);
    // The colour is what came early. The position that follows fills the gap and adds no second
    // warning.
    EXPECT_EQ(Warnings(), 1u);
    EXPECT_NE(log.text.find("warning - vertex_colour - vertex buffer is being filled out of order, should be filled in "
                            "same order as format declaration\n"),
              std::string::npos);
    Call("vertex_end", {N(b)});
    // Ending moves the format from the writing field to the finished one; -1 there means that no
    // writing is in progress.
    EXPECT_EQ(vb->finishedFormat, format);
    EXPECT_EQ(vb->writingFormat, -1);
}

TEST_F(VertexBuffers, ValidatingWritersRefuseWhatTheFormatCannotTake)
{
    const int format = Format({"position", "colour"});
    const int b = Buffer(), closed = Buffer();
    Call("vertex_begin", {N(b), N(format)});
    // Leaves the vertex half written for the rest of the test. The refused calls below must not
    // complete it or start another.
    Call("vertex_position", {N(b), N(1), N(2)});
    EXPECT_EQ(Error("vertex_position", {N(b), N(1), N(2)}),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    EXPECT_EQ(Error("vertex_normal", {N(b), N(1), N(2), N(3)}),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    EXPECT_EQ(Error("vertex_float3", {N(b), N(1), N(2), N(3)}),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    EXPECT_EQ(Error("vertex_position", {N(b), N(1)}), "VERTEX BUILDER: Illegal argument count");
    EXPECT_EQ(Error("vertex_position", {N(99), N(1), N(2)}), "VERTEX BUILDER: Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_argb", {N(closed), N(1)}), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    // The colour is still missing, so the buffer cannot be ended.
    EXPECT_EQ(Error("vertex_end", {N(b)}), "Must finish writing vertex before end.");
    EXPECT_EQ(Error("vertex_begin", {N(b), N(format + 100)}), "Illegal vertex format specified");
    EXPECT_EQ(Error("vertex_begin", {N(77), N(format)}), "Illegal vertex buffer specified");
    // Has to come last, since the checks above need the format. The buffer stays open, and the
    // next write looks its format up again and finds it gone.
    Call("vertex_format_delete", {N(format)});
    // A colour is exactly what the vertex still lacks, so the deleted format is the sole reason
    // for this error.
    EXPECT_EQ(Error("vertex_argb", {N(b), N(1)}), "VERTEX BUILDER: vertex format invalid\n\n");
}

TEST_F(VertexBuffers, FastWritersAppendInCallOrder)
{
    const int format = Format({"position", "colour"});
    const int b = Buffer();
    Runner_SetReleaseMode(true);
    Call("vertex_begin", {N(b), N(format)});
    Call("vertex_position", {N(b), N(1), N(2)});
    // The validating writer would refuse a second position in the same vertex; the fast one
    // appends it.
    Call("vertex_position", {N(b), N(3), N(4)});
    const VertexBuffer* vb = VertexBuffer_Get(b);
    // Vertices are counted as elements written divided by elements in the format: 2 / 2 = 1,
    // whatever the elements were.
    EXPECT_EQ(vb->VertexCount(), 1u);
    // Offset 8 is where the format puts the colour, but the fast writer just continues from the
    // write position.
    EXPECT_EQ(At<float>(vb, 8), 3.0f);
    Call("vertex_argb", {N(b), N(0xFF00FF00u)});
    EXPECT_EQ(vb->VertexCount(), 1u);
    // Two positions and one colour: 8 + 8 + 4 bytes. Three elements still make one whole vertex.
    EXPECT_EQ(vb->WritePos(), 20u);
    // Half a vertex ends without complaint in release mode.
    EXPECT_EQ(Error("vertex_end", {N(b)}), "");
    EXPECT_EQ(log.text, "");
}

TEST_F(VertexBuffers, FastWritersLeaveAloneWhatTheyMayNotWrite)
{
    const int format = Format({"position"});
    // One buffer for each state a fast writer can meet: being written, never begun, frozen, and
    // ended.
    const int open = Buffer(), closed = Buffer(), frozen = Buffer(), ended = Buffer();
    // Gives both buffers one 8-byte vertex while the validating writers are active, so a stray
    // write later would change a known count.
    for (int b : {frozen, ended}) {
        Call("vertex_begin", {N(b), N(format)});
        Vertex_Position(b, 1, 2);
        Call("vertex_end", {N(b)});
    }
    ASSERT_EQ(Real("vertex_freeze", {N(frozen)}), 0);
    Call("vertex_begin", {N(open), N(format)});
    Runner_SetReleaseMode(true);
    // The last two are indices without a buffer, one past the table and one negative. The fast
    // writers report no error, so the proof is that nothing changed.
    for (int target : {closed, frozen, ended, 1000, -1}) {
        Vertex_Position(target, 5, 6);
        Vertex_Colour(target, 1, 1);
        Call("vertex_float4", {N(target), N(1), N(2), N(3), N(4)});
    }
    EXPECT_EQ(VertexBuffer_Get(closed)->WritePos(), 0u);
    EXPECT_EQ(VertexBuffer_Get(frozen)->VertexCount(), 1u);
    EXPECT_EQ(VertexBuffer_Get(ended)->WritePos(), 8u);
    // An element bigger than the format's vertex still gets room of its own.
    for (int i = 0; i < 5000; ++i) Call("vertex_float4", {N(open), N(i), N(2), N(3), N(4)});
    const VertexBuffer* vb = VertexBuffer_Get(open);
    // 5000 writes of 16 bytes, though the format's vertex is 8 bytes. Growth sized by the vertex
    // alone could fall short of one element.
    EXPECT_EQ(vb->WritePos(), 80000u);
    EXPECT_EQ(vb->VertexCount(), 5000u) << "a vertex is its format's count of elements, whatever their sizes";
    EXPECT_GE(vb->capacity, vb->WritePos());
    // The last element starts at 4999 * 16 = 79984, so its first float shows that the data
    // survived the growth.
    EXPECT_EQ(At<float>(vb, 79984), 4999.0f);
}

TEST_F(VertexBuffers, ReleaseModeSwapsExactlyFourteenRegistrations)
{
    // Takes the routine pointers in table order. The comparison by index below relies on the
    // switch replacing routines in place, without adding, removing or moving entries.
    auto routines = [] {
        std::vector<BuiltinRoutine> r;
        for (int32_t i = 0; i < Function_Count(); ++i) r.push_back(Function_Entries()[i].routine);
        return r;
    };
    const std::vector<BuiltinRoutine> before = routines();
    Runner_SetReleaseMode(true);
    const std::vector<BuiltinRoutine> fast = routines();
    std::vector<std::string> swapped;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != fast[i]) swapped.push_back(Function_Entries()[i].Name());
    // The names come in registration order. Both spellings of colour have their own entry and both
    // must change; vertex_begin and vertex_end keep one routine for both modes.
    EXPECT_EQ(swapped, (std::vector<std::string>{"vertex_position", "vertex_position_3d", "vertex_colour",
                                                 "vertex_color", "vertex_argb", "vertex_texcoord", "vertex_normal",
                                                 "vertex_float1", "vertex_float2", "vertex_float3", "vertex_float4",
                                                 "vertex_ubyte4", "vertex_submit", "vertex_freeze"}));
    Runner_SetReleaseMode(false);
    // Switching back must bring the very same routines, or a later test would run with fast
    // writers.
    EXPECT_EQ(routines(), before);
}

TEST_F(VertexBuffers, SizesAndCapacities)
{
    const int small = int(Real("vertex_create_buffer_ext", {N(10)}));
    // A request for 10 bytes still gets 256; without a size the buffer starts at 32768.
    EXPECT_EQ(Real("vertex_get_buffer_size", {N(small)}), 256);
    EXPECT_EQ(Real("vertex_get_buffer_size", {N(Buffer())}), 32768);
    EXPECT_EQ(Real("vertex_get_number", {N(small)}), 0);
    EXPECT_EQ(Error("vertex_get_buffer_size", {N(500)}), "Vertex Buffer index is out of range");
    EXPECT_EQ(Error("vertex_get_number", {N(500)}), "vertex_get_number: specified vertex buffer doesn't exists");
    // Past what a buffer can address: refused with a log line, no buffer made.
    EXPECT_EQ(Real("vertex_create_buffer_ext", {N(4294967295.0)}), -1);
    // The script sees -1 instead of an error, so the log is where the reason appears.
    EXPECT_NE(log.text.find("cannot be allocated"), std::string::npos);
    // Growth: capacity + capacity / 2 + the vertex size.
    const int format = Format({"position_3d", "normal", "colour", "texcoord"});
    // 12 + 12 + 4 + 8 = 36 bytes a vertex.
    Call("vertex_begin", {N(small), N(format)});
    for (int i = 0; i < 8; ++i) {
        Vertex_Position3D(small, 0, 0, 0);
        Vertex_Normal(small, 0, 0, 1);
        Vertex_Colour(small, 0xFFFFFF, 1);
        Vertex_Texcoord(small, 0, 0);
    }
    // Seven vertices take 252 bytes and fit in 256; the eighth brings the total to 288 and forces
    // one growth, to 256 + 128 + 36 = 420.
    EXPECT_EQ(Real("vertex_get_buffer_size", {N(small)}), 256 + 128 + 36);
    EXPECT_EQ(Real("vertex_get_number", {N(small)}), 8);
    // Deleted slots are taken again first.
    Call("vertex_delete_buffer", {N(small)});
    EXPECT_EQ(Error("vertex_delete_buffer", {N(small)}), "vertex_delete_buffer: Invalid vertex buffer specified");
    // The buffer made for the default size above is still alive at another index, so getting this
    // index back shows that the freed slot is preferred to a new one.
    EXPECT_EQ(Buffer(), small);
}

TEST_F(VertexBuffers, DataBuffersMakeVertexBuffersAndBack)
{
    const int format = Format({"position", "colour"});  // 12 bytes
    const int data = int(Real("buffer_create", {N(64), N(1), N(1)}));
    // Nine words of four bytes fill 36 of the 64 bytes. Each word holds its own index, so a value
    // read later tells which offset it came from.
    for (int i = 0; i < 9; ++i) Call("buffer_write", {N(data), N(5), N(i)});  // u32
    const int vb = int(Real("vertex_create_buffer_from_buffer", {N(data), N(format)}));
    const VertexBuffer* v = VertexBuffer_Get(vb);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->capacity, 256u);
    // The bytes written count, not the size of the data buffer: 64 bytes would have held five
    // vertices, 36 give three.
    EXPECT_EQ(v->WritePos(), 36u);
    EXPECT_EQ(v->VertexCount(), 3u);
    EXPECT_EQ(At<uint32_t>(v, 32), 8u);

    const int ext = int(Real("vertex_create_buffer_from_buffer_ext", {N(data), N(format), N(12), N(2)}));
    ASSERT_NE(VertexBuffer_Get(ext), nullptr);
    // Two vertices of 12 bytes. The ranged maker allocates exactly that, without the 256-byte
    // minimum seen above.
    EXPECT_EQ(VertexBuffer_Get(ext)->capacity, 24u);
    // The copy starts at byte 12, which is word 3.
    EXPECT_EQ(At<uint32_t>(VertexBuffer_Get(ext), 0), 3u);
    // 1e9 vertices of 12 bytes are 12,000,000,000 bytes, more than 32 bits can count, so the
    // result is -1 and no buffer.
    EXPECT_EQ(Real("vertex_create_buffer_from_buffer_ext", {N(data), N(format), N(0), N(1e9)}), -1);

    const int copy = int(Real("buffer_create_from_vertex_buffer", {N(vb), N(1), N(1)}));
    IBuffer* b = Buffer_Get(copy);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Size(), 36);
    EXPECT_EQ(std::memcmp(b->Data(), v->data, 36), 0);
    const int part = int(Real("buffer_create_from_vertex_buffer_ext", {N(vb), N(1), N(1), N(1), N(5)}));
    ASSERT_NE(Buffer_Get(part), nullptr);
    // Five vertices are asked for from vertex 1 and two remain, so the count is clipped to 2 * 12
    // = 24 bytes.
    EXPECT_EQ(Buffer_Get(part)->Size(), 24);
    EXPECT_EQ(std::memcmp(Buffer_Get(part)->Data(), v->data + 12, 24), 0);
    Call("buffer_copy_from_vertex_buffer", {N(vb), N(2), N(1), N(data), N(0)});
    uint32_t first = 0;
    std::memcpy(&first, Buffer_Get(data)->Data(), 4);
    // Vertex 2 starts at byte 24, which is word 6; it now overwrites the start of the data buffer.
    EXPECT_EQ(first, 6u);

    // A format without elements would be divided by.
    const int empty = Format({});
    EXPECT_EQ(Error("vertex_create_buffer_from_buffer", {N(data), N(empty)}),
              "vertex_create_buffer_from_buffer: vertex format invalid");
    EXPECT_EQ(Error("vertex_create_buffer_from_buffer", {N(999), N(format)}),
              "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext", {N(data), N(format + 9), N(0), N(1)}),
              "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
    // A new buffer has room but no vertices, and that counts as empty.
    EXPECT_EQ(Error("buffer_create_from_vertex_buffer", {N(Buffer()), N(1), N(1)}),
              "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.");
    // Vertex 3 is one past the last of three. A start outside the buffer is an error, while a
    // count that runs over the end is clipped.
    EXPECT_EQ(Error("buffer_copy_from_vertex_buffer", {N(vb), N(3), N(1), N(data), N(0)}),
              "buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
    // A count of zero is an error too, not an empty copy.
    EXPECT_EQ(Error("buffer_create_from_vertex_buffer_ext", {N(vb), N(1), N(1), N(0), N(0)}),
              "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.");
}

}  // namespace
