// Object and room built-ins over objects and rooms made at run time.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Run_Events.h"
#include "tests/Function/ValueCalls.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;
using valuecalls::Call;
using valuecalls::Error;

namespace {

// The event type given to AddOwnEvent, HasEvent and the event lists, in each case with 0 as the
// second number.
constexpr int32_t kCreate = 0;

// Runs the object and room built-ins by name against a game that KslGame sets up, and takes away
// what the tests add. Objects made through NewObject are remembered and deleted one by one; rooms
// are only dropped as a whole table, and only if there were none before.
class ObjectRoomBuiltins : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        KslGame::SetUp();
        // Read after the base has set up, so rooms the base made count as existing ones.
        m_roomsBefore = Room_GetCount();
    }
    void TearDown() override
    {
        // Rooms added here leave with the table when the fixture had none of its own.
        if (m_roomsBefore == 0) Room_FreeAll();
        // A test may have deleted its object already, and deleting it twice is an error.
        for (int32_t object : m_objects)
            if (Object_Exists(object)) Object_Delete(object);
        // Rebuilt after the deletions so that the event lists no longer name the objects just
        // removed.
        Object_BuildEventLists();
        KslGame::TearDown();
    }
    int32_t NewObject()
    {
        m_objects.push_back(int32_t(Call("object_add", {}).real()));
        return m_objects.back();
    }
    static bool InCreateList(int32_t object)
    {
        // The list can be null, which counts as the object not being in it.
        const EventObjectList* list = Event_GetObjectList(kCreate, 0);
        return list && std::find(list->items, list->items + list->count, object) != list->items + list->count;
    }

private:
    std::vector<int32_t> m_objects;
    int32_t m_roomsBefore = 0;
};

// Builds the chain child, parent, grand, then checks that a refused change leaves everything as it
// was and an accepted one updates both the inherited handlers and the event lists.
TEST_F(ObjectRoomBuiltins, SettingTheParentRefusesCyclesAndRebuildsInheritedHandlers)
{
    const int32_t grand = NewObject(), parent = NewObject(), child = NewObject();
    // Only grand gets a handler, and before any parent is set, so the others can have it only
    // through object_set_parent.
    Object_Get(grand)->AddOwnEvent(kCreate, 0, new CObjectEvent{nullptr, grand});
    Call("object_set_parent", {parent, grand});
    Call("object_set_parent", {child, parent});
    ASSERT_TRUE(Object_Get(child)->HasEvent(kCreate, 0)) << "inherited through the chain";
    EXPECT_EQ(Call("object_is_ancestor", {child, grand}).real(), 1.0);
    // An object is not its own ancestor.
    EXPECT_EQ(Call("object_is_ancestor", {child, child}).real(), 0.0);
    EXPECT_EQ(Call("object_get_parent", {child}).real(), double(parent));

    // The child already descends from parent, so this would make a loop of parent, child and
    // parent again.
    EXPECT_EQ(Error("object_set_parent", {parent, child}), "Creating a cycle in the parent relation.");
    EXPECT_TRUE(Object_Get(parent)->HasEvent(kCreate, 0)) << "handlers as they were";
    EXPECT_EQ(Call("object_get_parent", {parent}).real(), double(grand));
    EXPECT_EQ(Error("object_set_parent", {parent, 999999}), "Setting a non-existing parent.");

    // -1 means no parent. The handler was inherited, so it goes with the link, while grand keeps
    // its own.
    Call("object_set_parent", {parent, -1});
    EXPECT_FALSE(Object_Get(parent)->HasEvent(kCreate, 0));
    EXPECT_FALSE(InCreateList(parent)) << "the event lists were rebuilt";
    EXPECT_TRUE(InCreateList(grand));
    EXPECT_EQ(Call("object_get_parent", {parent}).real(), -1.0);
}

TEST_F(ObjectRoomBuiltins, ObjectFlagsReadBackAndDeletingNeedsAnObject)
{
    const int32_t object = NewObject();
    const struct {
        const char* set;
        const char* get;
    } flags[] = {{"object_set_solid", "object_get_solid"},
                 {"object_set_visible", "object_get_visible"},
                 {"object_set_persistent", "object_get_persistent"}};
    // Setting true and then false makes sure a setter without effect fails, whatever the default
    // is.
    for (const auto& f : flags)
        for (bool on : {true, false}) {
            Call(f.set, {object, on});
            EXPECT_EQ(Call(f.get, {object}).real(), on ? 1.0 : 0.0) << f.get;
        }
    Call("object_set_sprite", {object, 4});
    EXPECT_EQ(Call("object_get_sprite", {object}).real(), 4.0);
    // Reading from an object that does not exist answers -1, whereas deleting one raises an error,
    // as the last check shows.
    EXPECT_EQ(Call("object_get_sprite", {999999}).real(), -1.0);
    EXPECT_EQ(Call("object_delete", {object}).real(), 1.0);
    EXPECT_EQ(Call("object_exists", {object}).real(), 0.0);
    EXPECT_EQ(Error("object_delete", {object}), "Trying to delete non-existing object.");
}

TEST_F(ObjectRoomBuiltins, RoomsAddedAtRunTimeAreNumberedAndNamedInTurn)
{
    // The game may have rooms already, so numbers are expected relative to this count. With none,
    // the new rooms are 0 and 1, and the second is named __newroom1.
    const int32_t before = Room_GetCount();
    const double first = Call("room_add", {}).real(), second = Call("room_add", {}).real();
    EXPECT_EQ(first, double(before));
    EXPECT_EQ(second, double(before + 1));
    EXPECT_STREQ(Call("room_get_name", {second}).text(), ("__newroom" + std::to_string(before + 1)).c_str());

    std::vector<double> zeros(5, 0.0);
    // One view past each end of the range 0 to 7; both give an array of five zeros and no error.
    for (int32_t view : {8, -1}) {
        Value viewport = Call("room_get_viewport", {first, view});
        ASSERT_EQ(viewport.v.pArray->length, 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(viewport.v.pArray->items[i].val, 0.0) << view;
    }
    EXPECT_EQ(Call("room_get_camera", {first, 8}).real(), -1.0);
    // A missing source room is an error for room_assign, but room_duplicate only answers -1.
    EXPECT_EQ(Error("room_assign", {first, 999999}), "Error assigning a room.");
    EXPECT_EQ(Call("room_duplicate", {999999}).real(), -1.0);
}

// In a layered game a copied room's views get clones of the source's cameras, and clones made for
// a room go when the current room ends; the duplicate's must stay, or its views would name
// cameras that are gone.
TEST_F(ObjectRoomBuiltins, ADuplicatedRoomKeepsItsViewCamerasAfterTheCurrentRoomEnds)
{
    // The format flag is process-wide, so it is remembered here and put back at the end.
    const bool wasNewFormat = Game_IsNewFormat();
    Console_SetNewFormatGame(true);
    const double source = Call("room_add", {}).real();
    const int32_t camera = CameraManager::Create()->GetId();
    Call("room_set_camera", {source, 0, camera});
    // A clone made outside any duplication, for comparison: it must disappear below, which proves
    // that the clean-up really removes clones and that the kept camera was spared.
    const int32_t roomsOwn = Camera_Clone(camera)->GetId();
    const double copy = Call("room_duplicate", {source}).real();
    const int32_t kept = int32_t(Call("room_get_camera", {copy, 0}).real());
    EXPECT_NE(kept, camera) << "the copy's view has a camera of its own";
    // Does the camera clean-up that goes with the end of the current room.
    CameraManager::DestroyRoomCameras();
    EXPECT_NE(Camera_FindById(kept), nullptr);
    EXPECT_EQ(Camera_FindById(roomsOwn), nullptr) << "a clone made for the room itself goes";
    // The clean-up leaves the duplicate's camera alive, so the test has to destroy it, along with
    // the source camera.
    Camera_Destroy(kept);
    Camera_Destroy(camera);
    Console_SetNewFormatGame(wasNewFormat);
}

}  // namespace
