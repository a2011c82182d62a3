// Notifications: small panels that slide in at the top-right corner of the play area, stay six
// seconds and slide out, one at a time. A new panel announces itself on the event bus; the game
// controller's listeners keep the queue of panel ids and start the next panel when one finishes.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(create_notification)
KSL_VAR(handle_new_notification)
KSL_VAR(handle_complete_notification)
KSL_VAR(notification_list)
KSL_VAR(notify)
KSL_VAR(lettering)
KSL_VAR(get_width)
KSL_VAR(blend)
KSL_VAR(draw)
KSL_VAR(screen_area)
KSL_VAR(right)
KSL_VAR(top)
KSL_VAR(delta_t)
KSL_VAR(width)
KSL_VAR(color)
KSL_VAR(state)
KSL_VAR(txt)
KSL_VAR(x_offset)
KSL_VAR(height)
KSL_VAR(x_padding)
KSL_VAR(t)
KSL_VAR(to_on_time)
KSL_VAR(on_time)
KSL_VAR(to_off_time)
KSL_DECLARE_SCRIPT(ease)

namespace {
enum NotificationState : int { waiting = 0, to_on = 1, on = 2, to_off = 3, off = 4 };

// The panel sits this far below the play area's top edge; the text this far below the panel's.
constexpr int kTopMargin = 5, kTextDrop = 2, kShadowShift = 2;
// The colour editor's own colours, readable whatever palette is being edited.
constexpr int kEditorText = 985610, kEditorShadow = 5193277, kEditorPanel = 14339275;
constexpr int kEaseInOut = 3, kEaseIn = 1;

Value Element(ksl::Frame& c, const Value& txt)
{
    return ksl::call(c, c.global()[v::lettering], Value("[superfont_small]") + txt, Value());
}

void Notify(ksl::Frame& c, const char* event, const Value& arg = Value())
{
    if (arg.isUndefined())
        ksl::call(c, c.global()[v::notify], event);
    else
        ksl::call(c, c.global()[v::notify], event, arg);
}

// The instance's position: the play area's right edge, a margin below its top.
void Anchor(ksl::Frame& c)
{
    const Value area = game::Controller(v::screen_area);
    game::SetBuiltinVariable(c, "x", ARRAY_NO_INDEX, ksl::at(area, v::right));
    game::SetBuiltinVariable(c, "y", ARRAY_NO_INDEX, Value(ksl::at(area, v::top)) + kTopMargin);
}

// Adds delta_t to t; true (with t back at 0) once t has reached the state's length.
bool Elapsed(ksl::Frame& c, const ksl::Var& length)
{
    c.self()[v::t] += game::Controller(v::delta_t);
    if (Value(c.self()[v::t]) < Value(c.self()[length])) return false;
    c.self()[v::t] = 0;
    return true;
}
}  // namespace

// (text): a panel at the end of the queue, started at once when the queue was empty.
KSL_SCRIPT(create_notification)
{
    const Value text = c.arg(0);
    const Value id =
        ksl::instance_create_layer(c, game::Controller(v::width), 0, "Notifications", obj::notification_obj);
    ksl::at(id, v::txt) = text;
    const Value measured = ksl::callMember(c, Element(c, text), v::get_width);
    ksl::at(id, v::width) = measured + 2 * Value(ksl::at(id, v::x_padding));
    Notify(c, "notification_new", id);
    return {};
}

// (id): queues a panel that still exists; the only one in the queue starts.
KSL_SCRIPT(handle_new_notification)
{
    const Value id = c.arg(0);
    if (!bool(ksl::instance_exists(c, id))) return {};
    const Value list = game::Controller(v::notification_list);
    ksl::ds_list_add(c, list, id);
    if (ksl::ds_list_size(c, list).i32() <= 1) ksl::at(id, v::state) = int(to_on);
    return {};
}

// The head has finished: the next live panel starts; gone ones are dropped one announcement each.
KSL_SCRIPT(handle_complete_notification)
{
    const Value list = game::Controller(v::notification_list);
    ksl::ds_list_delete(c, list, 0);
    if (ksl::ds_list_size(c, list).i32() == 0) return {};
    const Value head = ksl::ds_list_find_value(c, list, 0);
    if (bool(ksl::instance_exists(c, head)))
        ksl::at(head, v::state) = int(to_on);
    else
        Notify(c, "notification_complete");
    return {};
}

KSL_OBJECT_EVENT(notification_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(notification_obj, Create, 0)
{
    c.self()[v::state] = int(waiting);
    c.self()[v::txt] = "";
    Anchor(c);
    c.self()[v::x_offset] = 0;
    c.self()[v::width] = 64;
    c.self()[v::height] = 21;
    c.self()[v::x_padding] = 8;
    c.self()[v::t] = 0;
    c.self()[v::to_on_time] = 0.3;
    c.self()[v::on_time] = 6;
    c.self()[v::to_off_time] = 0.2;
}

KSL_OBJECT_EVENT(notification_obj, Step, 0)
{
    // Follows the play area's corner through window and zoom changes.
    Anchor(c);
    const Value state = c.self()[v::state];
    const Value width = c.self()[v::width];
    // The offset comes from t before it advances: the first frame of a slide shows where it starts.
    if (state == int(waiting)) {
    } else if (state == int(to_on)) {
        const Value q = Value(c.self()[v::t]) / Value(c.self()[v::to_on_time]);
        c.self()[v::x_offset] = -ease(c, q, kEaseInOut) * width;
        if (Elapsed(c, v::to_on_time)) {
            c.self()[v::state] = int(on);
            c.self()[v::x_offset] = -width;
        }
    } else if (state == int(on)) {
        if (Elapsed(c, v::on_time)) c.self()[v::state] = int(to_off);
    } else if (state == int(to_off)) {
        const Value q = Value(c.self()[v::t]) / Value(c.self()[v::to_off_time]);
        c.self()[v::x_offset] = -(1 - ease(c, q, kEaseIn)) * width;
        if (Elapsed(c, v::to_off_time)) c.self()[v::state] = int(off);
    } else if (state == int(off)) {
        Notify(c, "notification_complete");
        ksl::instance_destroy(c);
    } else {
        ksl::Throw("Notification is in an impossible state");
    }
}

KSL_OBJECT_EVENT(notification_obj, Draw, 0)
{
    if (Value(c.self()[v::state]) == int(waiting)) return;
    Value text = kEditorText, shadow = kEditorShadow, panel = kEditorPanel;
    if (!bool(ksl::instance_exists(c, obj::color_editor_obj))) {
        const Value colours = game::Controller(v::color);
        text = colours[0];
        shadow = colours[1];
        panel = colours[2];
    }
    const Value left = game::BuiltinVariable(c, "x") + Value(c.self()[v::x_offset]);
    const Value top = game::BuiltinVariable(c, "y");
    const Value width = c.self()[v::width], height = c.self()[v::height];
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, left + kShadowShift, top + kShadowShift, width, height, 0, shadow,
                         0.5);
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, left, top, width, height, 0, panel, 1);
    const Value element = Element(c, c.self()[v::txt]);
    ksl::callMember(c, element, v::blend, text, 1);
    ksl::callMember(c, element, v::draw, left + Value(c.self()[v::x_padding]), top + kTextDrop);
}

KSL_GLOBAL_SCRIPT(notifications)
{
    c.global()[v::create_notification] = c.method(ksl_Script_create_notification);
    c.global()[v::handle_new_notification] = c.method(ksl_Script_handle_new_notification);
    c.global()[v::handle_complete_notification] = c.method(ksl_Script_handle_complete_notification);
    return {};
}
