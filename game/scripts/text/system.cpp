// The text library's start-up: every global the library shares, made once in a fixed order, and
// its utilities bound as global functions. Whichever comes first, the runner's preparation or a
// public function that calls this, does the work; every later call returns at once.
#include <utility>

#include "game/scripts/text/lettering.h"
#include "game/scripts/text/system.h"
#include "game/scripts/util/controller.h"
#include "runner/Support/Support_Buffer.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(__lettering_font_add_all_from_project)
KSL_DECLARE_SCRIPT(lettering_anim_reset)
KSL_DECLARE_SCRIPT(lettering_msdf_thickness_offset)

KSL_VAR(__lettering_font_directory)
KSL_VAR(__lettering_external_sound_map)
KSL_VAR(__lettering_tex_index_lookup_map)
KSL_VAR(__lettering_default_font)
KSL_VAR(__lettering_buffer)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_control_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__lettering_line_grid)
KSL_VAR(__lettering_stretch_grid)
KSL_VAR(__lettering_temp_grid)
KSL_VAR(__lettering_vbuff_pos_grid)
KSL_VAR(__lettering_temp2_grid)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_bezier_using)
KSL_VAR(__lettering_bezier_msdf_using)
KSL_VAR(__lettering_bezier_null_array)

KSL_STRUCT(lettering_empty_struct)

namespace {

// Columns in each working table; the number beside a table's name below is its row count, so the
// glyph grid is made 1000 by 22.
constexpr int kGridWidth = 1000;

// The generator's working tables in creation order (their indices rise in it), then the
// layout's second scratch table.
constexpr std::pair<const ksl::Var*, int> kGrids[] = {
    {&v::__lettering_glyph_grid, 22}, {&v::__lettering_control_grid, 2},   {&v::__lettering_word_grid, 6},
    {&v::__lettering_line_grid, 7},   {&v::__lettering_stretch_grid, 3},   {&v::__lettering_temp_grid, 6},
    {&v::__lettering_vbuff_pos_grid, 4}, {&v::__lettering_temp2_grid, 22},
};

// Each pair holds a global and the routine StartUp stores in it as a method, so a utility can be
// reached through the global object as well as called directly, as __lettering_trace is here.
constexpr std::pair<const ksl::Var*, ScriptRoutine> kUtilities[] = {
    {&v::__lettering_trace, ksl_Script___lettering_trace},
    {&v::__lettering_error, ksl_Script___lettering_error},
    {&v::__lettering_get_font_data, ksl_Script___lettering_get_font_data},
    {&v::__lettering_process_colour, ksl_Script___lettering_process_colour},
    {&v::__lettering_random, ksl_Script___lettering_random},
    {&v::__lettering_array_find_index, ksl_Script___lettering_array_find_index},
    {&v::__lettering_buffer_read_unicode, ksl_Script___lettering_buffer_read_unicode},
    {&v::__lettering_buffer_peek_unicode, ksl_Script___lettering_buffer_peek_unicode},
    {&v::__lettering_buffer_write_unicode, ksl_Script___lettering_buffer_write_unicode},
    {&v::__lettering_matrix_inverse, ksl_Script___lettering_matrix_inverse},
};

// Must match the defaults in the animation code: lettering_anim_reset writes slots 0 to 20, while
// the last setter range, three slots from 17, ends at 19.
constexpr int kAnimationProperties = 21;

// The font directory with a trailing separator, after the checks a non-empty one gets; false
// when the platform refuses it (the error returned: errors are suppressed).
bool NormaliseFontDirectory(ksl::Frame& c, Value& directory, const Value& os)
{
    // Both conditions are needed: an empty directory passes on these platforms too and leaves by
    // the early return below.
    if ((os == 3 || os == 4 || os == 20) && directory != "") {
        __lettering_error(c,
                          "Craftloom's Included Files work a bit strangely on iOS and Android.\n"
                          "Please use an empty string for the font directory and place fonts in the root of "
                          "Included Files");
        return false;
    }
    // An empty directory stays empty: it has no last character to test, and adding a separator
    // would turn it into a different path.
    if (directory == "") return true;
    // String positions count from 1, so the length is also the position of the last character.
    // "fonts" ends in "s" and becomes "fonts\", while "fonts/" is kept as it is.
    const Value last = ksl::string_char_at(c, directory, ksl::string_length(c, directory));
    if (last != "\\" && last != "/") directory = directory + "\\";
    __lettering_trace(c, "Using font directory \"", directory, "\"");
    // A directory that can't be found is only reported; the result is still true and start-up goes
    // on with that path.
    if (!ksl::directory_exists(c, directory))
        __lettering_trace(c, Value("Warning! Font directory \"") + ksl::string(c, directory) + "\" could not be found in \"" +
                                 ksl::string(c, game::BuiltinVariable(c, "game_save_id")) + "\"!");
    return true;
}

}  // namespace

namespace lettering {

// Works in dependency order: the guard, the directory check, empty containers, the vocabulary and
// shader handles that fill or follow them, the animation state, the bound utilities and finally
// the fonts. A step moved up may read a global that has not been made yet.
void StartUp(ksl::Frame& c, const Value& fontDirectory, const Value& platform)
{
    Value directory = fontDirectory;
    // The test is whether the global exists, not what it holds, so any value stored in it marks
    // start-up as begun.
    if (ksl::variable_global_exists(c, "__lettering_lcg")) return;
    __lettering_trace(c, "Welcome to Lettering", " by the Prismvale team", "! This is version 8.0.1 beta 8, 2022-03-03");
    __lettering_trace(c, "Verbose mode is off, set LETTERING_VERBOSE to <true> to see more information");
    __lettering_system_glyph_data(c);
    // A refused directory leaves before the guard global is assigned below, so the next call goes
    // through the traces and this check again.
    if (!NormaliseFontDirectory(c, directory, platform)) return;

    const ksl::ObjectRef global = c.global();
    // Assigned before the other globals here, so a routine called further down that asks for
    // start-up in turn returns at the guard instead of starting over.
    global[v::__lettering_lcg] = ksl::date_current_datetime(c) * 100;
    global[v::__lettering_font_directory] = directory;
    global[v::__lettering_font_data] = ksl::ds_map_create(c);
    // This map and the closing one must exist before BuildVocabulary, which puts 20 entries in
    // each: ten effect names in lower case and the same ten in upper case. "wave" and "WAVE" both
    // give 1, as do "/wave" and "/WAVE" in the closing map.
    global[v::__lettering_effects] = ksl::ds_map_create(c);
    global[v::__lettering_effects_slash] = ksl::ds_map_create(c);
    global[v::__lettering_external_sound_map] = ksl::ds_map_create(c);
    global[v::__lettering_tex_index_lookup_map] = ksl::ds_map_create(c);
    global[v::__lettering_default_font] = "lettering_fallback_font";
    // 1024 bytes is only the starting size, since a grow buffer enlarges itself when written past
    // its end; alignment 1 puts no padding between values.
    global[v::__lettering_buffer] = ksl::buffer_create(c, 1024, int(BUFFER_GROW), 1);
    for (const auto& [grid, height] : kGrids) global[*grid] = ksl::ds_grid_create(c, kGridWidth, height);
    global[v::__lettering_cache_check_time] = lettering::Now(c);

    global[v::__lettering_mcache_dict] = lettering_empty_struct(c);
    global[v::__lettering_mcache_name_array] = ksl::array_create(c, 0);
    global[v::__lettering_mcache_name_index] = 0;
    global[v::__lettering_ecache_dict] = lettering_empty_struct(c);
    global[v::__lettering_ecache_array] = ksl::array_create(c, 0);
    global[v::__lettering_ecache_list_index] = 0;
    global[v::__lettering_ecache_name_array] = ksl::array_create(c, 0);
    global[v::__lettering_ecache_name_index] = 0;
    global[v::__lettering_gc_vbuff_index] = 0;
    global[v::__lettering_gc_vbuff_refs] = ksl::array_create(c, 0);
    global[v::__lettering_gc_vbuff_ids] = ksl::array_create(c, 0);
    global[v::__lettering_generator_state] = lettering_empty_struct(c);

    // Earlier code may have made these and put entries in them.
    if (!ksl::variable_global_exists(c, "__lettering_colours")) global[v::__lettering_colours] = ksl::ds_map_create(c);
    // Entries already in the map are kept, apart from the four reserved names that BuildVocabulary
    // overwrites. It writes to this map without creating it, so the check has to come first.
    if (!ksl::variable_global_exists(c, "__lettering_typewriter_events"))
        global[v::__lettering_typewriter_events] = ksl::ds_map_create(c);
    lettering::BuildVocabulary(c);
    lettering::BuildShaderHandles(c);
    lettering_msdf_thickness_offset(c, 0);

    // lettering_anim_reset reads the two default flags, so they must exist before it runs. With
    // both false it fills the slots and blink timings, then raises both desync flags for each
    // family; the first SynchroniseAnimation per family therefore returns true and marks that
    // family as holding the defaults.
    global[v::__lettering_anim_shader_desync] = false;
    global[v::__lettering_anim_shader_desync_to_default] = false;
    global[v::__lettering_anim_shader_default] = false;
    global[v::__lettering_anim_shader_msdf_desync] = false;
    global[v::__lettering_anim_shader_msdf_desync_to_default] = false;
    global[v::__lettering_anim_shader_msdf_default] = false;
    // Created before the reset, which fetches this array and writes the defaults into its slots.
    global[v::__lettering_anim_properties] = ksl::array_create(c, kAnimationProperties);
    lettering_anim_reset(c);

    global[v::__lettering_bezier_using] = false;
    global[v::__lettering_bezier_msdf_using] = false;
    global[v::__lettering_bezier_null_array] = ksl::array_create(c, 6);

    // The methods are bound to the global object, unlike the animation functions, which are bound
    // to the self of the script that registers them.
    for (const auto& [name, routine] : kUtilities) global[*name] = c.method(routine, global.get());
    // Last: registering reads the tables, the registry and the utilities made above.
    __lettering_font_add_all_from_project(c);
}

}  // namespace lettering

KSL_SCRIPT_DECLARED(__lettering_system)
{
    lettering::StartUp(c, LETTERING_FONT_DIRECTORY, game::BuiltinVariable(c, "os_type"));
    return {};
}

// Goes through the script above rather than StartUp itself, so both routes use the same font
// directory and platform value.
KSL_GLOBAL_SCRIPT(__lettering_system)
{
    __lettering_system(c);
    return {};
}
