/*
 * Builds one live board for the benchmarks and runs its events on demand. The scripts at the top
 * supply what the board reads: a lettering function returning silent text elements, an animation
 * curve, the titles and a queue of blocks. The BenchBoard constructor calls them, fills in the
 * controller's variables, and only then adds the board instance and runs its Create event.
 * LivenBoard then puts the board into a busy state, after which Step and Draw call the compiled
 * events directly.
 */
#include "bench/game/BenchBoard.h"

#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Room/Room_Class.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Variable/Variable_Names.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

KSL_VAR(channels)
KSL_VAR(points)
KSL_VAR(posx)
KSL_VAR(value)
KSL_VAR(localized)
KSL_VAR(board_cleared)
KSL_VAR(board_score)
KSL_VAR(board_time)
KSL_VAR(board_level)
KSL_STRUCT(boardbench_titles, v::board_cleared, v::board_score, v::board_time, v::board_level)

// The board's texts as elements that keep their settings and measure and draw nothing, so that
// the board's own drawing is what is timed.
KSL_VAR(lettering)
KSL_VAR(text)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(right)
KSL_VAR(bottom)
KSL_VAR(width)
KSL_VAR(height)
KSL_STRUCT(boardbench_text_bbox, v::left, v::top, v::right, v::bottom, v::width, v::height)

KSL_CONSTRUCTOR(boardbench_TextElement)
{
    c.self()[v::text] = ksl::string(c, c.arg(0));
    return {};
}
// The four setters ignore their arguments and return the element itself, so a chain of calls
// carries on with the same element.
KSL_METHOD(boardbench_TextElement, align) { return Value(c.self()); }
KSL_METHOD(boardbench_TextElement, blend) { return Value(c.self()); }
KSL_METHOD(boardbench_TextElement, wrap) { return Value(c.self()); }
KSL_METHOD(boardbench_TextElement, line_spacing) { return Value(c.self()); }
KSL_METHOD(boardbench_TextElement, draw) { return {}; }
KSL_METHOD(boardbench_TextElement, get_width) { return 0; }
KSL_METHOD(boardbench_TextElement, get_height) { return 0; }
KSL_METHOD(boardbench_TextElement, get_bbox)
{
    // The box shrinks to the point asked for: with (12, 8), left and right are 12, top and bottom
    // are 8, and the width and height are 0.
    return boardbench_text_bbox(c, c.arg(0), c.arg(1), c.arg(0), c.arg(1), 0, 0);
}
KSL_SCRIPT(boardbench_lettering) { return boardbench_TextElement(c, c.arg(0)); }
KSL_SCRIPT(boardbench_bind_text)
{
    c.global()[v::lettering] = c.method(ksl_Script_boardbench_lettering);
    return {};
}

// Curve 0 as the game's data file has it: the polygons' opacity envelope.
KSL_SCRIPT(boardbench_curve)
{
    // Pairs of position and value: up from 0 to 1 at 0.15, then down in steps to 0 at 1.
    const double envelope[][2] = {{0, 0}, {0.15, 1}, {0.35, 0.8}, {0.6, 0.45}, {0.8, 0.18}, {1, 0}};
    const Value curve = ksl::animcurve_create(c);
    const Value channel = ksl::animcurve_channel_new(c);
    Value points = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < 6; ++i) {
        const Value point = ksl::animcurve_point_new(c);
        ksl::at(point, v::posx) = envelope[i][0];
        ksl::at(point, v::value) = envelope[i][1];
        points[i] = point;
    }
    // Built from the inside out: the points go into the channel, the channel into a list of one,
    // and that list into the curve.
    ksl::at(channel, v::points) = points;
    Value list = ksl::CallNamed<"@@NewKSLArray@@">(c);
    list[0] = channel;
    ksl::at(curve, v::channels) = list;
    return curve;
}

// The HUD's titles and the queue of coming blocks.
KSL_SCRIPT(boardbench_hud)
{
    ksl::at(Value(c.self()), v::localized) = boardbench_titles(c, "Cleared", "Score", "Time", "Level");
    const Value queue = ksl::ds_list_create(c);
    // Kinds 1 to 4 in that order. The caller receives the list and stores it as the controller's
    // block_queue.
    for (int kind = 1; kind <= 4; ++kind) ksl::ds_list_add(c, queue, kind);
    return queue;
}

namespace gamebench {

// Looks the slot up by name on each call, which suits set-up code outside the timed events.
void SetMember(QBObjectBase* object, const char* name, const Value& value)
{
    ksl::MemberRef(object, Variable_GetSlotForName(name)) = value;
}

Value Member(QBObjectBase* object, const char* name) { return ksl::MemberRef(object, Variable_GetSlotForName(name)); }

// The member initialisers in the class have already loaded the game and found the controller when
// this body runs, so self can be used for the scripts.
BenchBoard::BenchBoard(GfxBackend backend) : device(backend)
{
    // The instance's position is a built-in variable, which the draw reads.
    tagIConsole* const log = g_ReleaseLog;
    DummyConsole quiet(false);
    g_ReleaseLog = &quiet;
    Variable_InitBuiltins();
    // The global log must be put back before the constructor returns, because the quiet console is
    // a local and the pointer would outlive it.
    g_ReleaseLog = log;
    Value result, curve, queue;
    ksl_GlobalScript_get_set_setting(self, self, &result.v, 0, nullptr);
    ksl_Script_boardbench_bind_text(self, self, &result.v, 0, nullptr);
    ksl_Script_boardbench_curve(self, self, &curve.v, 0, nullptr);
    ksl_Script_boardbench_hud(self, self, &queue.v, 0, nullptr);
    Value palette = EmptyArray();
    // Six greys in even steps, from 0x202020 up to 0xC0C0C0.
    for (int i = 0; i < 6; ++i) palette[i] = 0x202020 * (i + 1);
    SetMember(controller, "color", palette);
    SetMember(controller, "width", 320);
    SetMember(controller, "height", 180);
    SetMember(controller, "delta_t", 1 / 60.0);
    SetMember(controller, "game_mode", 0);
    SetMember(controller, "level", 0);
    SetMember(controller, "block_queue", queue);
    Value stats = EmptyArray();
    for (int i = 0; i < 8; ++i) stats[i] = 0;
    SetMember(controller, "game_stats", stats);
    SetMember(controller, "turn_scored", 0);
    SetMember(controller, "previous_highscore", -1);
    // The board comes after the controller's variables, so that its Create event finds them set.
    // Both pointers are stored before Liven, which uses the board.
    board = Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::board_obj);
    object = reinterpret_cast<QBObjectBase*>(board);
    ksl_Object_board_obj_Create_0(board, board);
    Liven();
}

void LivenBoard(CInstance* board)
{
    QBObjectBase* const object = reinterpret_cast<QBObjectBase*>(board);
    const Value pool = Member(object, "bg_geometry");
    // The arguments vary with the index so that the polygons differ. Entry 7 gets 7 + 96 = 103, 45
    // * 7 = 315, 2 + 3 = 5 and 3 + 1 = 4 in the places that change.
    for (int i = 0; i < 20; ++i) {
        const Value entry = pool[i];
        Value args[] = {96 + i, 45 * i, 30, 1, 1e9, 2 + i % 4, 0.5, 3 + i % 3}, ignored;
        RValue* pointers[8];
        // The call takes pointers to its arguments, so the args array has to stay in place until
        // it returns.
        for (int k = 0; k < 8; ++k) pointers[k] = &args[k].v;
        // The method is read from the entry itself, and the entry is passed as the first instance
        // with the board second.
        const Value reset = ksl::MemberRef(entry.object(), Variable_GetSlotForName("Reset"));
        VM_CallMethod(reinterpret_cast<CInstance*>(entry.object()), board, &ignored.v, 8, &reset.v, pointers);
    }
    const Value add = Member(object, "AddCombo");
    for (int i = 0; i < 4; ++i) {
        Value first = "4x Combo!", second = "+1,000", ignored;
        RValue* pointers[] = {&first.v, &second.v};
        VM_CallMethod(board, board, &ignored.v, 2, &add.v, pointers);
    }
    // One cell of the grid, at 3, 14, is set to 100.
    const RValue impulse = RValue_Real(100);
    DsGrid_Set(Member(object, "automata_grid").i32(), 3, 14, &impulse);
}

void BenchBoard::Liven() { LivenBoard(board); }

void BenchBoard::Step() { ksl_Object_board_obj_Step_0(board, board); }
void BenchBoard::Draw() { ksl_Object_board_obj_Draw_0(board, board); }

}  // namespace gamebench
