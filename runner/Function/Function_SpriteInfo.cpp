/*
 * Answers script queries about sprites, fonts and their place on texture pages. The two info
 * built-ins look up their asset, make a struct in the result and hand it to helpers that add
 * members group by group: frames, skeleton data, sequence keys or glyphs. Nested structs and
 * arrays are built in a local value first and then attached through SetMember, which also drops
 * the local reference. The two texture queries share one lookup of sprite and sub-image, then
 * differ in whether they return numbers or a pointer. Registration is split over three small
 * tables, each with its own function.
 */
#include "runner/Function/Function_SpriteInfo.h"

#include <cmath>
#include <vector>

#include "runner/Base/Utf8.h"
#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Font/Font.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_DrawText.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Object/Instance.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_DrawInternal.h"
#include "runner/Sprite/Sprite_Instance.h"
#include "runner/Sprite/Sprite_Sequence.h"

namespace {
// A new plain struct held by the value.
QBObjectBase* NewPlain(RValue* value)
{
    *value = RValue_Undefined();
    // The value is set to undefined first because callers pass a freshly declared local.
    // Object_InitPlain needs the struct that VM_NewStruct has just put in the value, so the order
    // is fixed.
    QBObjectBase* object = VM_NewStruct(value);
    Object_InitPlain(value);
    return object;
}

// The member takes its own reference; the local one goes.
void SetMember(QBObjectBase* object, const char* name, RValue* value)
{
    Struct_SetValue(object, name, value, MEMBER_PLAIN);
    RValue_Free(value);
}

// An array of count structs, each filled by fill(struct, index), made from the last index down.
template <class Fill>
void SetStructArray(QBObjectBase* object, const char* name, int32_t count, Fill fill)
{
    // Starts from an empty array and grows it in one step, so the slots exist before any struct is
    // made. With a count of zero, or when the growth fails, the loop is skipped and the member is
    // still set, as an empty array.
    RValue array = RValue_Undefined();
    RValue_MakeRealArrayFrom(&array, 0, nullptr);
    RefDynamicArrayOfRValue* a = array.pArray;
    if (count > 0 && Array_Grow(a, count))
        for (int32_t i = count - 1; i >= 0; --i) {
            RValue item;
            fill(NewPlain(&item), i);
            a->items[i] = item;
            // The struct is newly made and now hangs from an array the collector may already know,
            // so the collector is told of the new link after each store.
            GC_WriteBarrier(a, item.pObj);
        }
    SetMember(object, name, &array);
}

// These three fix the MEMBER_PLAIN flag, so that the numbers and booleans below are added with the
// same member attributes as the strings and arrays.
void SetInt(QBObjectBase* o, const char* name, int32_t v) { Struct_SetInt(o, name, v, MEMBER_PLAIN); }
void SetReal(QBObjectBase* o, const char* name, double v) { Struct_SetReal(o, name, v, MEMBER_PLAIN); }
void SetBool(QBObjectBase* o, const char* name, bool v) { Struct_SetBool(o, name, v, MEMBER_PLAIN); }

// Writes one frame's place on its texture page. A frame without an entry reads from a
// value-initialised one, so the struct has the same members in either case and scripts need not
// test for them.
void FrameMembers(QBObjectBase* f, const CSprite* sprite, int32_t frame)
{
    const TexturePageEntry* e = sprite->GetEntry(frame);
    const TexturePageEntry none{};
    const TexturePageEntry& r = e ? *e : none;
    SetInt(f, "x", r.x);
    SetInt(f, "y", r.y);
    SetInt(f, "w", r.width);
    SetInt(f, "h", r.height);
    SetInt(f, "x_offset", r.xOffset);
    SetInt(f, "y_offset", r.yOffset);
    SetInt(f, "crop_width", r.cropWidth);
    SetInt(f, "crop_height", r.cropHeight);
    SetInt(f, "original_width", r.fullWidth);
    SetInt(f, "original_height", r.fullHeight);
    SetInt(f, "texture", e ? r.texture : sprite->GetTexture(frame));
}

// Builds an array of strings from borrowed pointers. The texts must stay alive until
// RValue_MakeMixedArray has run. An empty list takes the other branch, so the member becomes an
// empty array and is not left out.
void SetTexts(QBObjectBase* o, const char* name, const std::vector<const char*>& texts)
{
    std::vector<MixedArrayItem> items;
    for (const char* t : texts) items.push_back({0, t});
    RValue array = RValue_Undefined();
    if (items.empty())
        RValue_MakeRealArrayFrom(&array, 0, nullptr);
    else
        RValue_MakeMixedArray(&array, int(items.size()), items.data());
    SetMember(o, name, &array);
}

// Adds the skeleton's atlas pages, animations, skins, bones and slots. A sprite whose skeleton or
// skeleton data is missing gets none of these members, so scripts can test for their presence.
void SkeletalMembers(QBObjectBase* o, const CSkeletonSprite* k)
{
    if (!k || !k->data) return;
    const spSkeletonData* d = k->data;
    SetInt(o, "num_atlas", k->GetPageCount());
    // The page textures are gathered as doubles because the array is made from a block of reals.
    std::vector<double> pages;
    for (int32_t i = 0; i < k->GetPageCount(); ++i) pages.push_back(k->GetPageTexture(i));
    RValue textures = RValue_Undefined();
    RValue_MakeRealArrayFrom(&textures, int(pages.size()), pages.data());
    SetMember(o, "atlas_textures", &textures);
    SetBool(o, "premultiplied", k->UsesPremultipliedAlpha());
    std::vector<const char*> names;
    for (const spAnimation* a : d->animations) names.push_back(a->name.c_str());
    SetTexts(o, "animation_names", names);
    // The vector is reused for the skins. This is fine because the animation array has already
    // been made from it, and the pointers belong to the skeleton data, not to the vector.
    names.clear();
    for (const spSkin* skin : d->skins) names.push_back(skin->name.c_str());
    SetTexts(o, "skin_names", names);
    SetStructArray(o, "bones", int32_t(d->bones.size()), [d](QBObjectBase* b, int32_t i) {
        const spBoneData* bone = d->bones[size_t(i)];
        // A root bone has no parent, so its struct has no "parent" member at all.
        if (bone->parent) Struct_SetString(b, "parent", bone->parent->name.c_str(), MEMBER_PLAIN);
        Struct_SetString(b, "name", bone->name.c_str(), MEMBER_PLAIN);
        SetInt(b, "index", bone->index);
        SetReal(b, "length", bone->length);
        SetReal(b, "x", bone->x);
        SetReal(b, "y", bone->y);
        SetReal(b, "rotation", bone->rotation);
        SetReal(b, "scale_x", bone->scaleX);
        SetReal(b, "scale_y", bone->scaleY);
        SetReal(b, "shear_x", bone->shearX);
        SetReal(b, "shear_y", bone->shearY);
        SetInt(b, "transform_mode", int32_t(bone->transformMode));
    });
    SetStructArray(o, "slots", int32_t(d->slots.size()), [d](QBObjectBase* s, int32_t i) {
        const spSlotData* slot = d->slots[size_t(i)];
        Struct_SetString(s, "name", slot->name.c_str(), MEMBER_PLAIN);
        SetInt(s, "index", slot->index);
        // Unlike a bone's missing parent, a slot without bone data keeps its member, with the text
        // "(none)".
        Struct_SetString(s, "bone", slot->boneData ? slot->boneData->name.c_str() : "(none)", MEMBER_PLAIN);
        Struct_SetString(s, "attachment", slot->attachmentName.c_str(), MEMBER_PLAIN);
        SetReal(s, "red", slot->color.r);
        SetReal(s, "green", slot->color.g);
        SetReal(s, "blue", slot->color.b);
        SetReal(s, "alpha", slot->color.a);
        SetInt(s, "blend_mode", int32_t(slot->blendMode));
        // The four dark members exist only for slots that have a dark colour. Anything added for
        // every slot must go above this return.
        if (!slot->hasDarkColor) return;
        SetReal(s, "dark_red", slot->darkColor.r);
        SetReal(s, "dark_green", slot->darkColor.g);
        SetReal(s, "dark_blue", slot->darkColor.b);
        SetReal(s, "dark_alpha", slot->darkColor.a);
    });
}
}  // namespace

namespace {
// A sequence-timed sprite's message keys (every message of each key's first channel) and its
// frame keys.
void SequenceMembers(QBObjectBase* o, const CSprite* s)
{
    // A sprite without a sequence, or whose sequence has no message keys, gets no "messages"
    // member.
    CKeyFrameStore* messages = s->sequence ? s->sequence->messageEvents : nullptr;
    if (messages && messages->count > 0) {
        KeyframeStore_Settle(messages);
        // The keys are flattened first because SetStructArray needs the total up front. A key at 0
        // with two messages and one at 5 with a single message give three structs, with frames 0,
        // 0 and 5. The texts are borrowed from the keys, and a null text becomes "".
        std::vector<std::pair<float, const char*>> list;
        for (int32_t i = 0; i < messages->count; ++i) {
            const auto* key = static_cast<const CMessageEventKey*>(Keyframe_FirstPayload(messages->keyframes[i]));
            for (int32_t m = 0; key && m < key->messageCount; ++m)
                list.emplace_back(messages->keyframes[i]->key, key->messages[m] ? key->messages[m] : "");
        }
        SetStructArray(o, "messages", int32_t(list.size()), [&list](QBObjectBase* m, int32_t i) {
            SetReal(m, "frame", list[size_t(i)].first);
            Struct_SetString(m, "message", list[size_t(i)].second, MEMBER_PLAIN);
        });
    }
    // The frame keys come from the sprite's own frames store, apart from the messages above, so a
    // sprite can have either member without the other.
    CKeyFrameStore* frames = Sprite_GetFramesStore(s);
    if (!frames) return;
    KeyframeStore_Settle(frames);
    SetStructArray(o, "frame_info", frames->count, [frames](QBObjectBase* f, int32_t i) {
        const auto* key = static_cast<const CSpriteFramesTrackKey*>(Keyframe_FirstPayload(frames->keyframes[i]));
        SetReal(f, "frame", frames->keyframes[i]->key);
        // A key without a payload still gets its struct, with image 0, so that the array's length
        // matches the store's key count.
        SetInt(f, "image_index", key ? key->imageIndex : 0);
    });
}
}  // namespace

// Describes a sprite as one struct. An index that names no sprite returns early and leaves the
// result as it came in, with no error raised. The basic members are set for every sprite; frames,
// skeleton and sequence members depend on its kind and data.
BUILTIN(F_SpriteGetInfo)
{
    const CSprite* s = Sprite_Get(CountedArgs(argc, args).Int32(0));
    if (!s) return;
    QBObjectBase* o = VM_NewStruct(result);
    Object_InitPlain(result);
    SetInt(o, "width", s->width);
    SetInt(o, "height", s->height);
    SetInt(o, "xoffset", s->xOrigin);
    SetInt(o, "yoffset", s->yOrigin);
    SetBool(o, "transparent", s->transparent);
    SetBool(o, "smooth", s->smooth);
    SetBool(o, "preload", s->preload);
    SetInt(o, "type", s->kind);
    SetReal(o, "bbox_left", s->bbox[0]);
    SetReal(o, "bbox_top", s->bbox[1]);
    SetReal(o, "bbox_right", s->bbox[2]);
    SetReal(o, "bbox_bottom", s->bbox[3]);
    Struct_SetString(o, "name", s->name ? s->name : "", MEMBER_PLAIN);
    SetInt(o, "num_subimages", s->frameCount);
    // Without a sequence there is no playback speed, so both the speed and its type read -1.
    SetReal(o, "frame_speed", s->sequence ? double(s->sequence->playbackSpeed) : -1.0);
    SetInt(o, "frame_type", s->sequence ? s->sequence->playbackSpeedType : -1);
    SetBool(o, "use_mask", s->precise);
    // Once the masks are built, their real number is given; until then the count kept from the
    // file stands in, so asking does not force a build.
    SetInt(o, "num_masks", s->masksBuilt ? int32_t(s->masks.size()) : s->fileMaskCount);
    if (s->Kind().PageFrames())
        SetStructArray(o, "frames", s->frameCount, [s](QBObjectBase* f, int32_t i) { FrameMembers(f, s, i); });
    if (s->Kind().skeletal) SkeletalMembers(o, s->skeleton.get());
    // The member is set even without a nine-slice, then holding undefined.
    RValue nine = s->nineSlice ? RValue_Object(s->nineSlice) : RValue_Undefined();
    Struct_SetValue(o, "nineslice", &nine, MEMBER_PLAIN);
    SequenceMembers(o, s);
}

namespace {
// Fills one glyph's struct. For a font drawn from a sprite the struct holds only "char", taken
// from the glyph's width field; the position, size and kerning members are for the other fonts.
void GlyphMembers(QBObjectBase* g, const CFontCL* font, const FontGlyph* glyph, const TexturePageEntry* entry)
{
    if (font->spriteIndex >= 0) {
        SetInt(g, "char", glyph->width);
        return;
    }
    SetInt(g, "char", glyph->code);
    // Glyph positions are relative to the font's area on its page, so the entry's corner is added:
    // a glyph at x 10 in an entry at x 100 reads 110. Without an entry they stay relative.
    SetReal(g, "x", glyph->x + (entry ? entry->x : 0));
    SetReal(g, "y", glyph->y + (entry ? entry->y : 0));
    SetInt(g, "w", glyph->width);
    SetInt(g, "h", glyph->height);
    SetInt(g, "shift", glyph->shift);
    SetInt(g, "offset", glyph->offset);
    if (glyph->kerningCount <= 0) return;
    // Kerning is a flat list of character and amount in turn, so two pairs give four elements. A
    // glyph without kerning has no such member.
    std::vector<double> pairs;
    for (int i = 0; i < glyph->kerningCount; ++i) {
        pairs.push_back(glyph->Kerning()[i].character);
        pairs.push_back(glyph->Kerning()[i].amount);
    }
    RValue kerning = RValue_Undefined();
    RValue_MakeRealArrayFrom(&kerning, int(pairs.size()), pairs.data());
    SetMember(g, "kerning", &kerning);
}
}  // namespace

// Describes a font and its glyphs. A missing font leaves the result untouched. The page entry is
// fetched once, since both the texture member and the glyph positions depend on it.
BUILTIN(F_FontGetInfo)
{
    const CFontCL* font = Font_Get(CountedArgs(argc, args).Int32(0));
    if (!font) return;
    const TexturePageEntry* entry = Font_LivePageEntry(font);
    QBObjectBase* o = VM_NewStruct(result);
    Object_InitPlain(result);
    SetInt(o, "ascenderOffset", font->ascenderOffset);
    SetReal(o, "size", font->size);
    SetInt(o, "spriteIndex", font->spriteIndex);
    // A font with no live page entry reports the page it owns itself.
    SetInt(o, "texture", entry ? entry->texture : font->ownPage);
    Struct_SetString(o, "name", font->fontName.c_str(), MEMBER_PLAIN);
    SetBool(o, "bold", font->bold);
    SetBool(o, "italic", font->italic);
    RValue glyphs;
    QBObjectBase* all = NewPlain(&glyphs);
    for (const FontGlyph* glyph : font->glyphs) {
        // The glyph's character, written as UTF-8, is its member name in the struct: code 65 is
        // stored under "A". Four bytes at most and the closing zero fit in the eight.
        char name[8] = {};
        char* end = name;
        Utf8_WriteChar(&end, glyph->code);
        *end = 0;
        RValue g;
        GlyphMembers(NewPlain(&g), font, glyph, entry);
        SetMember(all, name, &g);
    }
    SetMember(o, "glyphs", &glyphs);
}

namespace {
// The sprite of argument 0 and its sub-image (argument 1, image_index of self when negative);
// null with the error raised for a missing sprite.
CSprite* TextureSprite(const CountedArgs& a, CInstance* self, int32_t* subImage)
{
    CSprite* s = Sprite_Get(a.Int32(0));
    *subImage = a.Int32(1);
    // The floor turns an image_index of 2.7 into sub-image 2. With no self a negative number is
    // handed back as it is. The output is written before the sprite is checked, so the caller's
    // variable is set in either case.
    if (*subImage < 0 && self) *subImage = SpriteDraw_Floor(Instance_GetImageIndex(self));
    if (!s) VM_Error("Trying to get texture from non-existing sprite.");
    return s;
}
}  // namespace

// Answers eight numbers: left, top, right and bottom in texture coordinates, the trimmed offset in
// pixels, then the share of the full width and height that the trimmed image keeps.
BUILTIN(F_SpriteGetUVs)
{
    int32_t sub;
    const CSprite* s = TextureSprite(CountedArgs(argc, args), self, &sub);
    if (!s) return;
    if (!s->Kind().PageFrames()) {
        VM_Error("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    // No frames: no divisor for the wrap, so the whole-texture answer.
    const TexturePageEntry* e = s->frameCount > 0 ? s->GetEntry(SpriteDraw_Wrap(sub, s->frameCount)) : nullptr;
    const TexturePage* page = e ? TexturePage_Get(e->texture) : nullptr;
    if (!page) {
        // With no frame or no page the answer is the whole texture, no offset and nothing trimmed,
        // so scripts can index the same eight places.
        RValue_MakeRealArray(result, 8, 0, 0, 1, 1, 0, 0, 1, 1);
        return;
    }
    // Multiplying by the inverse page size turns pixels into 0 to 1 coordinates: x 256 with an
    // inverse width of 1/1024 gives 0.25.
    const float iw = page->invWidth, ih = page->invHeight;
    // An entry without a full size falls back to its own, which makes the share 1. A trimmed width
    // of 48 in a full width of 64 gives 0.75.
    const double fw = e->fullWidth > 0 ? e->fullWidth : e->width, fh = e->fullHeight > 0 ? e->fullHeight : e->height;
    RValue_MakeRealArray(result, 8, float(e->x) * iw, float(e->y) * ih, float(e->x + e->cropWidth) * iw,
                         float(e->y + e->cropHeight) * ih, e->xOffset, e->yOffset, fw > 0 ? e->width / fw : 1.0,
                         fh > 0 ? e->height / fh : 1.0);
}

// Answers a pointer to the frame's page entry, so the value is only good while that entry exists.
BUILTIN(F_SpriteGetTexture)
{
    int32_t sub;
    const CSprite* s = TextureSprite(CountedArgs(argc, args), self, &sub);
    if (!s) return;
    // The sprite kind holds the text naming what it is refused as, and null means it is allowed.
    // The result is set to -1 before the error is raised.
    if (const char* refused = s->Kind().refusedAs) {
        RValue_SetReal(result, -1);
        VM_Error("sprite_get_texture: not supported for %s", refused);
        return;
    }
    // What the result held is released before it is overwritten.
    RValue_Free(result);
    *result = RValue_Ptr(const_cast<TexturePageEntry*>(s->GetEntry(sub)));
}

// The number in a row is the argument count, and must agree with the argument indices its handler
// reads.
static const BuiltinFunctionRow kSpriteUVRows[] = {
    {"sprite_get_uvs", 2, F_SpriteGetUVs},
};

void SpriteInfo_AddUVRows() { Function_AddTable(kSpriteUVRows); }

static const BuiltinFunctionRow kFontInfoRows[] = {
    {"font_get_info", 1, F_FontGetInfo},
};

void SpriteInfo_AddFontInfoRows() { Function_AddTable(kFontInfoRows); }

static const BuiltinFunctionRow kSpriteInfoRows[] = {
    {"sprite_get_texture", 2, F_SpriteGetTexture},
    {"sprite_get_info", 1, F_SpriteGetInfo},
};

void SpriteInfo_AddRows() { Function_AddTable(kSpriteInfoRows); }
