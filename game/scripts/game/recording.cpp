// A compact byte record of a game: a header of the mode and start level, then three bytes per
// tetrad hit (the cell, four colours of two bits each, two flags). Nothing in the game calls
// these yet, and nothing reads the record.
#include <cstdint>

#include "game/scripts/game/board.h"
#include "game/scripts/game/game.h"
#include "runner/Support/Support_Buffer.h"

using ksl::Value;

KSL_VAR(start_recording)
KSL_VAR(record_hit)
KSL_VAR(recording_buffer)
KSL_VAR(start_level)

namespace {
constexpr int kSeekStart = 0;

void WriteByte(ksl::Frame& c, const Value& buffer, const Value& byte)
{
    ksl::buffer_write(c, buffer.i32(), int(BUFFER_U8), byte);
}
}  // namespace

// A new record in a new buffer; the previous one is released.
KSL_SCRIPT(start_recording)
{
    ksl::MemberRef buffer = game::Controller(v::recording_buffer);
    if (!Value(buffer).isUndefined()) ksl::buffer_delete(c, buffer);
    buffer = ksl::buffer_create(c, 1, int(BUFFER_GROW), 1);
    ksl::buffer_seek(c, buffer, kSeekStart, 0);
    WriteByte(c, buffer, game::Controller(v::game_mode));
    WriteByte(c, buffer, game::Controller(v::start_level));
    return {};
}

// (x, y, v1, v2, v3, v4, b1, b2): the cell x + width * y, the colours 1-4 packed two bits each
// from the top, and the flags b1 in bit 0, b2 in bit 1.
KSL_SCRIPT(record_hit)
{
    const Value buffer = game::Controller(v::recording_buffer);
    const Value width = ksl::at(Value(obj::board_obj), v::board_width);
    WriteByte(c, buffer, c.arg(0) + width * c.arg(1));
    const auto bits = [&](int arg, int shift) { return double((c.arg(arg) - Value(1)).i64() << shift); };
    WriteByte(c, buffer, Value(bits(2, 6) + bits(3, 4) + bits(4, 2)) + (c.arg(5) - Value(1)));
    WriteByte(c, buffer, Value(double(c.arg(7).i64() << 1)) + c.arg(6));
    return {};
}

KSL_GLOBAL_SCRIPT(recording)
{
    c.global()[v::start_recording] = c.method(ksl_Script_start_recording, c.self().get());
    c.global()[v::record_hit] = c.method(ksl_Script_record_hit, c.self().get());
    return {};
}
