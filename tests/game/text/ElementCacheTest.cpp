// The entry point's element cache and the element's construction: which calls share an
// element, the refused argument, flushing, expiry by the real collector on the fake clock, and
// the fields and shared methods of a new element.
#include <algorithm>

#include "game/scripts/util/controller.h"
#include "runner/Code/GC.h"
#include "tests/game/text/ElementGame.h"

using elementtest::ElementGame;
using ksl::Value;

// Calls the library's entry point inside game frames and then reads the globals where the cache
// keeps its state: a strong list of elements, a dictionary of weak references under keys of the
// form text:id, and a list of those keys. The three can disagree for a while, since an element may
// leave the strong list while its weak entry still answers, and a name may outlast both. The
// fixture's counters make such stages visible. The expiry test runs over several frames and keeps
// its element and a weak reference to it in globals between callbacks.
KSL_DECLARE_SCRIPT(lettering_font_set_default)
KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_VAR(message)
KSL_VAR(ref)
KSL_VAR(elementtest_held)
KSL_VAR(elementtest_weak)

namespace {

class ElementCache : public ElementGame {
protected:
    // Compares identity, not content. Two elements built from the same text have equal fields, so
    // only the object pointer tells a cache hit from a rebuild.
    static bool Same(const Value& a, const Value& b) { return a.object() == b.object(); }
    // Returns the number of entries rather than a yes or no, so a duplicate shows up as 2 and a
    // removal that stops at the first match is noticed.
    static int Listed(ksl::Frame& c, const Value& element)
    {
        const Value list = c.global()[v::__lettering_ecache_array];
        int n = 0;
        for (int i = 0; i < list.length(); ++i) n += Same(list[i], element);
        return n;
    }
    // Names are compared as text and may occur more than once: flushing or freeing an element
    // leaves its name behind, and making it again adds another.
    static int Named(ksl::Frame& c, const std::string& name)
    {
        const Value names = c.global()[v::__lettering_ecache_name_array];
        int n = 0;
        for (int i = 0; i < names.length(); ++i) n += names[i].str() == name;
        return n;
    }
};

TEST_F(ElementCache, CallsWithEqualTextFormsShareOneElement)
{
    Run(1, [&](ksl::Frame& c, int) {
        // Each row describes two calls and whether they must meet in one element. The key is the
        // string's text, a colon and the id, so "a:b" with "c" and "a" with "b:c" both give
        // "a:b:c" and share an element. The rows run against one cache, so "Hello" in the second
        // row finds the element of the first.
        const struct {
            const char* what;
            Value string1, id1, string2, id2;
            bool same;
        } rows[] = {
            {"id default", "Hello", Value(), "Hello", "default", true},
            {"id undefined", "Hello", Value(), "Hello", Value(), true},
            {"number text", 5, Value(), "5", Value(), true},
            {"number id", "x", 1, "x", "1", true},
            {"colon unescaped", "a:b", "c", "a", "b:c", true},
            {"other id", "Hello", "p1", "Hello", Value(), false},
        };
        for (const auto& row : rows) {
            // An undefined id is left out of the first call but passed explicitly in the second.
            // The "id undefined" row therefore checks that an omitted id and an explicit undefined
            // lead to the same key.
            const Value first = row.id1.isUndefined() ? lettering_entry(c, row.string1) : lettering_entry(c, row.string1, row.id1);
            const Value second = lettering_entry(c, row.string2, row.id2);
            EXPECT_EQ(Same(first, second), row.same) << row.what;
        }
        // The row above already made "a:b:c" from the text "a:b", so this call gets that element
        // back and its own text "a" is ignored.
        EXPECT_EQ(Member(lettering_entry(c, "a", "b:c"), "__text").str(), "a:b") << "the first call's text";
        EXPECT_EQ(Member(lettering_entry(c, "a:b", "c"), "__cache_name").str(), "a:b:c");
    });
}

TEST_F(ElementCache, AnElementAsTheStringStopsTheGameAndOtherStructsGiveTheirTextForm)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = lettering_entry(c, "Hello");
        std::string caught;
        // The script error is caught here so that the test can go on. If nothing is raised, the
        // string stays empty and the comparison below fails.
        ksl::Try(
            c, [&] { lettering_entry(c, element); },
            [&](const Value& error) { caught = Value(ksl::at(error, v::message)).str(); });
        EXPECT_EQ(caught,
                  "Lettering:\nlettering() should not be used to access/draw text elements\nPlease instead call the "
                  ".draw() method on a text element e.g. lettering(\"text\").draw(x, y);\n ");

        // A struct that is not an element is accepted and turned into text. The expected value
        // comes from converting the same struct, so the test does not depend on how a struct is
        // printed.
        const Value plain = lettering_empty_struct(c);
        EXPECT_EQ(Member(lettering_entry(c, plain), "__text").str(), ksl::string(c, plain).str());
    });
}

TEST_F(ElementCache, AFlushedElementLeavesTheCacheAndTheNextCallMakesAnother)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = lettering_entry(c, "Gone");
        // Every reference leaves the list, not only the first.
        ksl::array_push(c, c.global()[v::__lettering_ecache_array], element);
        // Checks the starting point: with only one entry in the list, the count of 0 after the
        // flush would not show that duplicates go too.
        ASSERT_EQ(Listed(c, element), 2);
        Method(c, element, "flush");
        EXPECT_EQ(Listed(c, element), 0);
        // The dictionary entry goes at once, which is what makes the next call with this text
        // build a new element. Only the name is left for a later pass.
        EXPECT_TRUE(ksl::variable_struct_get(c, c.global()[v::__lettering_ecache_dict], "Gone:default").isUndefined());
        EXPECT_EQ(Named(c, "Gone:default"), 1) << "the name waits for the collector";
        EXPECT_TRUE(bool(Member(element, "__flushed")));
        Method(c, element, "flush");
        EXPECT_EQ(Named(c, "Gone:default"), 1) << "a second flush does nothing";

        // The first call must not hand back the flushed element, and the second must find the
        // replacement, so the new element has been entered under the old key.
        const Value next = lettering_entry(c, "Gone");
        EXPECT_FALSE(Same(next, element));
        EXPECT_TRUE(Same(lettering_entry(c, "Gone"), next));
    });
}

TEST_F(ElementCache, AnUndrawnElementLeavesTheListAndAFreedOneIsMadeAgain)
{
    // Each frame lasts 70 ms, so the element is 70 ms undrawn in frame 2 and 140 ms in frame 3.
    // The cache's time limit has to fall between the two for both expectations to hold.
    frameMicros = 70000;
    // Set only once the element has been seen freed. Without the check after the run, a collector
    // that never freed it would let the test pass with its last part unexecuted.
    bool checked = false;
    Run(30, [&](ksl::Frame& c, int frame) {
        // Once the element is let go, no pass removes its name before the new one comes.
        if (frame <= 3) __lettering_gc_collect(c);
        if (frame == 1) {
            // The global is a strong reference that keeps the element alive after the cache's list
            // drops it. The weak reference beside it lets later frames ask whether it still exists
            // without prolonging its life.
            c.global()[v::elementtest_held] = lettering_entry(c, "Kept");
            c.global()[v::elementtest_weak] = ksl::weak_ref_create(c, c.global()[v::elementtest_held]);
            return;
        }
        const Value held = c.global()[v::elementtest_held];
        if (frame == 2) {
            // 70 ms: the strong list still holds it.
            EXPECT_EQ(Listed(c, held), 1) << frame;
            return;
        }
        if (frame == 3) {
            EXPECT_EQ(Listed(c, held), 0) << "140 ms undrawn";
            // The list no longer holds the element, but the dictionary's weak reference still
            // reaches it because the global keeps it alive, so the same object comes back.
            EXPECT_TRUE(Same(lettering_entry(c, "Kept"), held)) << "still returned while held";
            c.global()[v::elementtest_held] = Value();
            // The constructor keeps the struct it made last until it makes another.
            lettering_entry(c, "Another");
            // The struct and the weak reference are thrown away; only the act of making them
            // matters here.
            ksl::weak_ref_create(c, lettering_empty_struct(c));
            GC_RequestCollection();
            return;
        }
        if (checked) return;
        // The number of frames a collection needs is not assumed: while the element lives, another
        // collection is requested and the next frame looks again, up to the 30 frames of the run.
        if (bool(ksl::weak_ref_alive(c, c.global()[v::elementtest_weak]))) {
            GC_RequestCollection();
            return;
        }
        checked = true;
        const Value made = lettering_entry(c, "Kept");
        // The key still had an entry whose target was dead. A live reference under it now shows
        // that the call replaced that entry instead of returning something from it.
        EXPECT_TRUE(bool(ksl::weak_ref_alive(c, ksl::variable_struct_get(c, c.global()[v::__lettering_ecache_dict],
                                                                          "Kept:default"))));
        EXPECT_EQ(Listed(c, made), 1);
        EXPECT_EQ(Named(c, "Kept:default"), 2) << "the stale name waits beside the new one";
    });
    EXPECT_TRUE(checked) << "not freed within 30 frames";
}

TEST_F(ElementCache, ANewElementHasItsFieldsTheSharedMethodsAndItsOwnArrays)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value a = lettering_entry(c, "Fields", 7);
        // The default font changes between the two constructions, so the fonts of the two elements
        // show that the default is read once, when an element is made.
        lettering_font_set_default(c, "later_font");
        const Value b = lettering_entry(c, "Other");
        EXPECT_EQ(ksl::instanceof(c, a).str(), "__lettering_class_element");

        // Values are compared in their string form, so numbers, undefined, text and arrays fit in
        // one table. The two time fields are missing from it because their values depend on the
        // clock.
        const struct {
            const char* name;
            const char* value;
        } fields[] = {
            {"__text", "Fields"}, {"__unique_id", "7"}, {"__cache_name", "Fields:7"}, {"__flushed", "0"},
            {"__model_cache_name_dirty", "1"}, {"__model_cache_name", "undefined"}, {"__model", "undefined"},
            {"__freeze", "0"}, {"__starting_font", "lettering_fallback_font"}, {"__starting_colour", "16777215"},
            {"__starting_halign", "0"}, {"__starting_valign", "0"}, {"__blend_colour", "16777215"},
            {"__blend_alpha", "1"}, {"__gradient_colour", "0"}, {"__gradient_alpha", "0"},
            {"__flash_colour", "16777215"}, {"__flash_alpha", "0"}, {"__origin_x", "0"}, {"__origin_y", "0"},
            {"__xscale", "1"}, {"__yscale", "1"}, {"__angle", "0"}, {"__matrix_dirty", "1"},
            {"__matrix", "undefined"}, {"__matrix_inverse", "undefined"}, {"__matrix_x", "undefined"},
            {"__matrix_y", "undefined"}, {"__wrap_max_width", "-1"}, {"__wrap_max_height", "-1"},
            {"__wrap_per_char", "0"}, {"__wrap_no_pages", "0"}, {"__wrap_max_scale", "1"},
            {"__scale_to_box_max_width", "0"}, {"__scale_to_box_max_height", "0"},
            {"__scale_to_box_scale", "undefined"}, {"__line_height_min", "-1"}, {"__line_height_max", "-1"},
            {"__line_spacing", "100%"}, {"__page", "0"}, {"__ignore_command_tags", "0"},
            {"__template", "undefined"}, {"__bezier_array", "[ 0,0,0,0,0,0 ]"}, {"__bezier_using", "0"},
            {"__tw_reveal", "undefined"}, {"__tw_reveal_window_array", "[ 0,0,0,0,0,0 ]"},
            {"__animation_speed", "1"}, {"__animation_blink_state", "1"}, {"__padding_l", "0"},
            {"__padding_t", "0"}, {"__padding_r", "0"}, {"__padding_b", "0"}, {"__msdf_shadow_colour", "0"},
            {"__msdf_shadow_alpha", "0"}, {"__msdf_shadow_xoffset", "0"}, {"__msdf_shadow_yoffset", "0"},
            {"__msdf_shadow_softness", "0"}, {"__msdf_border_colour", "0"}, {"__msdf_border_thickness", "0"},
            {"__msdf_feather_thickness", "1"}, {"__bidi_hint", "undefined"}, {"__z", "0"},
            {"__region_active", "undefined"}, {"__region_glyph_start", "0"}, {"__region_glyph_end", "0"},
            {"__region_colour", "0"}, {"__region_blend", "0"}, {"__bbox_dirty", "1"},
            {"__bbox_matrix", "undefined"}, {"__bbox_raw_width", "1"}, {"__bbox_raw_height", "1"},
            {"__bbox_aabb_left", "0"}, {"__bbox_aabb_top", "0"}, {"__bbox_aabb_right", "0"},
            {"__bbox_aabb_bottom", "0"}, {"__bbox_aabb_width", "1"}, {"__bbox_aabb_height", "1"},
            {"__bbox_obb_x0", "0"}, {"__bbox_obb_y0", "0"}, {"__bbox_obb_x1", "0"}, {"__bbox_obb_y1", "0"},
            {"__bbox_obb_x2", "0"}, {"__bbox_obb_y2", "0"}, {"__bbox_obb_x3", "0"}, {"__bbox_obb_y3", "0"},
        };
        const Value now = game::BuiltinVariable(c, "current_time");
        // The table's 85 fields and the two times checked below make 87. A field added to the
        // element fails here until it is added to the table as well.
        EXPECT_EQ(ksl::variable_struct_names_count(c, a).i32(), 87);
        for (const auto& field : fields) {
            ASSERT_TRUE(bool(ksl::variable_struct_exists(c, a, field.name))) << field.name;
            EXPECT_EQ(ksl::string(c, Member(a, field.name)).str(), field.value) << field.name;
        }
        EXPECT_EQ(Member(a, "__last_drawn").real(), now.real());
        EXPECT_EQ(Member(a, "__animation_time").real(), now.real());
        EXPECT_EQ(Member(b, "__starting_font").str(), "later_font") << "the default at construction";
        EXPECT_EQ(Member(a, "__starting_font").str(), "lettering_fallback_font") << "kept";

        // Both elements must point to one statics struct, so the methods exist once and are not
        // among the 87 fields counted on the element itself.
        QBObjectBase* statics = a.object()->prototype;
        ASSERT_NE(statics, nullptr);
        EXPECT_EQ(b.object()->prototype, statics);
        const Value names = ksl::variable_struct_get_names(c, Value(ksl::ObjectRef(statics)));
        int methods = 0;
        // Every statics struct answers toString.
        for (int i = 0; i < names.length(); ++i) methods += names[i].str() != "toString";
        EXPECT_EQ(methods, 85) << names.str();
        // A sample is looked up through the element rather than in the statics struct, which shows
        // that the lookup reaches the shared methods.
        for (const char* method : {"draw", "debug_draw_bbox", "__get_model", "__set_msdf_uniforms",
                                   "__update_matrix", "typewriter_off", "get_typewriter_pos"}) {
            EXPECT_TRUE(bool(ksl::is_method(c, Member(a, method)))) << method;
        }

        // Arrays are held by reference, so if two elements shared one, writing a curve or a reveal
        // window into the first would change the second.
        EXPECT_NE(Member(a, "__bezier_array").v.pArray, Member(b, "__bezier_array").v.pArray);
        EXPECT_NE(Member(a, "__tw_reveal_window_array").v.pArray, Member(b, "__tw_reveal_window_array").v.pArray);
        // The dictionary stores a weak reference struct, not the element, so the element has to be
        // read from its ref member before it can be compared.
        const Value weak = ksl::variable_struct_get(c, c.global()[v::__lettering_ecache_dict], "Fields:7");
        EXPECT_TRUE(Same(ksl::at(weak, v::ref), a));
        EXPECT_EQ(Listed(c, a), 1);
        EXPECT_EQ(Named(c, "Fields:7"), 1);
    });
}

}  // namespace
