// The tutorial object: builds the seven boxes with their elements, shows them one at a time,
// owns the three sounds, and goes when the last box has finished or the game ends.
#include <iterator>

#include "game/data/GameStates.h"
#include "game/data/InputVerbs.h"
#include "game/data/SettingSlots.h"
#include "game/ksl/Objects.h"
#include "game/scripts/tutorial/tutorial.h"
#include "game/scripts/util/controller.h"
#include "game/scripts/util/event_bus.h"

using ksl::Value;

KSL_VAR(start)
KSL_VAR(trigger)
KSL_VAR(off)
KSL_VAR(state)
KSL_VAR(delta_t)
KSL_VAR(localized)
KSL_VAR(tutorial_match)
KSL_VAR(tutorial_you_got_this)
KSL_VAR(get_set_setting)
KSL_VAR(Update)
KSL_VAR(Draw)
KSL_VAR(SetVerbTrigger)
KSL_VAR(EnableClearTrigger)
KSL_VAR(AddElement)
KSL_VAR(SetColorNum)
KSL_VAR(SetXScale)
KSL_VAR(__target_x)
KSL_STRUCT(tutorial_sounds, v::start, v::trigger, v::off)

KSL_DECLARE_CONSTRUCTOR(TutorialBox)
KSL_DECLARE_CONSTRUCTOR(TutorialTextElement)
KSL_DECLARE_CONSTRUCTOR(TutorialImageElement)
KSL_DECLARE_CONSTRUCTOR(TutorialControlPromptElement)

namespace {
constexpr const char kSoundFolder[] = "data/audio/";
// The second resting place of a box, right of the first.
constexpr int kRightShift = 125;
constexpr int kNoVerb = -1, kClearTrigger = -2;

// One box: its trigger (a verb, a line clear or none), its resting side, its picture and the
// second element (a control prompt of the verb, else the text of the key).
const struct BoxRow {
    int trigger;
    bool right;
    int sprite;
    int imageX, imageY, colour;
    bool mirrored;
    const ksl::Var* text;
} kBoxes[] = {
    {verb::move_left, false, spr::tutorial_move_spr, 36, 26, 3, false, nullptr},
    {verb::move_right, true, spr::tutorial_move_spr, 37, 26, 3, true, nullptr},
    {verb::spin_left, false, spr::tutorial_spin_spr, 36, 28, 3, false, nullptr},
    {verb::spin_right, true, spr::tutorial_spin_spr, 37, 28, 3, true, nullptr},
    {verb::hard_drop, false, spr::tutorial_drop_spr, 36, 28, 3, false, nullptr},
    {kClearTrigger, true, spr::tutorial_match_spr, 36, 30, 3, false, &v::tutorial_match},
    {kNoVerb, false, spr::tutorial_done_spr, 36, 30, 4, false, &v::tutorial_you_got_this},
};
constexpr int kSecondX = 36, kSecondY = 40;

bool Paused() { return Value(game::Controller(v::state)) == game_state::pause; }

Value Builtin(ksl::Frame&) { return Value(ksl::BuiltinSlotFor<"instance_destroy">::slot.entry.id); }

// Nothing left to show: the tutorial is over for this profile.
void Finish(ksl::Frame& c)
{
    ksl::instance_destroy(c);
    ksl::call(c, c.global()[v::get_set_setting], setting::tutorial, false);
}

// The box in front, or undefined when every box has finished (then the tutorial ends).
Value Front(ksl::Frame& c)
{
    const Value boxes = c.self()[v::tutorials];
    if (ksl::array_length(c, boxes).i32() <= 0) {
        Finish(c);
        return {};
    }
    return boxes[0];
}

Value MakeBox(ksl::Frame& c, const BoxRow& row, const Value& words)
{
    Value box = TutorialBox(c);
    if (row.trigger >= 0) box = ksl::callMember(c, box, v::SetVerbTrigger, row.trigger);
    if (row.trigger == kClearTrigger) box = ksl::callMember(c, box, v::EnableClearTrigger);
    if (row.right) ksl::at(box, v::__target_x) += kRightShift;
    Value image = ksl::callMember(c, TutorialImageElement(c, row.sprite, row.imageX, row.imageY), v::SetColorNum, row.colour);
    if (row.mirrored) image = ksl::callMember(c, image, v::SetXScale, -1);
    ksl::callMember(c, box, v::AddElement, image);
    const Value second = row.text ? TutorialTextElement(c, Value(ksl::at(words, *row.text)), kSecondX, kSecondY)
                                  : TutorialControlPromptElement(c, row.trigger, kSecondX, kSecondY);
    ksl::callMember(c, box, v::AddElement, second);
    return box;
}
}  // namespace

KSL_BOUND_FUNCTION(tutorial_obj, play_trigger_sound, "ksl_Script_anon_tutorial_obj_play_trigger_sound")
{
    ksl::audio_play_sound(c, Value(ksl::at(Value(c.self()[v::sound]), v::trigger)), 1, false);
    return {};
}

KSL_OBJECT_EVENT(tutorial_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(tutorial_obj, Create, 0)
{
    const Value self = ksl::SelfId(c);
    // One tutorial at a time: a second one goes before it makes anything.
    for (auto _ : ksl::With(c, obj::tutorial_obj)) {
        if (!(Value(ksl::SelfId(c)) == self)) {
            ksl::instance_destroy(c, self);
            return;
        }
    }
    add_listener(c, "game_end", self, Builtin(c), self);
    const auto stream = [&](const char* file) { return ksl::audio_create_stream(c, Value(kSoundFolder) + Value(file)); };
    const Value start = stream("tutorial_sfx_start.ogg");
    const Value trigger = stream("tutorial_sfx_trigger.ogg");
    c.self()[v::sound] = tutorial_sounds(c, start, trigger, stream("tutorial_sfx_off.ogg"));
    c.self()[v::play_trigger_sound] = c.method(ksl_Script_anon_tutorial_obj_play_trigger_sound, c.self().get());
    const Value boxes = ksl::CallNamed<"@@NewKSLArray@@">(c);
    c.self()[v::tutorials] = boxes;
    add_listener(c, "tutorial_box_stop", self, tutorial::ScriptOf(c, v::progress_tutorial));
    // The texts as they read now: a later change of language leaves them.
    const Value words = game::Controller(v::localized);
    for (const BoxRow& row : kBoxes) ksl::array_push(c, boxes, MakeBox(c, row, words));
}

KSL_OBJECT_EVENT(tutorial_obj, Step, 0)
{
    if (Paused()) return;
    const Value box = Front(c);
    if (!box.isUndefined()) ksl::callMember(c, box, v::Update, Value(game::Controller(v::delta_t)));
}

KSL_OBJECT_EVENT(tutorial_obj, Draw, 0)
{
    if (Paused()) return;
    const Value box = Front(c);
    if (!box.isUndefined()) ksl::callMember(c, box, v::Draw);
}

// A tutorial that went in its own Create made no sounds.
KSL_OBJECT_EVENT(tutorial_obj, Destroy, 0)
{
    const Value self = ksl::SelfId(c);
    remove_listener(c, "game_end", self, Builtin(c));
    if (!bool(ksl::variable_instance_exists(c, self, "sound"))) return;
    const Value sounds = c.self()[v::sound];
    const Value names = ksl::variable_struct_get_names(c, sounds);
    for (int k = names.length() - 1; k >= 0; --k) ksl::audio_destroy_stream(c, ksl::variable_struct_get(c, sounds, names[k]));
}
