// The music select page (page 11, back to the game-mode page): the current mode's tracks as a
// row of frames shrinking with their distance from the highlighted one, whose album (cover in
// two palette colours, title, author) sits in the middle. Left and right step round the list,
// confirm starts a game with the track after a fade, cancel and esc go back. Sound packs the
// scaffolding holds locked show a padlock; a newly unlocked one a "new" badge until confirmed.
#include <cmath>

#include "game/data/InputVerbs.h"
#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/music/music.h"

using ksl::Value;

KSL_VAR(create_music_select_menu)
KSL_VAR(music_select_page_layout)
KSL_VAR(track_num)
KSL_VAR(tracklist)
KSL_VAR(track)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(color)
KSL_VAR(localized)
KSL_VAR(track_locked)
KSL_VAR(GetState)
KSL_VAR(SetSeen)
KSL_VAR(pressed)
KSL_VAR(hold)
KSL_VAR(play_menu_sfx)
KSL_VAR(stop_menu_music)
KSL_VAR(zero_input)
KSL_VAR(start_gameplay)
KSL_VAR(draw_menu_diamond)
KSL_VAR(draw_menu_btn_prompt)
KSL_VAR(draw_rect_outline)
KSL_VAR(create_fade)
KSL_VAR(lettering)
KSL_VAR(escape_markup)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(draw)
KSL_DECLARE_SCRIPT(load_album_info)

namespace {

constexpr int kBackPrompt = 0, kConfirmPrompt = 1;
// Page states: the screen covered, browsing (first and later frames), a track confirmed.
constexpr int kCovered = 0, kBrowsingFirst = 1, kBrowsing = 2, kConfirmed = 3;
// Lock states of a sound pack's scaffolding entry: no entry, locked (0 and 1), new, seen.
constexpr int kNoEntry = -1, kUnlockedNew = 2;
// The fade's state once it covers the screen, and its timing (sixtieths of a second, curves).
constexpr int kFadeCovering = 2, kFadeTime = 120, kFadeInCurve = 2, kFadeOutCurve = 1;
constexpr int kWhite = 0xFFFFFF;
constexpr int kCoverSize = 96, kArrowInset = 30;

// What every call works out first, once the album object exists.
struct View {
    int width = 0, height = 0, cx = 0, cy = 0, count = 0;
    Value title, author, cover, key;
    bool unlocked = true, isNew = false;
};

void Sound(ksl::Frame& c, const char* kind) { ksl::call(c, c.global()[v::play_menu_sfx], kind); }

View Look(ksl::Frame& c)
{
    View view;
    view.width = Value(game::Controller(v::width)).i32();
    view.height = Value(game::Controller(v::height)).i32();
    view.cx = view.width / 2, view.cy = view.height / 2;
    view.count = ksl::ds_list_size(c, music::TrackList(c)).i32();
    if (!bool(ksl::instance_exists(c, obj::album_obj))) ksl::instance_create_layer(c, 0, 0, "Instances", obj::album_obj);
    // An empty list has no album to show.
    if (view.count == 0) return view;

    const Value album_obj = obj::album_obj;
    const Value album = ksl::ds_list_find_value(c, ksl::at(album_obj, v::tracklist), ksl::at(album_obj, v::track_num));
    view.title = ksl::ds_map_find_value(c, album, "title");
    view.author = ksl::ds_map_find_value(c, album, "author");
    view.cover = ksl::ds_map_find_value(c, album, "cover");
    // A pack's title may be any JSON value; the key is made from its text.
    view.key = Value("soundpack_") + ksl::string_lower(c, ksl::string_letters(c, ksl::string(c, view.title)));
    const Value state = ksl::callMember(c, game::Controller(v::scaffolding), v::GetState, view.key);
    if (state == Value(kNoEntry)) return view;
    if (state < Value(kUnlockedNew)) {
        view.unlocked = false;
        view.cover = spr::locked_cover_spr;
        view.author = "";
        view.title = ksl::at(game::Controller(v::localized), v::track_locked);
    } else if (state == Value(kUnlockedNew)) {
        view.isNew = true;
    }
    return view;
}

void Step(ksl::Frame& c, int direction, int count)
{
    Sound(c, "move");
    int index = Value(c.self()[v::selected][0]).i32() + direction;
    if (index < 0) index = count - 1;
    if (index > count - 1) index = 0;
    c.self()[v::selected][0] = index;
    for (auto _ : ksl::With(c, obj::album_obj)) {
        c.self()[v::track_num] = index;
        load_album_info(c);
    }
}

void Leave(ksl::Frame& c)
{
    if (bool(ksl::instance_exists(c, obj::album_obj))) ksl::instance_destroy(c, obj::album_obj);
}

void Input(ksl::Frame& c, const View& view)
{
    const int state = Value(c.self()[v::state]).i32();
    if (state == kBrowsingFirst || state == kBrowsing) {
        const Value verbs = ksl::at(Value(obj::input_obj), v::pressed);
        const auto pressed = [&](int verb) { return bool(Value(verbs[verb])); };
        if (pressed(verb::left)) {
            if (view.count > 0) Step(c, -1, view.count);
        } else if (pressed(verb::right)) {
            if (view.count > 0) Step(c, 1, view.count);
        } else if (pressed(verb::confirm)) {
            if (view.count == 0) return;
            if (!view.unlocked) {
                Sound(c, "back");
                return;
            }
            if (view.isNew) ksl::callMember(c, game::Controller(v::scaffolding), v::SetSeen, view.key);
            Sound(c, "select");
            c.self()[v::t] = 0;
            // As the audio object, whose loop it fades: the global is bound to the global object.
            for (auto _ : ksl::With(c, obj::audio_obj)) ksl::call(c, ksl::method_get_index(c, c.global()[v::stop_menu_music]));
            c.self()[v::state] = Value::Int64(kConfirmed);
        } else if (pressed(verb::cancel) || pressed(verb::esc)) {
            const Value back = Value(Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()])[menu::kParentPage];
            if (back == Value(menu::kNoParent)) return;
            Sound(c, "back");
            Leave(c);
            c.self()[v::page] = back;
            menu::ResetSelected(c);
            c.self()[v::t] = 0;
        }
    } else if (state == kCovered) {
        ksl::call(c, c.global()[v::zero_input]);
        ksl::at(Value(obj::input_obj), v::hold)[verb::spin_right] = 0;
        ksl::at(Value(obj::input_obj), v::hold)[verb::spin_left] = 0;
        c.self()[v::state] = Value::Int64(kBrowsingFirst);
        c.self()[v::t] = 0;
        Leave(c);
        ksl::at(Value(obj::audio_obj), v::track) = Value(c.self()[v::selected][0]);
        ksl::call(c, c.global()[v::start_gameplay]);
    }
}

// Three components in 0-255 units, as the palette keeps them.
void SetColourUniform(ksl::Frame& c, const Value& uniform, const Value& colour)
{
    ksl::shader_set_uniform_f(c, uniform, ksl::colour_get_red(c, colour), ksl::colour_get_green(c, colour),
                              ksl::colour_get_blue(c, colour));
}

void Text(ksl::Frame& c, const Value& text, const Value& colour, int x, int y)
{
    const Value safe = ksl::call(c, c.global()[v::escape_markup], ksl::string(c, text));
    Value element = ksl::call(c, c.global()[v::lettering], safe);
    element = ksl::callMember(c, ksl::callMember(c, element, v::blend, colour, 1), v::align, 1, 0);
    ksl::callMember(c, element, v::draw, x, y);
}

void Draw(ksl::Frame& c, const View& view)
{
    if (Value(c.self()[v::state]) == Value(kBrowsingFirst)) c.self()[v::state] = Value::Int64(kBrowsing);
    const Value color = game::Controller(v::color);
    const int selected = Value(c.self()[v::selected][0]).i32();
    const double cx = view.cx, cy = view.cy;

    ksl::call(c, c.global()[v::draw_menu_diamond], 1);
    ksl::draw_sprite_ext(c, spr::menu_arrow_spr, 0, kArrowInset, cy, 1, 1, 0, selected > 0 ? color[2] : color[1], 1);
    ksl::draw_sprite_ext(c, spr::menu_arrow_spr, 0, view.width - kArrowInset, cy, -1, 1, 0,
                         selected < view.count - 1 ? color[2] : color[1], 1);
    const Value outline = c.global()[v::draw_rect_outline];
    ksl::call(c, outline, cx - 49, cy - 49, cx + 48, cy + 48, color[1], 1);
    if (view.count > 1) {
        for (int i = 0; i < view.count; ++i) {
            const double d = selected - i, p = ksl::power(c, 0.85, std::abs(d)).real();
            const double x = cx - d * p * 32, half = kCoverSize * p / 2;
            ksl::call(c, outline, ksl::round(c, x - half), ksl::round(c, cy - half), ksl::round(c, x + half),
                      ksl::round(c, cy + half), color[1], 1 - std::abs(d) / 5);
        }
    }
    if (view.count > 0) {
        const bool bright = ksl::color_get_value(c, color[0]) > Value(128);
        ksl::shader_set(c, shd::cover);
        const Value dark = ksl::shader_get_uniform(c, shd::cover, "u_color1");
        const Value light = ksl::shader_get_uniform(c, shd::cover, "u_color2");
        SetColourUniform(c, dark, bright ? color[2] : color[0]);
        SetColourUniform(c, light, bright ? color[0] : color[2]);
        ksl::draw_sprite(c, view.cover, 0, cx - kCoverSize / 2, cy - kCoverSize / 2);
        ksl::shader_reset(c, Value());
        Text(c, view.author, color[3], view.cx, view.cy - 68);
        Text(c, view.title, color[2], view.cx, view.cy + 52);
        if (view.isNew) ksl::draw_sprite_ext(c, spr::new_badge_spr, 0, cx + 41, cy - 40, 1, 1, 0, color[3], 1);
    }
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kConfirmPrompt, 1);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kBackPrompt, 1);
    if (Value(c.self()[v::state]) == Value(kConfirmed)) {
        if (!bool(ksl::instance_exists(c, obj::fade_obj)))
            ksl::call(c, c.global()[v::create_fade], kFadeTime, kFadeInCurve, kFadeTime, kFadeOutCurve, color[0]);
        if (Value(ksl::at(Value(obj::fade_obj), v::state)) == Value(kFadeCovering)) c.self()[v::state] = Value::Int64(kCovered);
    }
    ksl::draw_set_colour(c, kWhite);
    ksl::draw_set_alpha(c, 1);
}

}  // namespace

KSL_SCRIPT(create_music_select_menu)
{
    create_menu_page(c, Value::Int64(page::music_select), Value(c.global()[v::music_select_page_layout]),
              Value::Int64(page::game_mode));
    return {};
}

// Run by the menu object: input while `input_step` is true, drawing otherwise.
KSL_SCRIPT(music_select_page_layout)
{
    const View view = Look(c);
    if (bool(Value(c.self()[v::input_step]))) Input(c, view);
    else Draw(c, view);
    return {};
}

KSL_GLOBAL_SCRIPT(music_select_page)
{
    c.global()[v::create_music_select_menu] = c.method(ksl_Script_create_music_select_menu, c.self().get());
    // Unbound: it runs on the menu object, whose page and selection it writes.
    c.global()[v::music_select_page_layout] = c.method(ksl_Script_music_select_page_layout);
    return {};
}
