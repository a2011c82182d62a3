#include "tools/gameassets/InputIcons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "tools/gameassets/PixelTables.h"

namespace gameassets {
namespace {

using datawriter::Image;

constexpr uint32_t kLit = 0xFFFFFFFF, kClear = 0;
constexpr int32_t kRound = kIconHeight, kTab = 16, kTrigger = 14;

// Every pixel whose centre the test accepts set to value.
void Fill(Image& image, const std::function<bool(double x, double y)>& inside, uint32_t value = kLit)
{
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (inside(x + 0.5, y + 0.5)) image.Set(x, y, value);
}

bool InDisc(double x, double y, double cx, double cy, double r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }

// A rectangle with corners rounded by radius r.
bool InRoundRect(double x, double y, double x0, double y0, double x1, double y1, double r)
{
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return InDisc(x, y, cx, cy, r);
}

// Inside the triangle a, b, c (either winding).
bool InTriangle(double x, double y, const double (&p)[6])
{
    const auto side = [&](int i, int j) { return (p[j] - p[i]) * (y - p[i + 1]) - (p[j + 1] - p[i + 1]) * (x - p[i]); };
    const double s0 = side(0, 2), s1 = side(2, 4), s2 = side(4, 0);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

// The label in 3 x 5 glyphs one pixel apart, centred on the image.
void Label(Image& image, const std::string& text, uint32_t value, int32_t dy = 0)
{
    const int32_t width = int32_t(text.size()) * (kLabelWidth + 1) - 1;
    int32_t x0 = (image.width - width) / 2;
    const int32_t y0 = (image.height - kLabelHeight) / 2 + dy;
    for (char c : text) {
        for (const LabelGlyph& g : kLabelGlyphs) {
            if (g.c != c) continue;
            for (int32_t y = 0; y < kLabelHeight; ++y)
                for (int32_t x = 0; x < kLabelWidth; ++x)
                    if (g.rows[y][x] == '#') image.Set(x0 + x, y0 + y, value);
        }
        x0 += kLabelWidth + 1;
    }
}

// Face and menu buttons: a disc with its label cut out.
Image Button(const std::string& label)
{
    Image image(kRound, kIconHeight);
    Fill(image, [](double x, double y) { return InDisc(x, y, 6, 6, 6); });
    Label(image, label, kClear);
    return image;
}

// Shoulder buttons: a tab with its label cut out.
Image Shoulder(const std::string& label)
{
    Image image(kTab, kIconHeight);
    Fill(image, [](double x, double y) { return InRoundRect(x, y, 0, 2, kTab, 10.5, 2.5); });
    Label(image, label, kClear);
    return image;
}

// Triggers: taller than a tab, rounded on top only, the label cut out.
Image Trigger(const std::string& label)
{
    Image image(kTrigger, kIconHeight);
    Fill(image, [](double x, double y) { return InRoundRect(x, y, 0, 0, kTrigger, 12, 5) || (y > 6 && x < kTrigger); });
    Label(image, label, kClear);
    return image;
}

// Stick presses: a ring with its label inside.
Image Stick(const std::string& label)
{
    Image image(kRound, kIconHeight);
    Fill(image, [](double x, double y) { return InDisc(x, y, 6, 6, 6) && !InDisc(x, y, 6, 6, 5); });
    Label(image, label, kLit);
    return image;
}

// PlayStation face buttons drawn as their outlines.
Image Outline(const std::function<bool(double x, double y, double inset)>& shape)
{
    Image image(kRound, kIconHeight);
    Fill(image, [&](double x, double y) { return shape(x, y, 0) && !shape(x, y, 1.5); });
    return image;
}

// The d-pad: its cross outlined, the arm of the direction filled (0 up, 1 down, 2 left, 3 right).
Image Dpad(int arm)
{
    Image image(kRound, kIconHeight);
    const auto cross = [](double x, double y, double in) {
        return (x > 4 + in && x < 8 - in && y > in && y < 12 - in) || (y > 4 + in && y < 8 - in && x > in && x < 12 - in);
    };
    const auto inArm = [arm](double x, double y) {
        return arm == 0 ? y < 4 : arm == 1 ? y > 8 : arm == 2 ? x < 4 : x > 8;
    };
    Fill(image, [&](double x, double y) { return cross(x, y, 0) && (!cross(x, y, 1) || inArm(x, y)); });
    return image;
}

// A single Joy-Con's face buttons: four dots, the one of the direction filled (0 down, 1 right,
// 2 left, 3 up).
Image Dots(int lit)
{
    Image image(kRound, kIconHeight);
    const double centres[4][2] = {{6, 10}, {10, 6}, {2, 6}, {6, 2}};
    for (int k = 0; k < 4; ++k) {
        const double cx = centres[k][0], cy = centres[k][1];
        Fill(image, [&](double x, double y) { return InDisc(x, y, cx, cy, 2) && (k == lit || !InDisc(x, y, cx, cy, 1)); });
    }
    return image;
}

// Menu buttons drawn as a small shape in a ring: bars for start and options, squares for view.
Image Menu(bool bars)
{
    Image image = Stick("");
    if (bars) Fill(image, [](double x, double y) { return x > 3 && x < 9 && (std::fmod(y, 2.0) > 1) && y > 3 && y < 9; });
    else Fill(image, [](double x, double y) { return (x > 3 && x < 7 && y > 3 && y < 7) || (x > 5 && x < 9 && y > 5 && y < 9); });
    return image;
}

// The up arrow of the caps keys, outlined or filled.
Image CapsArrow(bool on)
{
    Image image(kRound, kIconHeight);
    const auto arrow = [](double x, double y, double in) {
        const double head[6] = {6, 0.5 + in * 1.4, 0.5 + in * 1.4, 6.5 - in * 0.6, 11.5 - in * 1.4, 6.5 - in * 0.6};
        return InTriangle(x, y, head) || (x > 3.5 + in && x < 8.5 - in && y >= 6 && y < 11.5 - in);
    };
    Fill(image, [&](double x, double y) { return arrow(x, y, 0) && (on || !arrow(x, y, 1)); });
    return image;
}

// Distance from the point to the segment (x0, y0)-(x1, y1).
double ToSegment(double x, double y, double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0, dy = y1 - y0;
    const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

Image Marker(const std::string& name)
{
    Image image(kRound, kIconHeight);
    if (name == "plus_spr") {
        Fill(image, [](double x, double y) { return (x > 4.5 && x < 7.5 && y > 1 && y < 11) || (y > 4.5 && y < 7.5 && x > 1 && x < 11); });
    } else if (name == "trash_spr") {
        Fill(image, [](double x, double y) {
            const bool lid = y > 1 && y < 3 && x > 1 && x < 11, handle = y > 0 && y < 1.5 && x > 4.5 && x < 7.5;
            const bool body = x > 2.5 && x < 9.5 && y > 3.5 && y < 11.5;
            const bool slot = (x > 4 && x < 5 ) || (x > 7 && x < 8);
            return lid || handle || (body && !(slot && y > 5 && y < 10));
        });
    } else if (name == "delete_icon_spr") {
        const double tip[6] = {0.5, 6, 4.5, 1.5, 4.5, 10.5};
        Fill(image, [&](double x, double y) {
            const bool shape = InTriangle(x, y, tip) || (x >= 4.5 && x < 11.5 && y > 1.5 && y < 10.5);
            return shape && !(ToSegment(x, y, 5.5, 3.5, 9.5, 8.5) < 0.8 || ToSegment(x, y, 5.5, 8.5, 9.5, 3.5) < 0.8);
        });
    } else if (name == "ok_icon_spr") {
        Fill(image, [](double x, double y) { return ToSegment(x, y, 1.5, 6.5, 4.5, 9.5) < 1.1 || ToSegment(x, y, 4.5, 9.5, 10.5, 2.5) < 1.1; });
    } else if (name == "new_player_spr") {
        // A head and shoulders with a plus beside them.
        Fill(image, [](double x, double y) {
            const bool head = InDisc(x, y, 4.5, 3.5, 2.5), body = InRoundRect(x, y, 0.5, 7, 8.5, 11.5, 2.5) && y < 11.5;
            const bool plus = (x > 9 && x < 11 && y > 2 && y < 8) || (y > 4 && y < 6 && x > 7 && x < 12);
            return head || body || plus;
        });
    } else if (name == "edit_spr") {
        // A pencil from the top right down to its point at the bottom left.
        Fill(image, [](double x, double y) {
            return ToSegment(x, y, 3.5, 8.5, 9.5, 2.5) < 1.6 || (ToSegment(x, y, 1.5, 10.5, 3, 9) < 1 && x < 4);
        });
    } else if (name == "page_turn_icon_spr") {
        // A small chevron pointing right.
        Fill(image, [](double x, double y) { return x < 8 && (ToSegment(x, y, 3, 3.5, 6, 6.5) < 1 || ToSegment(x, y, 6, 6.5, 3, 9.5) < 1); });
    } else if (name == "current_language_spr") {
        // A check mark, thinner than the ok key's.
        Fill(image, [](double x, double y) { return ToSegment(x, y, 2, 7, 4.5, 9.5) < 0.8 || ToSegment(x, y, 4.5, 9.5, 10, 3) < 0.8; });
    } else if (name == "lang_spr") {
        // A globe: a ring with its equator and one meridian.
        Fill(image, [](double x, double y) {
            const double r = std::hypot(x - 6, y - 6);
            const bool ring = r > 4.3 && r < 5.6, inside = r < 5;
            const bool equator = inside && y > 5 && y < 6.5;
            const bool meridian = inside && std::abs(std::hypot((x - 6) * 2, y - 6) - 4.2) < 0.8;
            return ring || equator || meridian;
        });
    } else if (name == "palette_save_icon_spr") {
        // A disk: its shutter at the top and its label at the bottom cut out of the body.
        Fill(image, [](double x, double y) {
            const bool body = InRoundRect(x, y, 1, 1, 11, 11, 1);
            const bool shutter = x > 3.5 && x < 8.5 && y > 1 && y < 4.5 && !(x > 6 && x < 7.5 && y > 2 && y < 3.5);
            const bool label = x > 3 && x < 9 && y > 6.5 && y < 10;
            return body && !shutter && !label;
        });
    } else if (name == "palette_copy_icon_spr") {
        // A filled square over the outline of the one it was copied from.
        Fill(image, [](double x, double y) {
            const bool front = x > 4 && x < 11 && y > 4 && y < 11;
            const bool back = x > 1 && x < 8 && y > 1 && y < 8 && !(x > 2 && x < 7 && y > 2 && y < 7);
            const bool gap = x > 3 && x < 12 && y > 3 && y < 12;
            return front || (back && !gap);
        });
    } else if (name == "palette_discard_icon_spr") {
        // A cross.
        Fill(image, [](double x, double y) { return ToSegment(x, y, 2, 2, 10, 10) < 1.1 || ToSegment(x, y, 2, 10, 10, 2) < 1.1; });
    } else if (name == "caps_off_icon_spr" || name == "caps_on_icon_spr") {
        return CapsArrow(name == "caps_on_icon_spr");
    } else {
        return {};
    }
    return image;
}

}  // namespace

Image NewBadge() { return Shoulder("NEW"); }

Image InputIcon(const std::string& name)
{
    static const std::map<std::string, std::function<Image()>> kIcons = {
        {"bspr_a", [] { return Button("A"); }},
        {"bspr_b", [] { return Button("B"); }},
        {"bspr_x", [] { return Button("X"); }},
        {"bspr_y", [] { return Button("Y"); }},
        {"bspr_lb", [] { return Shoulder("LB"); }},
        {"bspr_rb", [] { return Shoulder("RB"); }},
        {"bspr_lt", [] { return Trigger("LT"); }},
        {"bspr_rt", [] { return Trigger("RT"); }},
        {"bspr_xbselect", [] { return Menu(false); }},
        {"bspr_xbstart", [] { return Menu(true); }},
        {"bspr_l3", [] { return Stick("L3"); }},
        {"bspr_r3", [] { return Stick("R3"); }},
        {"bspr_padu", [] { return Dpad(0); }},
        {"bspr_padd", [] { return Dpad(1); }},
        {"bspr_padl", [] { return Dpad(2); }},
        {"bspr_padr", [] { return Dpad(3); }},
        {"bspr_circle", [] { return Outline([](double x, double y, double in) { return InDisc(x, y, 6, 6, 5.5 - in); }); }},
        {"bspr_square",
         [] { return Outline([](double x, double y, double in) { return x > 1 + in && x < 11 - in && y > 1 + in && y < 11 - in; }); }},
        {"bspr_triangle",
         [] {
             return Outline([](double x, double y, double in) {
                 const double t[6] = {6, 0.5 + in * 2, 0.5 + in * 1.7, 10.5 - in, 11.5 - in * 1.7, 10.5 - in};
                 return InTriangle(x, y, t);
             });
         }},
        {"bspr_l1", [] { return Shoulder("L1"); }},
        {"bspr_r1", [] { return Shoulder("R1"); }},
        {"bspr_l2", [] { return Trigger("L2"); }},
        {"bspr_r2", [] { return Trigger("R2"); }},
        {"bspr_ps",
         [] {
             Image image(kTab, kIconHeight);
             Fill(image, [](double x, double y) {
                 return InRoundRect(x, y, 0, 2, kTab, 10.5, 2.5) && !InRoundRect(x, y, 1.5, 3.5, kTab - 1.5, 9, 1.5);
             });
             return image;
         }},
        {"bspr_psopt",
         [] {
             Image image(kTab, kIconHeight);
             Fill(image, [](double x, double y) { return InRoundRect(x, y, 0, 2, kTab, 10.5, 2.5); });
             Fill(image, [](double x, double y) { return x > 4 && x < 12 && std::fmod(y, 2.0) > 1 && y > 3 && y < 9; }, kClear);
             return image;
         }},
        {"bspr_n_l", [] { return Shoulder("L"); }},
        {"bspr_n_r", [] { return Shoulder("R"); }},
        {"bspr_zl", [] { return Trigger("ZL"); }},
        {"bspr_zr", [] { return Trigger("ZR"); }},
        {"bspr_minus", [] { return Button("-"); }},
        {"bspr_plus", [] { return Button("+"); }},
        {"bspr_dots_down", [] { return Dots(0); }},
        {"bspr_dots_right", [] { return Dots(1); }},
        {"bspr_dots_left", [] { return Dots(2); }},
        {"bspr_dots_up", [] { return Dots(3); }},
        {"bspr_n_sl", [] { return Shoulder("SL"); }},
        {"bspr_n_sr", [] { return Shoulder("SR"); }},
    };
    const auto icon = kIcons.find(name);
    return icon != kIcons.end() ? icon->second() : Marker(name);
}

}  // namespace gameassets
