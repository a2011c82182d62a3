// Step 2 of a text model's build: the element's marked-up text becomes rows of the glyph grid
// (one per drawable character) and of the control grid (one per change of drawing state).
// The text sits in the library's byte buffer, where tags are cut in place: their separators
// become zero bytes and the parameters are read back as strings.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "game/scripts/text/generator_grids.h"
#include "game/scripts/text/lettering.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/Asset_Lookup.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_Tables.h"

using ksl::Value;
using lettering::GridOf;
using lettering::kMaxRows;

// Turns the element's text into glyph rows and control rows in a single pass. Run takes its inputs
// from the shared generator state, copies the text into the buffer, settles the direction, selects
// the starting font and then decodes character by character. Outside a tag, Emit writes rows;
// inside one, separators are cut until the closing bracket, when CloseTag, Dispatch and
// ApplyAlignment run in that order. Each glyph row stores how many control rows came before it,
// which ties the two grids together. The row counts go back into the state for the caller.
KSL_VAR(__lettering_gen_2_parser)
KSL_VAR(__lettering_buffer)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_control_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__lettering_vbuff_pos_grid)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_external_sound_map)
KSL_VAR(__element)
KSL_VAR(__text)
KSL_VAR(__starting_font)
KSL_VAR(__starting_colour)
KSL_VAR(__starting_halign)
KSL_VAR(__starting_valign)
KSL_VAR(__ignore_command_tags)
KSL_VAR(__glyph_count)
KSL_VAR(__control_count)
KSL_VAR(__overall_bidi)
KSL_VAR(__has_devanagari)
KSL_VAR(__has_arabic)
KSL_VAR(__has_hebrew)
KSL_VAR(__has_thai)
KSL_VAR(__has_r2l)
KSL_VAR(__valign)
KSL_VAR(__glyph_data_grid)
KSL_VAR(__glyphs_map)
KSL_VAR(__is_krutidev)
KSL_VAR(__style_regular)
KSL_VAR(__style_bold)
KSL_VAR(__style_italic)
KSL_VAR(__style_bold_italic)

namespace {

// The alpha byte above a 24-bit colour. It is 64 bits wide so that the top bit is not taken for a
// sign.
constexpr int64_t kOpaque = 0xFF000000;
constexpr int kSeekStart = 0;
constexpr int kControlColumns = 2;
// The name of the events that play a sound when the typist reaches them.
constexpr const char* kAudioEvent = "__lettering_audio_playback__";

// Command ids of the tag map.
enum Command : int {
    // These numbers must agree with the ones stored in the command tag map, since Dispatch
    // switches on what it finds there.
    kReset = 0,
    kFontEnd = 1,
    kColourEnd = 2,
    kAlphaEnd = 3,
    kScaleEnd = 4,
    kPage = 6,
    kScale = 7,
    kScaleStack = 8,
    kAlpha = 10,
    // Ids 11 to 20 are the alignments, with the vertical ones, 14 to 16, in the middle of the
    // range.
    kHalignLeft = 11,
    kHalignJustify = 20,
    kValignTop = 14,
    kValignBottom = 16,
    kNbsp = 21,
    kCycle = 22,
    kCycleEnd = 23,
    // The four styles must stay consecutive: Dispatch subtracts this id to index kStyles.
    kRegular = 24,
    kBold = 25,
    kItalic = 26,
    kBoldItalic = 27,
    kSurface = 28,
    kRegion = 29,
    kRegionEnd = 30,
    kZwsp = 31,
};

// The horizontal alignment of ids 11 to 20, -1 for the vertical ones.
constexpr int kHalignOf[] = {0, 1, 2, -1, -1, -1, 3, 4, 5, 6};

struct StyleLink {
    // Names the field of the font record that holds the linked font's name.
    const ksl::Var* link;
    const char* missing;  // before the font name when the link is undefined
    const char* owner;    // inside the parenthesis when the linked font is not registered
};

// In the order of the ids 24 to 27: bold is 25, and 25 - 24 picks entry 1.
const StyleLink kStyles[] = {
    {&v::__style_regular, "Regular style not set for font ", " not found (regular style for "},
    {&v::__style_bold, "Bold style not set for font ", " not found (bold style for "},
    {&v::__style_italic, "Italic style not set for font ", " not found (italic style for "},
    {&v::__style_bold_italic, "Bold-Italic style not set for font ", " not found (bold-italic style for "},
};

Value Quoted(const Value& text) { return Value("\"") + text + "\""; }

// The columns 0 to 7 of a row the parser makes itself.
struct OwnRow {
    double unicode;
    int64_t bidi;
    double width;
    double height;
    double fontHeight;
    double separation;
};

// The state of one parse, made afresh for each call of the script. It keeps a reference to the
// frame and so must not outlive it, and the model it writes its flags to is the frame's self. The
// grids and the buffer are the library's own and are reused from text to text, so old cells can
// still be in them.
class Parser {
public:
    explicit Parser(ksl::Frame& frame) : c(frame), model(frame.self()) {}

    // False when a font without a space ended the parse.
    bool Run();

private:
    ksl::Frame& c;
    ksl::ObjectRef model;

    Value state, element, buffer;
    int glyphGrid = 0, controlGrid = 0, wordGrid = 0, vbuffGrid = 0;
    // The widths of the two grids, remembered so that Grow need not ask for them. A resize that
    // bypasses Grow would leave them stale.
    int glyphRows = 0, controlRows = 0;
    bool rowsDropped = false;

    Value startingFont, startingValign;
    // Kept as the element gives it; kOpaque is added where the drawing state is set.
    int64_t startingColour = 0;
    bool ignoreCommands = false;

    // Each is both the number of rows written and the index of the next one.
    int glyphCount = 0, controlCount = 0;
    // The codes of the last two rows as they were written, so after shaping. They are undefined at
    // the start of the text and negative after an image.
    Value glyphPrev, glyphPrevPrev;
    // joinNext tells whether the last Arabic letter connects to the one after it. bracketEscape is
    // set between the two brackets of a doubled "[[".
    bool joinNext = false, bracketEscape = false;

    // SelectFont replaces these together with the two measures and the lookup cache below; they
    // are valid only as a set.
    Value fontName, fontData, fontGrid, fontMap;
    Value spaceWidth, lineHeight;
    // Glyph data rows of the current font for codes below 256, looked up once each: -2 not yet
    // looked up, -1 missing.
    static constexpr int kNotLooked = -2;
    // The zeros it starts with would mean row 0, so SelectFont has to fill it before the first
    // lookup.
    std::array<int32_t, 256> lowRows = {};

    // Alpha in bits 24 to 31, colour in the 24 bits below.
    int64_t stateColour = 0;
    Value stateHalign;
    Value effectFlags = 0;
    Value stateScale = 1;
    // The first row that still has to be multiplied by stateScale.
    int scaleStart = 0;

    int pos = 0;  // read position in the buffer
    // The offset just past the opening bracket, or -1 outside a tag.
    int tagStart = -1;
    // Includes the command name: "[scale,2]" ends with 2.
    int tagParameterCount = 0;
    Value tagParameters;
    Value tagCommandName = "";
    // Requests from the current tag, undefined when it makes none; ApplyAlignment consumes them.
    Value newHalign, newValign;

    // A number over a number is written in place: most of a parse's writes, and the built-in's
    // checks and release cost more than the write.
    void Set(int grid, int row, int column, const Value& value) { Set(GridOf(grid), grid, row, column, value); }
    // The same with the grid already looked up (g is GridOf(grid)), for a row's many columns.
    void Set(CDS_Grid* g, int grid, int row, int column, const Value& value)
    {
        if (g && g->cells && DS_IsPlain(&value.v) && row >= 0 && row < g->width && column >= 0 &&
            column < g->height) {
            // Rows run along the grid's width, so the columns of one row lie a full width apart:
            // in a grid 10 wide, row 3 of column 2 is cell 23. The product is taken in 64 bits so
            // that it cannot overflow an int.
            RValue* cell = &g->cells[row + int64_t(column) * g->width];
            // A cell holding a value that needs releasing must go through the built-in, or the old
            // value would leak.
            if (!RValue_NeedsRelease(cell)) {
                *cell = value.v;
                return;
            }
        }
        DsGrid_Set(grid, row, column, &value.v);
    }
    // The text's bytes, read in place: the parse only overwrites bytes within them.
    const uint8_t* bytes = nullptr;
    int32_t byteCount = 0;
    // Zero outside the buffer, which Run reads as the end of the text. A character cut off at the
    // very end therefore cannot lead to a read past the bytes.
    int Byte(int at) const { return at >= 0 && at < byteCount ? bytes[at] : 0; }
    Value GlyphDataRow(int64_t code);

    void DropRows();
    bool Grow(int grid, int& rows, int row, int columns, int limit);
    bool GlyphRow(int row, int limit = kMaxRows - 1);
    bool ControlRow(int row);
    void WriteControl(int64_t type, const Value& data);
    void PutOwnRow(const OwnRow& row);
    bool WriteOwnRow(const OwnRow& row);
    void WriteImageRow(double unicode, const Value& width, const Value& height,
                       std::initializer_list<std::pair<int, Value>> cells);
    void WriteSprite(const Value& name);
    void WriteSurface();
    void Bookkeeping(const Value& code);
    bool SelectFont(const Value& name);
    void CloseScaleRun();

    void FindDirection();
    void Emit(int64_t code);
    void WriteFontGlyph(int64_t code);
    void WriteWhitespace(int64_t code);
    void CloseTag();
    bool Dispatch();
    void ApplyAlignment();
    bool SelectStyle(const StyleLink& style);
    void ColourLiteralOrUnknown();
    void SetColour(int64_t colour);
    void SetEffect(const Value& effect, bool on);

    // The shaping tables of the library's glyph data, fetched when the first such character comes.
    Value glyphData;
    Value Table(const ksl::Var& name);
    bool InTable(const ksl::Var& name, const Value& code) { return bool(ksl::ds_map_find_value(c, Table(name), code)); }
    Value PeekCode(int at) { return __lettering_buffer_peek_unicode(c, buffer, at); }
    int64_t ShapeArabic(int64_t code);
    int64_t PlaceThai(int64_t code);
    void StartCycle();
};

void Parser::DropRows()
{
    // One message per parse, however many rows are refused.
    if (rowsDropped) return;
    rowsDropped = true;
    __lettering_trace(c, lettering::kRowsDropped);
}

// Doubles the grid until it has the row; false at or past the limit. The limit is tested first:
// a grid an earlier text or this one's length grew to the cap has rows past it. Growth goes up
// to the cap rather than the limit, so that the terminator's row never needs a resize of its own.
bool Parser::Grow(int grid, int& rows, int row, int columns, int limit)
{
    if (row >= limit) {
        DropRows();
        return false;
    }
    if (row < rows) return true;
    // With 64 rows, asking for row 64 gives 128. The row + 1 covers a grid of width 0, where
    // doubling gets nowhere, and since the row is below the limit the capped size still holds it.
    rows = std::min(std::max(rows * 2, row + 1), kMaxRows);
    ksl::ds_grid_resize(c, grid, rows, columns);
    return true;
}

// The glyph grid keeps its last row for the terminator; the word and position grids grow with it.
bool Parser::GlyphRow(int row, int limit)
{
    const int before = glyphRows;
    if (!Grow(glyphGrid, glyphRows, row, GLYPH_COLUMNS, limit)) return false;
    if (glyphRows != before) {
        // They are resized only when the glyph grid has really grown, so an ordinary row costs no
        // more than the comparison.
        ksl::ds_grid_resize(c, wordGrid, glyphRows, GLYPH_COLUMNS);
        ksl::ds_grid_resize(c, vbuffGrid, glyphRows, GLYPH_COLUMNS);
    }
    return true;
}

bool Parser::ControlRow(int row)
{
    // There is no terminator among the controls, so they may use the whole cap.
    return Grow(controlGrid, controlRows, row, kControlColumns, kMaxRows);
}

void Parser::WriteControl(int64_t type, const Value& data)
{
    // A refused control does not raise controlCount, so the glyph rows never point past the rows
    // that exist.
    if (!ControlRow(controlCount)) return;
    Set(controlGrid, controlCount, CONTROL_TYPE, Value::Int64(type));
    Set(controlGrid, controlCount, CONTROL_DATA, data);
    // Glyph rows written from now on carry the higher count. The two opening controls give the
    // first glyph 2; after a colour tag the next glyph carries 3.
    ++controlCount;
}

void Parser::Bookkeeping(const Value& code)
{
    // Called after the row's cells are written, because until then glyphCount is the row being
    // filled.
    ++glyphCount;
    glyphPrevPrev = glyphPrev;
    glyphPrev = code;
}

// Columns a row of our own does not list are cleared, so that nothing of an earlier text shows.
void Parser::PutOwnRow(const OwnRow& row)
{
    const Value zero = 0;
    // In column order, with the position in columns 2 and 3 left at 0. The row must already exist:
    // this method neither grows the grid nor counts the row.
    const Value cells[] = {row.unicode, Value::Int64(row.bidi), 0, 0, row.width, row.height, row.fontHeight,
                           row.separation};
    CDS_Grid* const g = GridOf(glyphGrid);
    for (int col = 0; col <= GLYPH_SEPARATION; ++col) Set(g, glyphGrid, glyphCount, col, cells[col]);
    for (int col = GLYPH_LEFT_OFFSET; col <= GLYPH_BILINEAR; ++col) Set(g, glyphGrid, glyphCount, col, zero);
    for (int col = GLYPH_SPRITE_INDEX; col <= GLYPH_IMAGE_SPEED; ++col) Set(g, glyphGrid, glyphCount, col, zero);
    Set(g, glyphGrid, glyphCount, GLYPH_CONTROL_COUNT, controlCount);
}

bool Parser::WriteOwnRow(const OwnRow& row)
{
    if (!GlyphRow(glyphCount)) return false;
    PutOwnRow(row);
    Bookkeeping(row.unicode);
    // Whitespace, images and page breaks cut an Arabic word, so the next letter takes its initial
    // or isolated form.
    joinNext = false;
    return true;
}

// An in-line sprite or surface: a row sized by the image, with the columns that draw it.
void Parser::WriteImageRow(double unicode, const Value& width, const Value& height,
                           std::initializer_list<std::pair<int, Value>> cells)
{
    // WriteOwnRow moves glyphCount on, so the row is remembered for the extra cells.
    const int row = glyphCount;
    if (!WriteOwnRow({unicode, BIDI_SYMBOL, width.real(), height.real(), height.real(), width.real()})) return;
    // PutOwnRow has left a 0 here, but a page's __get_vertex_buffer takes any defined range, 0
    // included, as MSDF.
    Set(glyphGrid, row, GLYPH_MSDF_PXRANGE, Value());
    for (const auto& [col, value] : cells) Set(glyphGrid, row, col, value);
}

// [name], [name,frame] or [name,frame,speed]: without a frame the sprite animates from frame 0.
void Parser::WriteSprite(const Value& name)
{
    const Value sprite = ksl::asset_get_index(c, name);
    Value frame = 0;
    Value speed = 0.1;
    if (tagParameterCount >= 2) {
        frame = ksl::real(c, tagParameters[1]);
        // Naming a frame stops the animation unless a speed follows: a frame of 2 alone stays on
        // 2, while 2 and 0.5 start at 2 and advance by 0.5. With no frame the speed is 0.1.
        speed = tagParameterCount >= 3 ? ksl::real(c, tagParameters[2]) : Value(0);
    }
    // Negative codes mark the images, -1 here and -2 for a surface, and cannot equal a decoded
    // character.
    WriteImageRow(-1, ksl::sprite_get_width(c, sprite), ksl::sprite_get_height(c, sprite),
                  {{GLYPH_SPRITE_INDEX, sprite}, {GLYPH_IMAGE_INDEX, frame}, {GLYPH_IMAGE_SPEED, speed}});
}

// [surface,id]: the whole surface's texture, drawn at its own size.
void Parser::WriteSurface()
{
    const Value surface = ksl::real(c, tagParameters[1]);
    WriteImageRow(-2, ksl::surface_get_width(c, surface), ksl::surface_get_height(c, surface),
                  {{GLYPH_TEXTURE, ksl::surface_get_texture(c, surface)},
                   {GLYPH_U0, 0},
                   {GLYPH_U1, 1},
                   {GLYPH_V0, 0},
                   {GLYPH_V1, 1}});
}

bool Parser::SelectFont(const Value& name)
{
    fontName = name;
    fontData = __lettering_get_font_data(c, name);
    // The font alone sets this flag, whatever characters the text holds.
    if (bool(ksl::at(fontData, v::__is_krutidev))) model[v::__has_devanagari] = true;
    fontGrid = ksl::at(fontData, v::__glyph_data_grid);
    fontMap = ksl::at(fontData, v::__glyphs_map);
    // The cached numbers are rows of the previous font's grid and would pick wrong glyphs in this
    // one.
    lowRows.fill(kNotLooked);
    // Whitespace rows get their width and height from the space, so a font without one cannot be
    // used, and false ends the parse.
    const Value space = ksl::ds_map_find_value(c, fontMap, 32);
    if (space.isUndefined()) {
        __lettering_error(c, "The space character is missing from font definition for ", Quoted(name));
        return false;
    }
    spaceWidth = ksl::ds_grid_get(c, fontGrid, space, glyph::width);
    lineHeight = ksl::ds_grid_get(c, fontGrid, space, glyph::font_height);
    return true;
}

void Parser::CloseScaleRun()
{
    // A scale is applied to its whole run at once, when the run ends, so this must be called
    // before stateScale changes. In "[scale,2]AB[scale,3]C", A and B are doubled when the second
    // tag arrives and C opens the next run.
    if (stateScale != 1)
        ksl::ds_grid_multiply_region(c, glyphGrid, scaleStart, GLYPH_X, glyphCount, GLYPH_FONT_SCALE, stateScale);
    scaleStart = glyphCount;
}

// The paragraph runs the way of its first strong character outside tags; left to right without one.
void Parser::FindDirection()
{
    const Value bidiMap = ksl::at(c.global()[v::__lettering_glyph_data], v::__bidi_map);
    const int bytes = ksl::string_byte_length(c, ksl::at(element, v::__text)).i32();
    int64_t direction = BIDI_L2R;
    bool inTag = false, escape = false;
    // The byte length is an upper limit, as each turn reads at least one byte; the zero after the
    // text usually ends the loop earlier.
    for (int i = 0; i < bytes; ++i) {
        const Value code = __lettering_buffer_read_unicode(c, buffer);
        if (code == 0) break;
        if (inTag) {
            if (code == 93) inTag = false;
            continue;
        }
        if (code == 91 && !ignoreCommands) {
            const Value next = __lettering_buffer_peek_unicode(c, buffer, ksl::buffer_tell(c, buffer));
            // In "[[" the first bracket sets escape and the second clears it. Both then fall
            // through to be classified as text instead of opening a tag.
            if (next == 91) {
                escape = true;
            } else if (escape) {
                escape = false;
            } else {
                inTag = true;
                continue;
            }
        }
        int64_t kind = BIDI_L2R;
        // A code missing from the map counts as left to right and would settle the direction, so
        // this range is given its class without a lookup.
        if (code >= 0x4E00 && code <= 0x9FFF) {
            kind = BIDI_ISOLATED;
        } else {
            const Value mapped = ksl::ds_map_find_value(c, bidiMap, code);
            if (!mapped.isUndefined()) kind = mapped.i64();
        }
        // Classes from BIDI_R2L upwards are all stored as plain BIDI_R2L; the remaining classes
        // are neutral and the search goes on.
        if (kind == BIDI_L2R || kind >= BIDI_R2L) {
            direction = kind == BIDI_L2R ? BIDI_L2R : BIDI_R2L;
            break;
        }
    }
    // The reads have moved the buffer's own position, which Run set to the start.
    ksl::buffer_seek(c, buffer, kSeekStart, 0);
    ksl::at(state, v::__overall_bidi) = double(direction);
}

bool Parser::Run()
{
    const ksl::ObjectRef global = c.global();
    state = global[v::__lettering_generator_state];
    element = ksl::at(state, v::__element);
    buffer = global[v::__lettering_buffer];
    glyphGrid = Value(global[v::__lettering_glyph_grid]).i32();
    controlGrid = Value(global[v::__lettering_control_grid]).i32();
    wordGrid = Value(global[v::__lettering_word_grid]).i32();
    vbuffGrid = Value(global[v::__lettering_vbuff_pos_grid]).i32();

    const Value text = ksl::at(element, v::__text);
    startingFont = ksl::at(element, v::__starting_font);
    startingColour = Value(ksl::at(element, v::__starting_colour)).i64();
    stateHalign = ksl::at(element, v::__starting_halign);
    startingValign = ksl::at(element, v::__starting_valign);
    ignoreCommands = bool(Value(ksl::at(element, v::__ignore_command_tags)));

    // Checked before the buffer or the grids are touched.
    if (startingFont.isUndefined()) {
        __lettering_error(c, "The default font has not been set\nCheck that you've added fonts to Lettering "
                             "(lettering_font_add() / lettering_font_add_from_sprite() etc.)");
        return false;
    }

    ksl::buffer_seek(c, buffer, kSeekStart, 0);
    ksl::buffer_write(c, buffer, int(BUFFER_STRING), text);
    // Eight zero bytes after the text's own terminator, so that a peek beyond the last character
    // meets zeros and not the remains of a longer earlier text.
    ksl::buffer_write(c, buffer, int(BUFFER_U64), 0);
    ksl::buffer_seek(c, buffer, kSeekStart, 0);
    // Taken after the writes, which may enlarge the buffer and move its bytes. Without a buffer
    // byteCount stays 0, and the loop below ends at once.
    if (const IBuffer* store = Buffer_Get(buffer.i32())) {
        bytes = store->Data();
        byteCount = store->Size();
    }

    // A direction the caller has settled is kept; any other value is replaced by what the text
    // shows.
    const Value given = ksl::at(state, v::__overall_bidi);
    if (given != BIDI_L2R && given != BIDI_R2L) FindDirection();

    glyphRows = ksl::ds_grid_width(c, glyphGrid).i32();
    controlRows = ksl::ds_grid_width(c, controlGrid).i32();
    // An estimate from the character count, tags included: 10 characters ask for 12 rows. Tags
    // that write many rows can exceed it, and GlyphRow then grows the grid. A grid that is already
    // wider stays as it is.
    const int expected = std::min(ksl::string_length(c, text).i32() + 2, kMaxRows);
    if (glyphRows < expected) {
        ksl::ds_grid_resize(c, glyphGrid, expected, GLYPH_COLUMNS);
        glyphRows = expected;
    }
    if (ksl::ds_grid_width(c, wordGrid).i32() < glyphRows) ksl::ds_grid_resize(c, wordGrid, glyphRows, GLYPH_COLUMNS);
    if (ksl::ds_grid_width(c, vbuffGrid).i32() < glyphRows) ksl::ds_grid_resize(c, vbuffGrid, glyphRows, GLYPH_COLUMNS);

    if (!SelectFont(startingFont)) return false;
    stateColour = startingColour | kOpaque;
    // The alignment and the colour open the control grid, so the first glyph already has a
    // complete state behind it.
    WriteControl(control::halign, stateHalign);
    WriteControl(control::colour, Value::Int64(stateColour));

    const int bytes = ksl::string_byte_length(c, text).i32();
    // The index merely bounds the loop, while pos does the reading and may advance several bytes
    // in a turn.
    for (int i = 0; i < bytes; ++i) {
        const int b = Byte(pos++);
        // This is the end of the text. The zeros cut into tags lie behind pos and are not met
        // here.
        if (b == 0) break;
        int64_t code = b;
        if ((b & 0xE0) == 0xC0) {
            // The bytes C3 A9 give (3 << 6) | 0x29, which is 233.
            code = (int64_t(b & 0x1F) << 6) | (Byte(pos) & 0x3F);
            pos += 1;
        } else if ((b & 0xF0) == 0xE0) {
            // The bytes E0 B8 B3 give (0x38 << 6) | 0x33, which is 0x0E33. The longest form below
            // works alike, with three following bytes.
            code = (int64_t(b & 0x0F) << 12) | (int64_t(Byte(pos) & 0x3F) << 6) | (Byte(pos + 1) & 0x3F);
            pos += 2;
        } else if ((b & 0xF8) == 0xF0) {
            code = (int64_t(b & 0x07) << 18) | (int64_t(Byte(pos) & 0x3F) << 12) | (int64_t(Byte(pos + 1) & 0x3F) << 6) |
                   (Byte(pos + 2) & 0x3F);
            pos += 3;
        } else if (b == 92 && Byte(pos) == 110) {
            // A backslash followed by the letter n, typed as two characters, counts as a line
            // break.
            code = 10;
            pos += 1;
        }
        if (tagStart < 0) {
            Emit(code);
            continue;
        }
        // pos has already passed the separator, so the byte to cut is at pos - 1. "scale,2]"
        // becomes two zero-terminated strings, and the count of 2 tells CloseTag how many to read.
        if (code == 44) {
            ++tagParameterCount;
            ksl::buffer_poke(c, buffer, pos - 1, int(BUFFER_U8), 0);
        } else if (code == 93) {
            ++tagParameterCount;
            ksl::buffer_poke(c, buffer, pos - 1, int(BUFFER_U8), 0);
            CloseTag();
            // CloseTag has cleared the alignment requests, Dispatch may set one, and
            // ApplyAlignment then acts on it; the order matters.
            if (!Dispatch()) return false;
            ApplyAlignment();
        }
    }

    // The last run has no later tag to close it.
    CloseScaleRun();
    if (bool(Value(model[v::__has_arabic])) || bool(Value(model[v::__has_hebrew]))) model[v::__has_r2l] = true;
    // An alignment tag in the text takes precedence over the element's own.
    if (Value(model[v::__valign]).isUndefined()) model[v::__valign] = startingValign;
    // Ordinary rows stop one short of the cap, so the terminator always has its row.
    GlyphRow(glyphCount, kMaxRows);
    // The terminator has code 0 and is not booked, which is why the reported count is glyphCount +
    // 1.
    PutOwnRow({0, BIDI_ISOLATED, 0, 0, 0, 0});
    ksl::at(state, v::__glyph_count) = glyphCount + 1;
    ksl::at(state, v::__control_count) = controlCount;
    return true;
}

void Parser::Emit(int64_t code)
{
    if (code == 91 && !ignoreCommands) {
        // Of two brackets, the first sees the second ahead and is drawn, which sets bracketEscape
        // at the end. The second finds the flag, clears it and writes nothing, so "[[" shows a
        // single bracket.
        const bool doubled = !bracketEscape && __lettering_buffer_peek_unicode(c, buffer, pos) == 91;
        if (!doubled) {
            if (bracketEscape) {
                bracketEscape = false;
                return;
            }
            tagStart = pos;
            tagParameterCount = 0;
            tagParameters = ksl::array_create(c, 0);
            return;
        }
    }
    // Tested before the control characters are dropped, since tab and line feed are below 32 too.
    if (code == 10 || code == 9 || code == 32 || code == 8203) {
        WriteWhitespace(code);
        return;
    }
    if (code < 32) return;
    if (code >= 0x0600 && code <= 0x06FF) {
        model[v::__has_arabic] = true;
        // This branch leaves joinNext alone, because shaping needs the value from the previous
        // letter; the other branch clears it.
        WriteFontGlyph(ShapeArabic(code));
    } else {
        joinNext = false;
        if (code >= 0x0900 && code <= 0x097F) {
            model[v::__has_devanagari] = true;
            // Written with the raw code and no measures, and without a lookup in the font.
            WriteOwnRow({double(code), 0, 0, 0, 0, 0});
        } else {
            int64_t write = code;
            if (code >= 0x0E00 && code <= 0x0E7F) {
                model[v::__has_thai] = true;
                write = PlaceThai(code);
            }
            if (code >= 0x0590 && code <= 0x05FF) model[v::__has_hebrew] = true;
            WriteFontGlyph(write);
        }
    }
    if (code == 91) bracketEscape = true;
}

Value Parser::GlyphDataRow(int64_t code)
{
    if (code < 0 || code >= int64_t(lowRows.size())) return ksl::ds_map_find_value(c, fontMap, double(code));
    int32_t& row = lowRows[size_t(code)];
    if (row == kNotLooked) {
        const Value found = ksl::ds_map_find_value(c, fontMap, double(code));
        // A missing code is remembered as -1 so that the map is not asked again; -2 still means
        // untried.
        row = found.isUndefined() ? -1 : found.i32();
    }
    return row < 0 ? Value() : Value(row);
}

void Parser::WriteFontGlyph(int64_t code)
{
    Value index = GlyphDataRow(code);
    // A character the font lacks shows as its space. The copied row then says 32, while glyphPrev
    // below keeps the code that was asked for.
    if (index.isUndefined()) index = GlyphDataRow(32);
    if (index.isUndefined()) {
        __lettering_trace(c, "Couldn't find glyph data for character code ", Value::Int64(code), " (",
                          ksl::chr(c, double(code)), ") in font ", Quoted(fontName));
        return;
    }
    if (!GlyphRow(glyphCount)) return;
    CDS_Grid* to = GridOf(glyphGrid);
    const CDS_Grid* from = GridOf(fontGrid.i32());
    if (to && from) {
        // The source columns land side by side from GLYPH_UNICODE on, so the glyph grid must keep
        // the font's column order over this stretch. The built-in in the other branch copies the
        // same block.
        to->ApplyGridRegion(DS_GRID_SET, from, index.i32(), glyph::unicode, index.i32(), glyph::bilinear, glyphCount,
                            GLYPH_UNICODE);
    } else {
        ksl::ds_grid_set_grid_region(c, glyphGrid, fontGrid, index, glyph::unicode, index, glyph::bilinear, glyphCount,
                                     GLYPH_UNICODE);
    }
    // Set separately because a font's row knows nothing of the controls of this text.
    Set(to, glyphGrid, glyphCount, GLYPH_CONTROL_COUNT, controlCount);
    Bookkeeping(double(code));
}

Value Parser::Table(const ksl::Var& name)
{
    if (glyphData.isUndefined()) glyphData = c.global()[v::__lettering_glyph_data];
    return ksl::at(glyphData, name);
}

// The presentation form that fits the neighbours; LAM with a following ALEF becomes one ligature.
int64_t Parser::ShapeArabic(int64_t code)
{
    auto diacritic = [](const Value& at) { return at >= 0x064B && at <= 0x0652; };
    int64_t write = code;
    int at = pos;
    Value next = PeekCode(at);
    if (code == 0x0644) {
        static constexpr int64_t kLigatures[][2] = {{0x0622, 0xFEF5}, {0x0623, 0xFEF7}, {0x0625, 0xFEF9}, {0x0627, 0xFEFB}};
        for (const auto& [alef, ligature] : kLigatures) {
            if (next != alef) continue;
            write = ligature;
            // The ALEF takes two bytes in UTF-8. Stepping over them keeps it from being written a
            // second time after the ligature.
            pos += 2;
            break;
        }
    }
    // Marks do not affect joining, so the search steps over them, two bytes each, to the next
    // letter.
    while (diacritic(next)) {
        at += 2;
        next = PeekCode(at);
    }
    const bool nextJoins = InTable(v::__arabic_join_prev_map, next);
    // A letter joined on both sides takes its medial form, one joined only to the next its initial
    // form, one joined only to the previous its final form, and one joined to neither its isolated
    // form.
    const ksl::Var& forms = joinNext ? (nextJoins ? v::__arabic_medial_map : v::__arabic_final_map)
                                     : (nextJoins ? v::__arabic_initial_map : v::__arabic_isolated_map);
    const Value form = ksl::ds_map_find_value(c, Table(forms), write);
    // A code the chosen table lacks is written as it is.
    if (!form.isUndefined()) write = form.i64();
    // A mark between two letters leaves them joined.
    if (!diacritic(Value(double(code)))) joinNext = InTable(v::__arabic_join_next_map, double(code));
    return write;
}

// The variant of a Thai mark or consonant that fits the characters around it; a tone mark before
// SARA AM on a consonant with an ascender is written here with its two following rows.
int64_t Parser::PlaceThai(int64_t code)
{
    int64_t write = code;
    if (InTable(v::__thai_top_map, double(write)) && glyphCount >= 1) {
        Value base = glyphPrev;
        // With a lower vowel in between, the consonant that carries the mark is one row further
        // back.
        if (InTable(v::__thai_lower_map, base) && glyphCount >= 2) base = glyphPrevPrev;
        if (!InTable(v::__thai_base_map, base)) return write;
        const Value next = PeekCode(pos);
        const bool saraAm = next == 0x0E33 || next == 0x0E4D;
        if (InTable(v::__thai_base_ascender_map, base)) {
            // The offsets lead to variants of the same mark: 0x0E48 becomes 0xF705 here, 0xF713 on
            // the next line and 0xF70A on a consonant without an ascender.
            if (!saraAm) return write + 0xE8BD;
            WriteFontGlyph(write + 0xE8CB);
            write = 0xF711;
            // For 0x0E48 followed by 0x0E33 the rows are 0xF713, 0xF711 and 0x0E32, the last
            // written by the caller. Followed by 0x0E4D, they are 0xF713 and 0xF711.
            if (next == 0x0E33) {
                WriteFontGlyph(0xF711);
                write = 0x0E32;
            }
            // The following character is now written, so its three bytes are skipped.
            pos += 3;
            return write;
        }
        return saraAm ? write : write + 0xE8C2;
    }
    if (InTable(v::__thai_upper_map, double(write)) && glyphCount >= 1 &&
        InTable(v::__thai_base_ascender_map, glyphPrev)) {
        static constexpr int64_t kUpper[][2] = {{0x0E31, 0xF710}, {0x0E34, 0xF701}, {0x0E35, 0xF702}, {0x0E36, 0xF703},
                                                {0x0E37, 0xF704}, {0x0E4D, 0xF711}, {0x0E47, 0xF712}};
        for (const auto& [plain, variant] : kUpper)
            if (write == plain) return variant;
        return write;
    }
    // Below a consonant with a descender the mark moves to a lower variant: 0x0E38 becomes 0xF718.
    if (InTable(v::__thai_lower_map, double(write)) && glyphCount >= 1 &&
        InTable(v::__thai_base_descender_map, glyphPrev))
        return write + 0xE8E0;
    const Value next = PeekCode(pos);
    // These two consonants change shape only when a lower mark follows, so this case looks ahead
    // instead of back.
    if ((write == 0x0E0D || write == 0x0E10) && InTable(v::__thai_lower_map, next)) return write == 0x0E0D ? 0xF70F : 0xF700;
    return write;
}

void Parser::WriteWhitespace(int64_t code)
{
    const double space = spaceWidth.real();
    const double height = lineHeight.real();
    switch (code) {
        // The break takes no width but keeps the line height, so an empty line still has a height.
        case 10: WriteOwnRow({10, BIDI_ISOLATED, 0, height, height, 0}); break;
        // A tab is four spaces wide wherever it stands: 32 pixels with a space of 8.
        case 9: WriteOwnRow({9, BIDI_WHITESPACE, 4 * space, height, height, 4 * space}); break;
        case 32: WriteOwnRow({32, BIDI_WHITESPACE, space, height, height, space}); break;
        default: WriteOwnRow({8203, BIDI_WHITESPACE, 0, height, height, 0}); break;
    }
}

void Parser::CloseTag()
{
    // Each read stops at a zero that was cut in place of a separator, so tagParameterCount reads
    // end just after the closing bracket.
    ksl::buffer_seek(c, buffer, kSeekStart, tagStart);
    for (int k = 0; k < tagParameterCount; ++k) tagParameters[k] = ksl::buffer_read(c, buffer, int(BUFFER_STRING));
    pos = ksl::buffer_tell(c, buffer).i32();
    tagStart = -1;
    // The closing bracket has counted one parameter itself, so element 0 exists even for an empty
    // tag.
    tagCommandName = tagParameters[0];
    newHalign = Value();
    newValign = Value();
}

// False when a font without a space ended the parse.
bool Parser::Dispatch()
{
    const ksl::ObjectRef global = c.global();
    const Value id = ksl::ds_map_find_value(c, global[v::__lettering_command_tag_lookup_accelerator], tagCommandName);
    // The first table that knows the name wins, in the order of the tests below. An effect thus
    // hides a colour of the same name, a colour hides a font, and a font hides a sprite.
    if (id.isUndefined()) {
        const Value name = tagCommandName;
        const Value opening = global[v::__lettering_effects];
        if (bool(ksl::ds_map_exists(c, opening, name))) {
            SetEffect(ksl::ds_map_find_value(c, opening, name), true);
            return true;
        }
        const Value closing = global[v::__lettering_effects_slash];
        if (bool(ksl::ds_map_exists(c, closing, name))) {
            SetEffect(ksl::ds_map_find_value(c, closing, name), false);
            return true;
        }
        const Value colours = global[v::__lettering_colours];
        if (bool(ksl::ds_map_exists(c, colours, name))) {
            SetColour(ksl::ds_map_find_value(c, colours, name).i64());
            return true;
        }
        if (bool(ksl::ds_map_exists(c, global[v::__lettering_typewriter_events], name))) {
            // The tag's own array, its name taken off, carries the arguments as strings.
            ksl::array_delete(c, tagParameters, 0, 1);
            // The event can keep this array, because Emit makes a new one for the next tag.
            WriteControl(control::event, __lettering_class_event(c, name, tagParameters));
            return true;
        }
        if (bool(ksl::ds_map_exists(c, global[v::__lettering_font_data], name))) return SelectFont(name);
        const Value asset = ksl::asset_get_type(c, name);
        if (asset == ASSET_SPRITE) {
            WriteSprite(name);
            return true;
        }
        if (asset == ASSET_SOUND) {
            // The sound's name stays element 0 of the data, its arguments after it.
            WriteControl(control::event, __lettering_class_event(c, kAudioEvent, tagParameters));
            return true;
        }
        const Value externalSounds = global[v::__lettering_external_sound_map];
        if (bool(ksl::ds_map_exists(c, externalSounds, name))) {
            // Element 0 is the value the map holds for the name, not the name itself.
            const Value sound = ksl::array_create(c, 1, ksl::ds_map_find_value(c, externalSounds, name));
            WriteControl(control::event, __lettering_class_event(c, kAudioEvent, sound));
            return true;
        }
        ColourLiteralOrUnknown();
        return true;
    }
    const int command = id.i32();
    switch (command) {
        case kReset:
            // The open run has to be multiplied by the old scale before the scale returns to 1.
            // Alignment, region and cycle data are not part of this reset.
            CloseScaleRun();
            if (fontName != startingFont && !SelectFont(startingFont)) return false;
            effectFlags = 0;
            stateScale = 1;
            stateColour = startingColour | kOpaque;
            WriteControl(control::effect_flags, effectFlags);
            WriteControl(control::colour, Value::Int64(stateColour));
            return true;
        case kFontEnd: return fontName == startingFont || SelectFont(startingFont);
        case kColourEnd:
            // Only the colour goes back to the start; the current alpha byte stays.
            stateColour = (stateColour & kOpaque) | startingColour;
            WriteControl(control::colour, Value::Int64(stateColour));
            return true;
        case kAlphaEnd:
            stateColour |= kOpaque;
            WriteControl(control::colour, Value::Int64(stateColour));
            return true;
        case kScaleEnd:
            CloseScaleRun();
            stateScale = 1;
            return true;
        case kPage: {
            const double height = lineHeight.real();
            // A page break is a row with code 0, which ApplyAlignment recognises as a break
            // already made.
            WriteOwnRow({0, BIDI_ISOLATED, 0, height, height, 0});
            return true;
        }
        case kScale:
        case kScaleStack:
            if (tagParameterCount <= 1) {
                __lettering_trace(c, command == kScale ? "Not enough parameters for [scale] tag!"
                                                       : "Not enough parameters for [scaleStack] tag!");
                return true;
            }
            CloseScaleRun();
            // One replaces the scale and the other multiplies it: after a scale of 2, a stacked
            // 1.5 gives 3.
            stateScale = command == kScale ? ksl::real(c, tagParameters[1]) : stateScale * ksl::real(c, tagParameters[1]);
            return true;
        case kAlpha: {
            // clamp reads only digit-led text; a signed amount such as "-1" is read as its number first.
            Value amount = tagParameters[1];
            if (amount.isString()) {
                const std::string text = amount.str();
                if (text.size() > 1 && text[0] == '-' && text[1] >= '0' && text[1] <= '9') amount = ksl::real(c, amount);
            }
            // Rounded down: 0.5 gives 127, which becomes 0x7F000000 above the colour bits.
            const int64_t alpha = ksl::floor(c, 255 * ksl::clamp(c, amount, 0, 1)).i64();
            stateColour = (stateColour & 0xFFFFFF) | (alpha << 24);
            WriteControl(control::colour, Value::Int64(stateColour));
            return true;
        }
        case kNbsp: {
            // A count is read only when it is the single parameter after the name; otherwise one
            // space is written. Zero or less writes none.
            const int64_t count = tagParameterCount == 2 ? ksl::real(c, tagParameters[1]).i64() : 1;
            const double space = spaceWidth.real();
            const double height = lineHeight.real();
            for (int64_t n = 0; n < count; ++n)
                if (!WriteOwnRow({160, BIDI_SYMBOL, space, height, height, space})) break;
            return true;
        }
        case kZwsp: WriteWhitespace(8203); return true;
        case kSurface: WriteSurface(); return true;
        case kCycle: StartCycle(); return true;
        case kCycleEnd:
            SetEffect(ksl::ds_map_find_value(c, global[v::__lettering_effects], "cycle"), false);
            // An undefined value ends the cycle data, as it does for a region.
            WriteControl(control::cycle, Value());
            return true;
        case kRegion:
            if (ksl::array_length(c, tagParameters) != 2) {
                __lettering_error(c, "[region] tags must contain a name e.g. [region,This is a region]");
                return true;
            }
            WriteControl(control::region, tagParameters[1]);
            return true;
        case kRegionEnd: WriteControl(control::region, Value()); return true;
        case kRegular:
        case kBold:
        case kItalic:
        case kBoldItalic: return SelectStyle(kStyles[command - kRegular]);
        // An id without a case does nothing, unless the range below takes it as an alignment.
        default: break;
    }
    // Id 15 gives the vertical value 1, and id 17 gives kHalignOf[6], which is 3.
    if (command >= kHalignLeft && command <= kHalignJustify) {
        if (command >= kValignTop && command <= kValignBottom)
            newValign = command - kValignTop;
        else
            newHalign = kHalignOf[command - kHalignLeft];
    }
    return true;
}

bool Parser::SelectStyle(const StyleLink& style)
{
    // The link is read from the current font, not the starting one, so after a switch to bold an
    // italic tag follows the bold font's own link. A missing link or an unregistered font leaves
    // the current font in use.
    const Value linked = ksl::at(fontData, *style.link);
    if (linked.isUndefined()) {
        __lettering_trace(c, style.missing, Quoted(fontName));
        return true;
    }
    if (!bool(ksl::ds_map_exists(c, c.global()[v::__lettering_font_data], linked))) {
        __lettering_trace(c, "Font ", Quoted(linked), style.owner, Quoted(fontName), ")");
        return true;
    }
    return SelectFont(linked);
}

void Parser::SetEffect(const Value& effect, bool on)
{
    // An effect's number is its bit position: effect 3 is the flag 8. The control always carries
    // the full set of flags, not the change.
    const int64_t bit = int64_t(1) << effect.i64();
    const int64_t flags = effectFlags.i64();
    effectFlags = Value::Int64(on ? flags | bit : flags & ~bit);
    WriteControl(control::effect_flags, effectFlags);
}

// [cycle,a,b,c,d]: four values of at least 1 packed a byte apart, the first lowest; missing ones are 0.
void Parser::StartCycle()
{
    int64_t packed = 0;
    for (int k = 1; k <= 4; ++k) {
        if (tagParameterCount <= k) continue;
        const double value = std::max(1.0, ksl::real(c, tagParameters[k]).real());
        // The values 10 and 20 pack to 10 + 20 * 256 = 5130. Fractions are cut off.
        packed |= int64_t(value) << (8 * (k - 1));
    }
    SetEffect(ksl::ds_map_find_value(c, c.global()[v::__lettering_effects], "cycle"), true);
    WriteControl(control::cycle, Value::Int64(packed));
}

void Parser::SetColour(int64_t colour)
{
    // A colour tag leaves an earlier alpha in force.
    stateColour = (colour & 0xFFFFFF) | (stateColour & kOpaque);
    WriteControl(control::colour, Value::Int64(stateColour));
}

void Parser::ColourLiteralOrUnknown()
{
    const Value name = tagCommandName;
    const Value first = ksl::string_char_at(c, name, 1);
    // One prefix character and up to six digits. Longer names go on to the decimal test and then
    // to the warning.
    if (ksl::string_length(c, name) <= 7 && (first == "$" || first == "#")) {
        const Value digits = ksl::string_delete(c, name, 1, 1);
        int64_t colour = startingColour;
        // The conversion raises an error on text that is not a number. Catching it here keeps a
        // mistyped colour from ending the parse; the starting colour is used in its place.
        ksl::Try(
            c, [&] { colour = lettering_rgb_to_bgr(c, ksl::real(c, Value("0x") + digits)).i64(); },
            [&](const Value&) {
                __lettering_trace(c, "Error! ", Quoted(digits), " could not be converted into a hexcode");
                colour = startingColour;
            });
        SetColour(colour);
        return;
    }
    const Value second = ksl::string_char_at(c, name, 2);
    if ((first == "d" || first == "D") && (second == "$" || second == "#")) {
        // Both prefix characters go. The decimal number is used as it stands, without the byte
        // swap that the hexadecimal form gets.
        const Value digits = ksl::string_delete(c, name, 1, 2);
        int64_t colour = startingColour;
        ksl::Try(
            c, [&] { colour = ksl::real(c, digits).i64(); },
            [&](const Value&) {
                __lettering_trace(c, "Error! ", Quoted(digits), " could not be converted into a decimal");
                colour = startingColour;
            });
        SetColour(colour);
        return;
    }
    Value text = name;
    for (int k = 1; k < tagParameterCount; ++k) text = text + "," + ksl::string(c, tagParameters[k]);
    __lettering_trace(c, Value("Warning! Unrecognised command tag [") + text + "]");
}

// After every tag: a new horizontal alignment breaks the line, a vertical one is set once.
void Parser::ApplyAlignment()
{
    // Repeating the alignment already in force writes no control and breaks no line.
    if (!newHalign.isUndefined() && newHalign != stateHalign) {
        stateHalign = newHalign;
        newHalign = Value();
        // Written before the break, so that the break's own row already counts the new alignment.
        WriteControl(control::halign, stateHalign);
        if (glyphCount > 0) {
            // After a line or page break another one would add an empty line. The existing break's
            // row is given one more control instead, as a new break would have carried: a row that
            // says 2 now says 3.
            if (glyphPrev != 10 && glyphPrev != 0) {
                WriteWhitespace(10);
            } else {
                Value raised = ksl::ds_grid_get(c, glyphGrid, glyphCount - 1, GLYPH_CONTROL_COUNT);
                Set(glyphGrid, glyphCount - 1, GLYPH_CONTROL_COUNT, raised + 1);
            }
        }
    }
    if (!newValign.isUndefined()) {
        const Value current = model[v::__valign];
        // Undefined until the first vertical tag. Repeating the same value is accepted; a
        // different one is reported and the first stays.
        if (current.isUndefined())
            model[v::__valign] = newValign;
        else if (current != newValign)
            __lettering_error(c, "In-line vertical alignment cannot be set more than once");
        newValign = Value();
    }
}

}  // namespace

KSL_SCRIPT(__lettering_gen_2_parser)
{
    Parser parser(c);
    // False tells the caller that the parse stopped early; a finished parse returns undefined.
    if (!parser.Run()) return false;
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_gen_2_parser)
{
    // Unbound, so that it runs with the model that calls it as self.
    c.global()[v::__lettering_gen_2_parser] = c.method(ksl_Script___lettering_gen_2_parser);
    return {};
}
