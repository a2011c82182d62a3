/*
 * Fills a CRoom from its record in the loaded data file. Room_LoadFromRecord checks that the fixed
 * part of the record fits, copies the plain fields, and then walks the background, view, instance
 * and tile lists through ReadList, which vets each entry before it is used. Backgrounds and views
 * are copied into the room's slots, while instance and tile records stay in the file image and the
 * room keeps pointers to them, so the image has to outlive their use. A failure leaves the room
 * partly filled for the caller to destroy.
 */
#include <cstddef>
#include <cstring>
#include <vector>

#include "runner/Background/Background.h"
#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Base/GameHeader.h"
#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/RefString.h"
#include "runner/Physics/Physics.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Layer_RoomData.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"

namespace {

bool Fail(const char* what)
{
    g_ReleaseLog->Output("Room record damaged: %s lies outside the data file\n", what);
    return false;
}

// {count; offsets} whose entries of entrySize bytes all lie in the file, 4-byte aligned (they
// are read in place). The offsets are kept apart from the image: records are patched in place
// as they are read, and a damaged file may lay a record over its own list.
bool ReadList(const DataFormat::Reader& f, uint32_t listOffset, size_t entrySize, std::vector<uint32_t>* entries)
{
    entries->clear();
    if (listOffset == 0) return true;
    uint32_t count = 0;
    // The successful read of the count proves that listOffset + 4 does not pass the end, so the
    // subtraction cannot wrap. With a 100-byte file and a list at 40, at most (100 - 40 - 4) / 4 =
    // 14 entries are accepted, which also bounds the resize below.
    if (!f.U32(listOffset, &count) || count > (f.Size() - listOffset - 4) / 4) return false;
    const size_t table = size_t(listOffset) + 4;
    entries->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        // The result needs no check, since the bound on count already put the whole table inside
        // the file.
        f.U32(table + size_t(i) * 4, &entry);
        if (entry % 4 != 0 || !f.Has(entry, entrySize)) return false;
        (*entries)[i] = entry;
    }
    return true;
}

// {count; ids}; offset 0 is no list.
bool ReadIds(const DataFormat::Reader& f, uint32_t listOffset, std::vector<int32_t>* ids)
{
    ids->clear();
    if (listOffset == 0) return true;
    uint32_t count = 0;
    if (!f.U32(listOffset, &count) || count > (f.Size() - listOffset - 4) / 4) return false;
    ids->resize(count);
    // Ids are copied out as numbers and not used as file offsets, so neither their alignment nor
    // their range is checked.
    for (uint32_t i = 0; i < count; ++i) f.I32(size_t(listOffset) + 4 + size_t(i) * 4, &(*ids)[i]);
    return true;
}

// From a room's view record: rectangle, speeds, borders and target; orthographic around the
// rectangle's centre. Null for a null record.
CCamera* CameraFromView(const RoomView* view)
{
    if (!view) return nullptr;
    CCamera* camera = CameraManager::Create();
    // The record's rectangle is whole numbers.
    camera->viewX = float(int32_t(view->xview));
    camera->viewY = float(int32_t(view->yview));
    camera->viewWidth = float(int32_t(view->wview));
    camera->viewHeight = float(int32_t(view->hview));
    camera->speedX = float(view->hspeed);
    camera->speedY = float(view->vspeed);
    camera->borderX = float(view->hborder);
    camera->borderY = float(view->vborder);
    camera->target = view->object;
    camera->angle = 0.0f;
    // Has to follow the assignments above, as it works from the rectangle just stored: a view at x
    // 100 that is 640 wide is centred on 100 + 320 = 420.
    camera->BuildOrthoView(camera->viewX + camera->viewWidth * 0.5f, camera->viewY + camera->viewHeight * 0.5f);
    return camera;
}

// The world of a room whose physics flag is set: its scale, gravity and the step rate.
void MakePhysicsWorld(CRoom* room)
{
    // With layers the step rate comes from the game header; otherwise it is the room's own speed,
    // which therefore has to be set before this is called.
    const int32_t speed = Room_UsesLayers() ? int32_t(g_GameHeader.gameSpeed) : room->speed;
    room->physicsWorld =
        Physics_MakeWorld(room->physicsPixelsToMetres, speed, float(room->physicsGravityX), float(room->physicsGravityY));
}

}  // namespace

bool Room_LoadFromRecord(CRoom* room, uint8_t* file, size_t fileSize, uint32_t at, int32_t version)
{
    using namespace DataFormat;
    const DataFormat::Reader f(file, fileSize);
    // Comes before the checks, so even a record that is refused below leaves the room reset.
    Room_Reset(room);
    // The size needed depends on the format version. Once it fits, the fixed fields are read
    // without looking at the results.
    if (!f.Has(at, RoomRecordBytes(version))) return Fail("the record");
    uint32_t nameAt = 0, captionAt = 0, persistent = 0, colour = 0, showColour = 0, flags = 0, lists[4] = {};
    int32_t width = 0, height = 0, speed = 0, codeIndex = -1;
    const char* name;
    const char* caption;
    f.U32(at, &nameAt);
    f.U32(at + 4, &captionAt);
    if (!f.Text(nameAt, &name) || !f.Text(captionAt, &caption)) return Fail("a text");
    f.I32(at + 8, &width);
    f.I32(at + 12, &height);
    f.I32(at + 16, &speed);
    f.U32(at + 20, &persistent);
    f.U32(at + 24, &colour);
    f.U32(at + 28, &showColour);
    f.I32(at + ROOM_CREATION_CODE, &codeIndex);
    f.U32(at + ROOM_FLAGS, &flags);
    const size_t listAt[4] = {ROOM_BACKGROUNDS, ROOM_VIEWS, ROOM_INSTANCES, ROOM_TILES};
    for (int k = 0; k < 4; ++k) f.U32(at + listAt[k], &lists[k]);

    MEM_FREE(room->name);
    MEM_FREE(room->caption);
    room->name = String_Duplicate(name);
    room->caption = String_Duplicate(caption);
    room->width = width;
    room->height = height;
    room->speed = speed;
    room->persistent = persistent != 0;
    room->colour = colour;
    room->showColour = showColour != 0;
    MEM_FREE(room->creationCodeName);
    room->creationCodeName = String_Duplicate("");
    // Cleared before the owner is released, because it may point at the object ownCreationCode
    // holds.
    room->creationCode = nullptr;
    room->ownCreationCode.reset();
    // An index of -1 means no creation code. creationCode is a plain pointer to the object owned
    // by ownCreationCode, and it stays null when neither kind of code is present.
    if (codeIndex != -1 && (Code_HasCompiled() || Code_HasBytecode())) {
        room->ownCreationCode = std::make_unique<CCode>(uint32_t(codeIndex), 0);
        room->creationCode = room->ownCreationCode.get();
    }
    room->viewsEnabled = (flags & 0x1) != 0;
    room->clearViewBackground = (flags & 0x2) != 0;
    // This bit works the other way round: the display buffer is cleared unless 0x4 is set. Flags
    // of 0x5 thus enable views and switch the clearing off.
    room->clearDisplayBuffer = (flags & 0x4) == 0;
    if (version >= int32_t(ROOM_PHYSICS_SINCE)) {
        uint32_t enabled = 0;
        float gx = 0.0f, gy = 0.0f, scale = 0.0f;
        f.U32(at + ROOM_PHYSICS_WORLD, &enabled);
        f.F32(at + ROOM_GRAVITY_X, &gx);
        f.F32(at + ROOM_GRAVITY_Y, &gy);
        f.F32(at + ROOM_PIXELS_TO_METRES, &scale);
        room->physicsWorldEnabled = enabled != 0;
        // Out-of-range floats would make the conversion undefined.
        room->physicsGravityX = gx > -2e9f && gx < 2e9f ? int32_t(gx) : 0;
        // On both axes the fraction is dropped, so a gravity of 9.8 is kept as 9. A NaN fails the
        // comparisons and becomes 0 as well.
        room->physicsGravityY = gy > -2e9f && gy < 2e9f ? int32_t(gy) : 0;
        room->physicsPixelsToMetres = scale;
        // Comes last because the world takes its scale, gravity and speed from the fields set
        // above.
        if (room->physicsWorldEnabled) MakePhysicsWorld(room);
    }

    std::vector<uint32_t> entries;
    uint32_t count = 0;
    // Lists longer than the eight slots keep their first eight.
    if (!ReadList(f, lists[0], ROOM_BACKGROUND_BYTES, &entries)) return Fail("the background list");
    count = uint32_t(entries.size());
    // Slots past the end of a short list keep what Room_Reset left in them.
    for (uint32_t i = 0; i < count && i < uint32_t(ROOM_SLOT_COUNT); ++i) {
        int32_t v[10] = {};
        const uint32_t e = entries[i];
        for (int k = 0; k < 10; ++k) f.I32(e + size_t(k) * 4, &v[k]);
        RoomBackground* b = room->backgrounds[i];
        b->visible = v[0] != 0;
        b->foreground = v[1] != 0;
        b->index = v[2];
        b->x = float(v[3]);
        b->y = float(v[4]);
        b->tileHorizontally = v[5] != 0;
        b->tileVertically = v[6] != 0;
        b->hspeed = float(v[7]);
        b->vspeed = float(v[8]);
        b->blend = 0xFFFFFF;
        b->alpha = 1.0f;
        // A non-zero tenth field stretches the image over the room: an image 256 wide in a room
        // 1024 wide gets an xscale of 4. Without an image, or with a size of zero, the scale stays
        // as it was.
        const CBackground* image = v[9] ? Background_Get(b->index) : nullptr;
        if (image && image->width > 0) b->xscale = float(room->width) / float(image->width);
        if (image && image->height > 0) b->yscale = float(room->height) / float(image->height);
    }
    if (!ReadList(f, lists[1], ROOM_VIEW_BYTES, &entries)) return Fail("the view list");
    count = uint32_t(entries.size());
    for (uint32_t i = 0; i < count && i < uint32_t(ROOM_SLOT_COUNT); ++i) {
        int32_t v[14] = {};
        const uint32_t e = entries[i];
        for (int k = 0; k < 14; ++k) f.I32(e + size_t(k) * 4, &v[k]);
        RoomView* view = room->views[i];
        view->visible = v[0] != 0;
        view->xview = float(v[1]);
        view->yview = float(v[2]);
        view->wview = float(v[3]);
        view->hview = float(v[4]);
        view->xport = v[5];
        view->yport = v[6];
        view->wport = v[7];
        view->hport = v[8];
        view->angle = 0.0f;
        view->hborder = v[9];
        view->vborder = v[10];
        view->hspeed = v[11];
        view->vspeed = v[12];
        view->object = v[13];
    }
    // Every view owns a camera, visible or not.
    if (Room_UsesLayers())
        for (RoomView* view : room->views) view->camera = CameraFromView(view)->GetId();
    // The records below are used by laying these structs over the file bytes, so a size or field
    // position that differs from the file format has to stop the build.
    static_assert(sizeof(RoomInstanceRecord) == ROOM_INSTANCE_BYTES && sizeof(RoomTileRecord) == ROOM_TILE_BYTES);
    static_assert(offsetof(RoomInstanceRecord, object) == INSTANCE_OBJECT &&
                  offsetof(RoomInstanceRecord, id) == INSTANCE_ID &&
                  offsetof(RoomInstanceRecord, creationCode) == INSTANCE_CREATION_CODE &&
                  offsetof(RoomInstanceRecord, preCreateCode) == INSTANCE_PRE_CREATE_CODE);
    if (!ReadList(f, lists[2], ROOM_INSTANCE_BYTES, &entries)) return Fail("the instance list");
    count = uint32_t(entries.size());
    room->instanceRecords.count = int32_t(count);
    room->instanceRecords.items =
        count ? static_cast<RoomInstanceRecord**>(MEM_ALLOC(size_t(count) * sizeof(RoomInstanceRecord*))) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        auto* r = reinterpret_cast<RoomInstanceRecord*>(file + entries[i]);
        // The code fields become code-table slots in place.
        r->creationCode = Code_Add(r->creationCode, 0);
        // The code indices are overwritten in the image, so a record can be read this way just
        // once per loaded file; a second pass would take the slots for indices.
        r->preCreateCode = Code_Add(r->preCreateCode, 0);
        room->instanceRecords.items[i] = r;
    }
    if (!ReadList(f, lists[3], ROOM_TILE_BYTES, &entries)) return Fail("the tile list");
    count = uint32_t(entries.size());
    room->tileCount = int32_t(count);
    room->tileRecords.count = int32_t(count);
    room->tileRecords.items =
        count ? static_cast<RoomTileRecord**>(MEM_ALLOC(size_t(count) * sizeof(RoomTileRecord*))) : nullptr;
    for (uint32_t i = 0; i < count; ++i)
        room->tileRecords.items[i] = reinterpret_cast<RoomTileRecord*>(file + entries[i]);
    room->hasRecord = true;
    room->ownRecord.reset();
    room->recordSpeed = speed;

    // Formats 2 and 3 carry a layer list (and 3 a sequence list after it).
    const uint32_t format = flags >> 16;
    if (format >= ROOM_FORMAT_LAYERS) {
        // Which of these offsets the record carries depends on its format, so it is measured again
        // up to the last one used. Flags of 0x00030001 give format 3, which needs the sequence
        // offset to fit as well.
        const size_t covers = (format >= ROOM_FORMAT_SEQUENCES ? ROOM_SEQUENCE_DATA : ROOM_LAYER_DATA) + 4;
        if (!f.Has(at, covers)) return Fail("the layer list offset");
        uint32_t layerList = 0;
        f.U32(at + ROOM_LAYER_DATA, &layerList);
        if (!Room_ReadLayers(room, file, fileSize, layerList)) return false;
    }
    if (format >= ROOM_FORMAT_SEQUENCES) {
        uint32_t sequences = 0;
        f.U32(at + ROOM_SEQUENCE_DATA, &sequences);
        // The ids are merely stored here; Room_Prepare turns them into layer elements later.
        if (!ReadIds(f, sequences, &room->recordSequenceIds)) return Fail("the sequence list");
    }
    return true;
}
