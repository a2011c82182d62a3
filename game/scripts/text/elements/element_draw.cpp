// The element as a whole: drawing its current page, building its model ahead of time, leaving
// the element cache, and the events the markup placed in a page.
#include <cmath>

#include "game/ksl/Graphics.h"
#include "game/scripts/text/system/animation.h"
#include "game/scripts/text/elements/element.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(__events)

namespace {

constexpr double kClockUnitMicros = 16666;
constexpr double kClockWrap = 16383;

// The animation clock moves once per frame, however often the element is drawn in it.
void AdvanceClock(ksl::Frame& c, const Value& now, double framePeriodMs)
{
    const ksl::ObjectRef self = c.self();
    if (!(now - Value(self[v::__last_drawn]) > framePeriodMs * 0.95)) return;
    const double step = self[v::__animation_speed].real() * game::BuiltinVariable(c, "delta_time").real() /
                        kClockUnitMicros;
    self[v::__animation_time] = std::fmod(self[v::__animation_time].real() + step, kClockWrap);
}

// Puts back the move of a draw this one runs within, however it ends.
struct MoveScope {
    lettering::PageMove& move;
    lettering::PageMove outer;
    ~MoveScope() { move = outer; }
};

// The sixteen cells of a matrix array, read in place as an element read would (which gives an
// array without an owner the running one); null when it is no such array.
const RValue* MatrixItems(const Value& matrix)
{
    if (!matrix.isArray() || !matrix.v.pArray || matrix.v.pArray->length < 16) return nullptr;
    Array_SetOwnerIfNone(matrix.v.pArray);
    return matrix.v.pArray->items;
}

// A translation within the drawing plane: the identity but for x and y moved.
bool OnlyMoves(const float* m)
{
    for (int i = 0; i < 16; ++i)
        if (i != 12 && i != 13 && m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

}  // namespace

namespace lettering {

PageMove& CurrentPageMove()
{
    static PageMove move;
    return move;
}

}  // namespace lettering

// (x, y, typist): the current page at the position, through the element's matrix on top of the
// world matrix, which is restored.
KSL_METHOD(__lettering_class_element, draw)
{
    const Value scope(c.other());
    const Value model = lettering::ElementModel(c, true);
    if (!model.isObject()) return {};
    const ksl::ObjectRef self = c.self();
    // One time and frame length for the whole draw: clock, model, page and collector.
    const Value now = lettering::Now(c);
    const double framePeriodMs = lettering::FramePeriodMs(c);
    AdvanceClock(c, now, framePeriodMs);
    self[v::__last_drawn] = now;
    self[v::__animation_blink_state] = lettering::BlinkState(c, self[v::__animation_time]) != 0;

    // The last shader the uniforms set stays set for the page, whose submission resets it: one
    // activation a draw instead of two.
    const Value typist = c.arg(2);
    const bool standard = bool(ksl::at(model, v::__uses_standard_font));
    const bool msdf = bool(ksl::at(model, v::__uses_msdf_font));
    if (standard) lettering::StandardUniforms(c, typist, scope, true);
    if (msdf) lettering::MsdfUniforms(c, typist, scope, true);

    // The element's matrix times the world matrix, the world matrix restored after: worked on in
    // place rather than through three new arrays a draw. A matrix that only moves the text in its
    // plane (and no curve, whose shader reads the position as the curve's parameter) moves the
    // vertices instead, so that consecutive elements share a batch.
    float world[16], own[16];
    const Value matrix = lettering::ElementMatrixOf(c, model, c.arg(0), c.arg(1));
    if (const RValue* items = MatrixItems(matrix))
        for (int i = 0; i < 16; ++i)
            own[i] = float(RValue_GetKind(&items[i]) == KIND_NUMBER ? items[i].val : RValue_ToReal(&items[i]));
    else
        for (int i = 0; i < 16; ++i) own[i] = float(matrix[i].real());
    lettering::PageMove& move = lettering::CurrentPageMove();
    const MoveScope restore{move, move};
    move = {};
    if (OnlyMoves(own) && !bool(self[v::__bezier_using])) {
        move = {true, own[12], own[13]};
    } else {
        Matrix_Get(MATRIX_WORLD, world);
        Matrix_SetAndInvalidate(MATRIX_WORLD, Matrix_Product(own, world).data());
    }
    const bool doubleDraw = self[v::__msdf_border_thickness] > 0 || self[v::__msdf_shadow_alpha] > 0;
    // A model flushed meanwhile (by the typist's tick) submits nothing and leaves the shader set.
    if ((standard || msdf) && bool(ksl::at(model, v::__flushed))) ksl::shader_reset(c, Value());
    const Value page = self[v::__page], feather = self[v::__msdf_feather_thickness];
    if (!lettering::SubmitModel(c, model, page, feather, doubleDraw, now, framePeriodMs))
        ksl::callMember(c, model, v::__submit, page, feather, doubleDraw ? 1 : 0);
    if (!move.on) Matrix_SetAndInvalidate(MATRIX_WORLD, world);
    lettering::Collect(c, now, framePeriodMs);
    return {};
}

// (freeze): kept for models built from now on; the model is made when missing.
KSL_METHOD(__lettering_class_element, build)
{
    c.self()[v::__freeze] = c.arg(0);
    lettering::ElementModel(c, true);
    return {};
}

// Out of the element cache for good; the name stays listed until the collector finds it dead.
KSL_METHOD(__lettering_class_element, flush)
{
    const ksl::ObjectRef self = c.self();
    if (bool(self[v::__flushed])) return {};
    ksl::variable_struct_remove(c, c.global()[v::__lettering_ecache_dict], Value(self[v::__cache_name]));
    const Value elements = c.global()[v::__lettering_ecache_array];
    const int count = ksl::array_length(c, elements).i32();
    for (int i = 0, step = 0; step < count; ++step) {
        const Value entry = elements[i];
        if (entry.isObject() && entry.object() == self.get())
            ksl::array_delete(c, elements, i, 1);
        else
            ++i;
    }
    self[v::__flushed] = true;
    return {};
}

// (position, page): the page's own array of events at the position, or a new empty one.
KSL_METHOD(__lettering_class_element, get_events)
{
    const ksl::ObjectRef self = c.self();
    const Value page = c.argc() > 1 && !c.arg(1).isUndefined() ? c.arg(1) : Value(self[v::__page]);
    const Value model = lettering::ElementModel(c, true);
    if (!model.isObject()) return ksl::array_create(c, 0);
    const Value pages = ksl::at(model, v::__pages_array);
    if (!(page >= 0 && page < ksl::array_length(c, pages))) return ksl::array_create(c, 0);
    const Value events = ksl::variable_struct_get(c, ksl::at(Value(pages[page.i32()]), v::__events),
                                                  ksl::string(c, c.arg(0)));
    return events.isArray() ? events : ksl::array_create(c, 0);
}
