#include "tests/game/text/ElementGame.h"

#include <array>
#include <utility>

#include "runner/Variable/Variable_Names.h"

using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_VAR(__fit_scale)
KSL_VAR(__pad_bbox_l)
KSL_VAR(__pad_bbox_t)
KSL_VAR(__pad_bbox_r)
KSL_VAR(__pad_bbox_b)
KSL_VAR(__pages)
KSL_VAR(__events)
KSL_VAR(__get_width)
KSL_VAR(__get_height)
KSL_VAR(__get_model)
KSL_VAR(__min_x)
KSL_VAR(__min_y)
KSL_VAR(__max_x)
KSL_VAR(__max_y)
KSL_VAR(__line_count)
KSL_VAR(__glyph_count)
KSL_VAR(__region_array)
KSL_VAR(__wrapped)
KSL_VAR(__get_bbox)
KSL_VAR(__get_bbox_revealed)
KSL_VAR(__get_page_count)
KSL_VAR(__get_wrapped)
KSL_VAR(__get_text)
KSL_VAR(__get_glyph_data)
KSL_VAR(__get_line_count)
KSL_VAR(__get_glyph_count)
KSL_VAR(elementtest_width)
KSL_VAR(elementtest_height)
KSL_VAR(elementtest_keep)

// The built model's and page's own queries, bound to the stand-in.
#define ELEMENTTEST_MODEL_QUERIES(X) \
    X(model, __get_bbox) X(model, __get_bbox_revealed) X(model, __get_page_count) X(model, __get_wrapped) \
    X(model, __get_text) X(model, __get_glyph_data) X(model, __get_line_count) X(model, __get_glyph_count)
#define ELEMENTTEST_DECLARE_QUERY(kind, name)                                                          \
    RValue* ksl_Script_anon___lettering_class_##kind##_##name(CInstance* self, CInstance* other, RValue* result, \
                                                              int argc, RValue** args);
ELEMENTTEST_MODEL_QUERIES(ELEMENTTEST_DECLARE_QUERY)
ELEMENTTEST_DECLARE_QUERY(page, __get_glyph_data)
#undef ELEMENTTEST_DECLARE_QUERY

namespace elementtest {
namespace {

std::vector<Submission>* s_submissions = nullptr;
// Null until Record first runs. The submit script checks for that; RecordCall need not, as it is
// installed only after the pointer is set.
std::vector<std::string>* s_shaderLog = nullptr;

// A name's position here is the template argument of its recorder, and Record pairs the two lists
// by index.
const char* const kRecorded[] = {"shader_set", "shader_reset", "shader_set_uniform_f", "shader_set_uniform_i",
                                 "shader_set_uniform_f_array", "vertex_submit"};

// The handle numbers the fixture gives, by uniform name.
std::string UniformName(const std::string& handle)
{
    // Takes the first entry whose number has this text. The name is cut just before "u_", so 100
    // ("__lettering_u_fTime") and 200 ("__lettering_msdf_u_fTime") both read "u_fTime" in the log.
    for (const auto& [name, number] : Handles())
        if (std::to_string(number) == handle) return name.substr(name.find("_u_") + 1);
    return handle;
}

// A replaced builtin is not told which name it was called by, so each name gets an instantiation
// of its own.
template <size_t N>
void RecordCall(RValue*, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string line = kRecorded[N];
    // The reset's one argument is a placeholder.
    if (line == "shader_reset") argc = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = ksl::Value::Copy(args[i]).str();
        // A uniform's name takes the place of the builtin's: shader_set_uniform_f with 101, 1, 1,
        // 1, 1 becomes "u_vColourBlend 1 1 1 1". Later arguments, and those of the other builtins,
        // are appended after a space.
        line = i == 0 && line.rfind("shader_set_uniform", 0) == 0 ? UniformName(arg) : line + " " + arg;
    }
    s_shaderLog->push_back(line);
}

template <size_t... N>
constexpr std::array<BuiltinRoutine, sizeof...(N)> RecordCalls(std::index_sequence<N...>)
{
    return {&RecordCall<N>...};
}
constexpr auto kRecorders = RecordCalls(std::make_index_sequence<std::size(kRecorded)>());

}  // namespace
}  // namespace elementtest

KSL_SCRIPT(elementtest_model_width) { return c.self()[v::elementtest_width]; }
KSL_SCRIPT(elementtest_model_height) { return c.self()[v::elementtest_height]; }
KSL_SCRIPT(elementtest_model_submit)
{
    std::string args;
    for (int i = 0; i < c.argc(); ++i) args += (i ? " " : "") + c.arg(i).str();
    // Where the page lands: the world matrix, after the move a moved draw gives the vertices.
    const lettering::PageMove move = lettering::CurrentPageMove();
    Value world = ksl::matrix_get(c, 2);
    // The move is the left factor, so it acts on the model's points before the world matrix does:
    // under a world scale of 2, a move of 5 shifts the page by 10.
    if (move.on) world = ksl::matrix_multiply(c, ksl::matrix_build(c, move.dx, move.dy, 0, 0, 0, 0, 1, 1, 1), world);
    elementtest::s_submissions->push_back({args, world.str(), move.on});
    if (elementtest::s_shaderLog) elementtest::s_shaderLog->push_back("submit " + args);
    return {};
}

namespace elementtest {

const std::vector<std::pair<std::string, int>>& Handles()
{
    static const std::vector<std::pair<std::string, int>> handles = [] {
        const char* const common[] = {"fTime", "vColourBlend", "vGradient", "vFlash", "vRegionActive",
                                      "vRegionColour", "fBlinkState", "aDataFields", "aBezier",
                                      "iTypewriterMethod", "iTypewriterCharMax", "fTypewriterSmoothness",
                                      "vTypewriterStartPos", "vTypewriterStartScale", "fTypewriterStartRotation",
                                      "fTypewriterAlphaDuration", "fTypewriterWindowArray"};
        const char* const msdf[] = {"vShadowOffsetAndSoftness", "vShadowColour", "vBorderColour", "fBorderThickness",
                                    "vOutputSize"};
        std::vector<std::pair<std::string, int>> out;
        // Numbers follow list order: the 17 common names get 100 to 116 here, then 200 to 216 for
        // MSDF, whose own five follow as 217 to 221. The ranges must not overlap, since
        // UniformName stops at the first match.
        int next = 100;
        for (const char* name : common) out.emplace_back(std::string("__lettering_u_") + name, next++);
        next = 200;
        for (const char* name : common) out.emplace_back(std::string("__lettering_msdf_u_") + name, next++);
        for (const char* name : msdf) out.emplace_back(std::string("__lettering_msdf_u_") + name, next++);
        return out;
    }();
    return handles;
}

void ElementGame::SetUp()
{
    GameHarness::SetUp();
    s_submissions = &submissions;
    for (const auto& [name, handle] : Handles()) SetGlobal(name.c_str(), handle);
    log = &ReplaceBuiltin("show_debug_message");
}

std::vector<std::string> ElementGame::Logged() const
{
    std::vector<std::string> lines;
    // Only the first argument is kept; a call without any gives an empty line, so lines and calls
    // stay equal in number.
    for (const gametest::RecordedCall& call : log->calls) lines.push_back(call.args.empty() ? "" : call.args[0]);
    return lines;
}

void ElementGame::Record()
{
    // Serve calls this for each model, so a second call must not stack another set of replacements
    // on the first.
    if (!m_recording.empty()) return;
    s_shaderLog = &m_shaderLog;
    for (size_t i = 0; i < std::size(kRecorded); ++i)
        m_recording.push_back(std::make_unique<ScopedBuiltinReplace>(kRecorded[i], kRecorders[i]));
}

Value ElementGame::Member(const Value& target, const char* name)
{
    return Value(ksl::MemberRef(target.object(), Variable_GetSlotForName(name)));
}

void ElementGame::SetMember(const Value& target, const char* name, const Value& value)
{
    ksl::MemberRef(target.object(), Variable_GetSlotForName(name)) = value;
}

Value ElementGame::Serve(ksl::Frame& c, const Value& element, const ModelShape& shape)
{
    Record();
    const Value model = lettering_empty_struct(c);
    QBObjectBase* self = model.object();
    // The element's look-up refuses a model marked as flushed, so the mark is cleared before the
    // model is offered.
    ksl::at(model, v::__flushed) = false;
    ksl::at(model, v::__fit_scale) = shape.fitScale;
    ksl::at(model, v::__pad_bbox_l) = shape.padL;
    ksl::at(model, v::__pad_bbox_t) = shape.padT;
    ksl::at(model, v::__pad_bbox_r) = shape.padR;
    ksl::at(model, v::__pad_bbox_b) = shape.padB;
    ksl::at(model, v::__pages) = shape.pages;
    Value pages = ksl::array_create(c, 0);
    for (int i = 0; i < shape.pages; ++i) {
        const Value page = lettering_empty_struct(c);
        const PageShape form = size_t(i) < shape.pageShapes.size() ? shape.pageShapes[size_t(i)] : PageShape{};
        ksl::at(page, v::__events) = lettering_empty_struct(c);
        ksl::at(page, v::__min_x) = form.left;
        ksl::at(page, v::__min_y) = form.top;
        ksl::at(page, v::__max_x) = form.right;
        ksl::at(page, v::__max_y) = form.bottom;
        ksl::at(page, v::__line_count) = form.lines;
        ksl::at(page, v::__glyph_count) = form.glyphs;
        ksl::at(page, v::__region_array) = ksl::array_create(c, 0);
        ksl::at(page, v::__get_glyph_data) =
            c.method(ksl_Script_anon___lettering_class_page___get_glyph_data, page.object());
        ksl::array_push(c, pages, page);
    }
    ksl::at(model, v::__wrapped) = shape.wrapped;
#define ELEMENTTEST_BIND_QUERY(kind, name) \
    ksl::at(model, v::name) = c.method(ksl_Script_anon___lettering_class_##kind##_##name, self);
    ELEMENTTEST_MODEL_QUERIES(ELEMENTTEST_BIND_QUERY)
#undef ELEMENTTEST_BIND_QUERY
    ksl::at(model, v::__pages_array) = pages;
    ksl::at(model, v::__uses_standard_font) = shape.standard;
    ksl::at(model, v::__uses_msdf_font) = shape.msdf;
    ksl::at(model, v::elementtest_width) = shape.width;
    ksl::at(model, v::elementtest_height) = shape.height;
    ksl::at(model, v::__get_width) = c.method(ksl_Script_elementtest_model_width, self);
    ksl::at(model, v::__get_height) = c.method(ksl_Script_elementtest_model_height, self);
    ksl::at(model, v::__submit) = c.method(ksl_Script_elementtest_model_submit, self);
    // A look-up that may not build: the element works out its model cache name; the next one
    // takes the model.
    ksl::callMember(c, element, v::__get_model, false);
    // The key is the name the look-up above has just left on the element. Settings that go into
    // the name must therefore be written before Serve is called.
    ksl::variable_struct_set(c, c.global()[v::__lettering_mcache_dict], Value(ksl::at(element, v::__model_cache_name)),
                             ksl::weak_ref_create(c, model));
    // The cache refers to the model only weakly, so this global keeps it alive. Each Serve
    // overwrites it, leaving just the latest model held here.
    c.global()[v::elementtest_keep] = model;
    ksl::callMember(c, element, v::__get_model, false);
    return model;
}

}  // namespace elementtest
