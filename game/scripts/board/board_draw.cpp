// The board's Draw, bottom layer first: the background polygons, the frame, every cell of the
// staggered board (empty mark, landing preview, block), the falling tetrad while the impossible
// mode hides the blocks, the next tetrad, the HUD and the combo pop-ups, and with the sound test
// on an overlay of the music's state.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "game/data/GameStates.h"
#include "game/data/SettingSlots.h"
#include "game/ksl/Grids.h"
#include "game/scripts/board/board_obj.h"

using ksl::Value;

KSL_VAR(lettering)
KSL_VAR(escape_markup)
KSL_VAR(trace)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(wrap)
KSL_VAR(draw)
KSL_VAR(Draw)
KSL_VAR(col)
KSL_VAR(alpha)
KSL_VAR(state)
KSL_VAR(tetrad)
KSL_VAR(block_queue)
KSL_VAR(game_version)
KSL_VAR(game_mode_names)
KSL_VAR(error_log)
KSL_VAR(current_loop_name)
KSL_VAR(next_loop_name)
KSL_VAR(current_loop)
KSL_VAR(progression)
KSL_VAR(loop_t)
KSL_VAR(loop_len)

namespace {
constexpr int kRelaxedMode = 3, kImpossibleMode = 5, kHiddenLevel = 14;
constexpr int kEmpty = 0, kWall = 5;
constexpr int kWhite = 0xFFFFFF;
constexpr int kDsTypeMap = 1;
// The overlay's error column, at the right edge.
constexpr int kErrorColumn = 92;

int32_t GridId(ksl::Frame& c, const ksl::Var& grid) { return Value(c.self()[grid]).i32(); }

Value Cell(int32_t grid, int x, int y)
{
    Value cell;
    DsGrid_Get(&cell.v, grid, x, y);
    return cell;
}

// A grid's cell codes for the frame's draw, which reads every cell: a number is read in place
// (no script code runs between the reads, so the grid stays as found). Anything else (a missing
// grid or cell, another kind) takes the accessor with its messages and conversions.
class GridCodes {
public:
    explicit GridCodes(int32_t index) : m_index(index), m_grid(g_DsGrids.Get(index)) {}
    double operator()(int x, int y) const
    {
        if (m_grid && x >= 0 && x < m_grid->width && y >= 0 && y < m_grid->height) {
            const RValue& cell = m_grid->cells[x + y * m_grid->width];
            if (RValue_GetKind(&cell) == KIND_NUMBER) return cell.val;
        }
        return Cell(m_index, x, y).real();
    }

private:
    int32_t m_index;
    const CDS_Grid* m_grid;
};

void DrawCell(ksl::Frame& c, double code, double x, double y, int rotation, double colour, double alpha)
{
    ksl::draw_sprite_ext(c, spr::menu_shapes_spr, code, x, y, 1, 1, rotation, colour, alpha);
}

// The frame is the field's outline: slanted edges two pixels thick climbing a pixel a row from
// the apex at the top and bottom, and sides three pixels wide; inside it is clear. At a whole
// pixel only bands along the outline are drawn, since a clear texel blended leaves the pixel as
// it was and the rasteriser would shade the whole clear inside. Shaken off the pixel grid, the
// sprite goes whole: pixel centres on texel edges could read another texel in a band.
void DrawFrame(ksl::Frame& c, double originX, double originY, const Value& colour, const Value& alpha)
{
    // Rows a band of a slanted edge spans.
    constexpr int kBand = 8;
    constexpr int kSprite = spr::board_frame_spr;
    const int w = ksl::sprite_get_width(c, kSprite).i32(), h = ksl::sprite_get_height(c, kSprite).i32();
    // Rows of each slanted cap.
    const int slant = w / 2 - 2;
    if (slant < 1 || h < 2 * slant || originX != std::floor(originX) || originY != std::floor(originY)) {
        ksl::draw_sprite_ext(c, kSprite, 0, originX, originY, 1, 1, 0, colour, alpha);
        return;
    }
    const double left = originX - ksl::sprite_get_xoffset(c, kSprite).real();
    const double top = originY - ksl::sprite_get_yoffset(c, kSprite).real();
    auto piece = [&](int x, int y, int width, int height) {
        ksl::draw_sprite_part_ext(c, kSprite, 0, x, y, width, height, left + x, top + y, 1, 1, colour, alpha);
    };
    for (int y0 = 0; y0 < slant; y0 += kBand) {
        const int y1 = std::min(y0 + kBand, slant), x = w / 2 - 2 - y1, width = y1 - y0 + 1;
        // Band y0 to y1 of the top cap and its mirror in the bottom one; the first holds the apex.
        for (const int y : {y0, h - y1}) {
            if (y0 == 0) {
                piece(x, y, w - 2 * x, y1 - y0);
                continue;
            }
            piece(x, y, width, y1 - y0);
            piece(w - x - width, y, width, y1 - y0);
        }
    }
    piece(0, slant, 3, h - 2 * slant);
    piece(w - 3, slant, 3, h - 2 * slant);
}

// Cells in column i of row j: 8 pixels a column, odd rows half a cell left, rows 4 pixels up.
double CellX(double originX, int i, int j) { return originX + 8 * i - 4 * (j % 2) - 8; }
double CellY(double originY, int j) { return originY - 4 * j - 8; }

// The palette's first six colours as numbers, read once a frame; a code outside the cell codes
// reads the palette itself, which raises as the runtime does.
class CellColours {
public:
    explicit CellColours(const Value& palette) : m_palette(palette)
    {
        for (int k = 0; k < 6; ++k) m_colours[k] = palette[k].real();
    }
    double Of(double code) const
    {
        if (code >= 0 && code <= 4 && code == std::floor(code)) return m_colours[int(code) + 1];
        return m_palette[int(std::clamp(std::isfinite(code) ? code : -2.0, -2.0, 1e6)) + 1].real();
    }

private:
    Value m_palette;
    double m_colours[6] = {};
};

void DrawCells(ksl::Frame& c, double originX, double originY, bool hideBlocks)
{
    const Value settings = game::Controller(v::user_settings);
    const CellColours colours(game::Controller(v::color));
    const bool ripple = bool(settings[setting::ripple_effect]);
    const double previewAlpha = settings[setting::preview_opacity].real();
    const GridCodes grid(GridId(c, v::grid)), future(GridId(c, v::future_grid)), ripples(GridId(c, v::automata_grid));
    const int width = Value(c.self()[v::board_width]).i32(), height = Value(c.self()[v::board_height]).i32();
    for (int j = 0; j < height; ++j) {
        const double py = CellY(originY, j);
        for (int i = 0; i < width; ++i) {
            const double code = grid(i, j);
            if (code == kWall) continue;
            const double preview = future(i, j);
            const double px = CellX(originX, i, j);
            if (code == kEmpty) {
                const double a = ripple ? std::clamp(ripples(i, j), -1.0, 1.0) : 0.0;
                DrawCell(c, 0, px, py, 0, colours.Of(kEmpty), 0.25 + 0.75 * a);
            }
            if (preview != kEmpty) DrawCell(c, preview, px, py, 1, colours.Of(preview), previewAlpha);
            if (!hideBlocks && code != kEmpty) DrawCell(c, code, px, py, 0, colours.Of(code), 1);
        }
    }
}

// The falling tetrad alone, where the cell pass hid it with the landed blocks.
void DrawTetrad(ksl::Frame& c, double originX, double originY)
{
    const Value tetrad = game::Controller(v::tetrad);
    const CellColours colours(game::Controller(v::color));
    const GridCodes grid(GridId(c, v::grid));
    for (int k = 0; k < 4; ++k) {
        const Value cell = tetrad[k];
        const int tx = cell[0].i32(), ty = cell[1].i32();
        const double code = grid(tx, ty);
        DrawCell(c, code, CellX(originX, tx, ty), CellY(originY, ty), 0, colours.Of(code), 1);
    }
}

// Bottom, left, right, top: one tetrad's diamond, where the setting puts it; it never shakes.
void DrawNextTetrad(ksl::Frame& c, int64_t halfWidth)
{
    constexpr int kOffsets[4][2] = {{0, 0}, {-4, -4}, {4, -4}, {0, -8}};
    const Value settings = game::Controller(v::user_settings);
    const CellColours colours(game::Controller(v::color));
    const Value place = settings[setting::next_block_location];
    const Value nx = Value(double(halfWidth)) + Value(c.self()[v::future_position_x])[place.i32()];
    const Value ny = Value(c.self()[v::future_position_y])[place.i32()];
    const Value queue = game::Controller(v::block_queue);
    for (int k = 0; k < 4; ++k) {
        const double block = ksl::ds_list_find_value(c, queue, k).real();
        DrawCell(c, block, (nx + kOffsets[k][0]).real(), (ny + kOffsets[k][1]).real(), 0, colours.Of(block), 1);
    }
}

// A HUD surface at (0, 0): only the parts its last render covered, the whole of it while no render
// has said. The parts share the surface's texture, so they go in one batch.
void DrawHudSurface(ksl::Frame& c, const ksl::Var& surface, const ksl::Var& covered)
{
    const Value parts = c.self()[covered];
    if (!bool(ksl::is_array(c, parts))) {
        ksl::draw_surface(c, c.self()[surface], 0, 0);
        return;
    }
    const Value id = c.self()[surface];
    const int count = parts.length();
    for (int k = 0; k + 3 < count; k += 4) {
        const Value x = parts[k], y = parts[k + 1], w = parts[k + 2], h = parts[k + 3];
        if (w <= Value(0) || h <= Value(0)) continue;
        ksl::draw_surface_part(c, id, x, y, w, h, x, y);
    }
}

void DrawHud(ksl::Frame& c)
{
    // Dirty but not stale when only the clock moved: a render would draw what the surface holds.
    if (bool(c.self()[v::values_surf_dirty])) {
        if (bool(c.self()[v::values_surf_stale])) ksl::call(c, c.self()[v::UpdateValuesSurf]);
        else c.self()[v::values_surf_dirty] = false;
    }
    if (!bool(ksl::surface_exists(c, c.self()[v::titles_surf]))) ksl::call(c, c.self()[v::UpdateTitlesSurf]);
    DrawHudSurface(c, v::titles_surf, v::titles_surf_part);
    if (!bool(ksl::surface_exists(c, c.self()[v::values_surf]))) ksl::call(c, c.self()[v::UpdateValuesSurf]);
    DrawHudSurface(c, v::values_surf, v::values_surf_part);
    const Value at = c.self()[v::pos_value_time];
    ksl::callMember(c, c.self()[v::txt_value_time], v::draw, ksl::at(at, v::x), ksl::at(at, v::y));
}

Value Lettering(ksl::Frame& c, const Value& text, const Value& key) { return ksl::call(c, c.global()[v::lettering], text, key); }

// Newest first; every slot and line keeps its own cached element.
void DrawPopups(ksl::Frame& c)
{
    const int length = Value(c.self()[v::combo_len]).i32();
    if (length <= 0) return;
    const Value combos = c.self()[v::combos], x = c.self()[v::combo_x];
    const Value colour = Value(game::Controller(v::color))[4];
    for (int k = length - 1; k >= 0; --k) {
        const Value combo = combos[k];
        if (!bool(ksl::is_struct(c, combo))) {
            ksl::call(c, c.global()[v::trace], "NO STRUCT??");
            continue;
        }
        const Value slot = ksl::string(c, k);
        const Value a = ksl::at(combo, v::a);
        for (const auto& [line, key, y] : {std::tuple{&v::txt_0, "combo_0-", &v::y_0}, std::tuple{&v::txt_1, "combo_1-", &v::y_1}}) {
            Value element = Lettering(c, ksl::at(combo, *line), Value(key) + slot);
            element = ksl::callMember(c, ksl::callMember(c, element, v::blend, colour, a), v::align, 0);
            ksl::callMember(c, element, v::draw, x, ksl::at(combo, *y));
        }
    }
    ksl::draw_set_alpha(c, 1);
    ksl::draw_set_colour(c, kWhite);
}

// A name from a player's pack, shown as it stands rather than read as markup.
Value Escaped(ksl::Frame& c, const Value& text) { return ksl::call(c, c.global()[v::escape_markup], ksl::string(c, text)); }

// The music's state: version and mode, the pack's errors at the right, the loops, and while a
// loop with a progression plays, its sounding groups and a bar of the loop still to play.
void DrawOverlay(ksl::Frame& c, int64_t width)
{
    const Value color = game::Controller(v::color);
    const Value audio = obj::audio_obj;
    const Value mode = game::Controller(v::game_mode);
    Value info = Value("[superfont_small]") + game::Controller(v::game_version) + " " +
                 Value(game::Controller(v::game_mode_names))[mode.i32()];
    const Value log = ksl::at(audio, v::error_log);
    Value errors = "";
    for (int k = ksl::ds_list_size(c, log).i32() - 1; k >= 0; --k) errors = errors + Escaped(c, ksl::ds_list_find_value(c, log, k));
    Value column = Lettering(c, Value("[superfont_small]") + errors, Value());
    column = ksl::callMember(c, ksl::callMember(c, column, v::blend, color[2], 1), v::align, 0);
    column = ksl::callMember(c, column, v::wrap, kErrorColumn);
    ksl::callMember(c, column, v::draw, double(width - kErrorColumn), 0);

    const Value current = ksl::at(audio, v::current_loop_name), next = ksl::at(audio, v::next_loop_name);
    if (!current.isUndefined()) info = info + "\nCURRENT: " + Escaped(c, current);
    if (!next.isUndefined()) info = info + "\nNEXT: " + Escaped(c, next);
    const Value loop = ksl::at(audio, v::current_loop);
    const Value loopLength = ksl::at(audio, v::loop_len);
    // A loop without a length has no part left to show.
    if (!loop.isUndefined() && bool(ksl::ds_exists(c, loop, kDsTypeMap)) && loopLength > 0) {
        const Value name = ksl::ds_map_find_value(c, loop, "progression");
        const Value played = ksl::at(audio, v::loop_t);
        const Value prog = name.isUndefined() ? Value() : ksl::ds_map_find_value(c, ksl::at(audio, v::progression), name);
        if (!prog.isUndefined()) {
            const Value left = 1 - played / loopLength, share = (loopLength - played) / loopLength;
            const double steps = ksl::ds_list_size(c, prog).real();
            const Value group = ksl::ds_list_find_value(c, prog, std::min(std::floor(steps * share.real()), steps - 1));
            info = info + "\nPROG: " + Escaped(c, name);
            const char* const labels[] = {"\nDROP GROUP: ", "\nMOVE GROUP: ", "\nCLEAR GROUP: ", "\nCOMBO GROUP: "};
            for (int k = 0; k < 4; ++k) info = info + labels[k] + Escaped(c, ksl::ds_list_find_value(c, group, k));
            ksl::draw_set_colour(c, color[4]);
            ksl::draw_rectangle(c, 0, 0, left * double(width), 1, false);
        }
    }
    const Value text = ksl::callMember(c, Lettering(c, info, Value()), v::blend, color[1], 1);
    ksl::callMember(c, text, v::draw, 4, 0);
    ksl::draw_set_colour(c, kWhite);
}
}  // namespace

KSL_OBJECT_EVENT(board_obj, Draw, 0)
{
    if (bool(c.self()[v::paused])) return;
    const Value settings = game::Controller(v::user_settings);
    const int64_t halfWidth = int64_t(game::Controller(v::width).real()) / 2;
    const Value shake = settings[setting::board_shake];
    const double originX = (game::BuiltinVariable(c, "x") + Value(c.self()[v::board_offset_x]) * shake).real();
    const double originY = (game::BuiltinVariable(c, "y") + Value(c.self()[v::board_offset_y]) * shake).real();

    const Value pool = c.self()[v::bg_geometry];
    for (int i = ksl::array_length(c, pool).i32() - 1; i >= 0; --i) ksl::callMember(c, pool[i], v::Draw);
    const Value frame = c.self()[v::frame_color];
    DrawFrame(c, originX, originY, ksl::at(frame, v::col), ksl::at(frame, v::alpha));

    const Value mode = game::Controller(v::game_mode);
    const bool hideBlocks = mode == Value(kImpossibleMode) && game::Controller(v::level) == Value(kHiddenLevel) &&
                            !(game::Controller(v::state) == Value(game_state::gameplay_end));
    DrawCells(c, originX, originY, hideBlocks);
    if (hideBlocks) DrawTetrad(c, originX, originY);
    DrawNextTetrad(c, halfWidth);
    if (!(mode == Value(kRelaxedMode))) {
        DrawHud(c);
        DrawPopups(c);
    }
    if (bool(settings[setting::soundtest])) DrawOverlay(c, int64_t(game::Controller(v::width).real()));
}
