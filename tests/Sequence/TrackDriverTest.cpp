// The track drivers on trees built in code: the path maps, the sprite a graphic node shows,
// nested sequences (active window, local heads, origin, placement), the placement read from a
// world transform, the writes of the instance driver, and the objects a sequence names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/SequenceInstance_Internal.h"
#include "runner/Sequence/TrackDrivers.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Sequence/TrackTreeTestUtil.h"

namespace {
using namespace seqroom;

// Builds small sequences in code, runs them for a frame, and checks what the evaluation tree and
// the driven instances hold afterwards. Two routes lead there: Evaluate takes a bare sequence to a
// chosen head and the test reads the result through Node(), while Place with Sequence_UpdateRoom
// plays a sequence on a layer of a room. An instance is driven only if the path map has an element
// for its key, so tests lend instances before the frame they check. Sprites and instances added
// through the fixture are noted in its lists, which TearDown works through.
class TrackDriverTest : public TrackTreeFixture {
protected:
    // Removes first what refers to the test's objects, then lets the base fixture take down the
    // rest. The instances must still exist at this point, since their ids are read from them.
    void TearDown() override
    {
        // An id can come up twice here: one test puts a second instance under 100403 after
        // removing the first, so the second Remove meets an id that is already gone.
        for (CInstance* i : m_instances) g_InstanceMap->Remove(i->id);
        // The map is released only if AddInstance created it; one that was there before stays,
        // without this test's entries.
        if (m_madeMap) InstanceMap_Release();
        for (int32_t sprite : m_sprites) Sprite_Delete(sprite);
        TrackTreeFixture::TearDown();
    }

    int32_t AddSprite(int32_t xorigin, int32_t yorigin)
    {
        m_sprites.push_back(Sprite_CreateEmpty());
        CSprite* sprite = Sprite_Get(m_sprites.back());
        sprite->xOrigin = xorigin;
        sprite->yOrigin = yorigin;
        return m_sprites.back();
    }

    // An instance that only the id map knows (no room, no object), with every field the
    // instance driver writes at a value it never writes.
    CInstance* AddInstance(int32_t id)
    {
        // The map is created on first need, and m_madeMap records that TearDown has to release it.
        if (!g_InstanceMap) {
            InstanceMap_Create();
            m_madeMap = true;
        }
        // The -7 values and the blend 0x123456 are markers: the driver tests compare against them
        // to see which fields were written. A case whose expected result equals a marker would
        // look like a field left alone.
        auto* target = new CInstance(-7, -7, id, -1, false);
        target->imageAngle = -7;
        target->imageXScale = target->imageYScale = -7;
        target->imageBlend = 0x123456;
        target->imageAlpha = 0.25f;
        target->imageSpeed = -7;
        target->imageIndex = -7;
        g_InstanceMap->Insert(id, target);
        m_instances.push_back(target);
        return target;
    }

    // The instance drives every instance key of the sequence (lent, as an override lends it).
    static void Lend(CSequenceInstance* instance, CSequence* sequence, int32_t id)
    {
        // The sequence must be the first word of the path, because the walk adds its tracks and
        // keys behind it and the driver later looks the element up by that same full path.
        const TrackPathScope path(sequence);
        // Filter -3 takes the keys of every object. An id such as 100005 as the replacement is
        // stored as the instance itself, whereas a small number such as 3 is stored as an object
        // to make.
        SequenceInstance_SpawnInstances(instance, sequence->firstTrack, -3, id, -1);
    }

    // The frame's node of the n-th top-level track.
    TrackEvalNode* Node(int n = 0) const
    {
        // Walks the sibling list of the top level, so n counts nodes and not keys. The result is
        // null when the frame has n nodes or fewer.
        TrackEvalNode* node = instance->activeTracks;
        while (node && n-- > 0) node = node->next;
        return node;
    }

    // An instance track with a key of length 1 at each frame from 0 for each object.
    static CSequenceBaseTrack* KeysOf(const std::vector<int32_t>& objects)
    {
        CSequenceBaseTrack* track = new CSequenceInstanceTrack();
        float key = 0;
        // The post-increment gives object k the frames from k to k + 1, so {2, 7, 2} has keys at
        // 0, 1 and 2. An object of -1 gets a key like the others.
        for (int32_t object : objects) AddKey(track, key++, 1, InstanceKey(object));
        return track;
    }

    std::vector<int32_t> m_sprites;
    std::vector<CInstance*> m_instances;
    bool m_madeMap = false;
};

// Paths up to the inline length live in the element, longer ones apart: both kinds, alone and
// mixed in one map.
TEST(TrackPathMapTest, ElementsAreFoundByTheirPathThroughGrowthAndErasure)
{
    const int kPaths = 40;
    struct Case {
        const char* name;
        // Total number of words in path i, its last word included; only the mixed case depends on
        // i, with 2 words for odd i and one more than the inline length for even i.
        int32_t (*depth)(int i);
    } cases[] = {
        {"short", [](int) { return 2; }},
        {"inline length", [](int) { return kTrackPathInlineWords; }},
        {"long", [](int) { return kTrackPathInlineWords + 3; }},
        {"mixed", [](int i) { return i % 2 ? 2 : kTrackPathInlineWords + 1; }},
    };
    for (const Case& c : cases) {
        SpawnedPathMap map;
        // Path i: depth(i) - 1 shared words, then i.
        auto on = [&](int i, auto body) {
            // The scopes are held by pointer so that the vector can grow without moving one that
            // is already on the path.
            std::vector<std::unique_ptr<TrackPathScope>> path;
            for (int32_t w = 1; w < c.depth(i); ++w)
                path.push_back(std::make_unique<TrackPathScope>(reinterpret_cast<void*>(uintptr_t(0x1000 + w))));
            // For i = 0 the last word is a null pointer, which has to count as a word like any
            // other: the map must still reach 40 separate elements.
            const TrackPathScope last(reinterpret_cast<void*>(uintptr_t(i)));
            body();
        };
        // The instance id 100000 + i is different for each path, so a later lookup shows which
        // element it found and not just that it found one.
        for (int i = 0; i < kPaths; ++i) on(i, [&] { PathMap_InsertSpawned(&map, nullptr, -1, 100000 + i, 1); });
        EXPECT_EQ(map.Count(), kPaths) << c.name;
        EXPECT_EQ(TrackPath_Length(), 0) << "the elements keep copies of paths that are gone";
        // Erasing shifts later elements back; every other element is still found.
        for (int i = 0; i < kPaths; i += 3) on(i, [&] { PathMap_EraseSpawned(&map); });
        for (int i = 0; i < kPaths; ++i)
            on(i, [&] {
                // The path is built anew for this lookup, so the match must come from the words
                // themselves and not from where an earlier path was stored.
                const SpawnedInstance* element = PathMap_FindSpawned(&map);
                if (i % 3 == 0) {
                    EXPECT_EQ(element, nullptr) << c.name << " " << i;
                } else {
                    ASSERT_NE(element, nullptr) << c.name << " " << i;
                    EXPECT_EQ(element->instanceId, 100000 + i) << c.name;
                }
            });
        // A prefix or a longer path is another path.
        on(1, [&] {
            // In the inline length case the stored path fits in its element while this one, a word
            // longer, does not, so the comparison also crosses between the two kinds of storage.
            const TrackPathScope longer(reinterpret_cast<void*>(uintptr_t(1)));
            EXPECT_EQ(PathMap_FindSpawned(&map), nullptr) << c.name;
        });
        {
            const TrackPathScope first(reinterpret_cast<void*>(uintptr_t(0x1001)));
            EXPECT_EQ(PathMap_FindSpawned(&map), nullptr) << c.name;
        }
        // Inserting an existing path replaces its element.
        on(1, [&] { PathMap_InsertSpawned(&map, nullptr, 3, -1, 1); });
        // The replacement went in with override 3 and instance -1 where 100001 stood before, so
        // reading 3 shows that the newer element is the one found.
        on(1, [&] { EXPECT_EQ(PathMap_FindSpawned(&map)->overrideObject, 3) << c.name; });
        // Erasing 0, 3, ... 39 took out (40 + 2) / 3 = 14 elements, leaving 26. The insertion on
        // path 1 replaced an element and so must not raise the count.
        EXPECT_EQ(map.Count(), kPaths - (kPaths + 2) / 3) << c.name;
        map.Clear();
        EXPECT_EQ(map.Count(), 0);
        // Path 2 was not among the erased ones, as 2 is no multiple of 3, so only Clear can have
        // removed it.
        on(2, [&] { EXPECT_EQ(PathMap_FindSpawned(&map), nullptr) << c.name; });
    }
}

// Makes a matrix from a known position, turn and scale and reads these back. A mirrored matrix
// fits more than one angle and scale, so the node's own rotation is passed along to choose the
// reading.
TEST(TrackPlacementTest, AWorldTransformDecomposesIntoPositionAngleAndScale)
{
    struct Case {
        const char* name;
        float rotation, xscale, yscale;
        // The rotation handed to the decomposition, not one built into the matrix. The two
        // mirrored rows have the same turn of 30 and differ here: 30 matches the matrix and keeps
        // the angle, 0 does not and leads to the other reading.
        float nodeRotation;
        float angle, placedX, placedY;
    } cases[] = {
        {"plain", 0, 1, 1, 0, 0, 1, 1},
        {"turned and scaled", 30, 2, 3, 0, 30, 2, 3},
        // Mirrored: read as a negated y scale when the angle is the node's own...
        {"mirrored in y", 30, 2, -3, 30, 30, 2, -3},
        // ...else as a negated x scale half a turn on.
        {"mirrored in x", 30, -2, 3, 0, 30 - 180 - 180, -2, 3},
    };
    for (const Case& c : cases) {
        float world[16];
        TrackEvalNode_LocalMatrix(world, 40, 50, c.xscale, c.yscale, c.rotation, 0, 0);
        const TrackPlacement placed = Track_DecomposeWorld(world, c.nodeRotation);
        EXPECT_FLOAT_EQ(placed.x, 40) << c.name;
        EXPECT_FLOAT_EQ(placed.y, 50) << c.name;
        // Angles are compared modulo a full turn. The last row expects 30 - 180 - 180 = -330, and
        // a result of 30 is 360 away from it, which the remainder folds to 0.
        EXPECT_NEAR(std::remainder(placed.angle - c.angle, 360.0f), 0, 1e-3) << c.name << ": " << placed.angle;
        EXPECT_NEAR(placed.xscale, c.placedX, 1e-5) << c.name;
        EXPECT_NEAR(placed.yscale, c.placedY, 1e-5) << c.name;
    }
}

// The origin shown is the sprite's plus the one from the origin track. At head 5 that is 3 + 1 and
// 4 + 1, at head 15 it is 7 + 1 and 8 + 1.
TEST_F(TrackDriverTest, AGraphicNodeShowsTheSpriteOfTheKeyAtTheHeadPlacedByItsOrigin)
{
    const int32_t a = AddSprite(3, 4), b = AddSprite(7, 8);
    auto sprite = [](int32_t index) {
        auto* key = new CGraphicTrackKey();
        key->spriteIndex = index;
        return key;
    };
    CSequenceBaseTrack* track = Under(new CSequenceGraphicTrack(), {Parameter(TRACK_PARAM_ORIGIN, {1, 1})});
    AddKey(track, 0, 10, sprite(a));
    AddKey(track, 10, 10, sprite(b));
    // No sprite has this index, so the key at 20 must behave as if nothing were shown: drivenA is
    // -1 and the origin is the track's own 1, 1, just as at head 35 where there is no key at all.
    AddKey(track, 20, 10, sprite(9999));
    CSequence* sequence = SequenceOf({track});
    struct Case {
        float head;
        int32_t sprite;
        float xorigin, yorigin;
    } cases[] = {{5, a, 4, 5}, {15, b, 8, 9}, {25, -1, 1, 1}, {35, -1, 1, 1}};
    for (const Case& c : cases) {
        Evaluate(sequence, c.head);
        EXPECT_EQ(Node()->drivenA, c.sprite) << c.head;
        EXPECT_FLOAT_EQ(Node()->xorigin, c.xorigin) << c.head;
        EXPECT_FLOAT_EQ(Node()->yorigin, c.yorigin) << c.head;
    }

    // Frames that run no parameter pass leave the origin as it was, also one a script set.
    Evaluate(sequence, 5);
    // The head has not moved since the call before. If the sprite's origin were added on each
    // frame, x would now be 4 + 3 = 7.
    Evaluate(sequence, 5);
    EXPECT_FLOAT_EQ(Node()->xorigin, 4) << "added once, not every frame";
    // A script's change consists of the value and its override bit together. Only x is marked, so
    // y has to keep the 5 it had, and the 50 must not have the sprite's 3 added to it.
    Node()->xorigin = 50;
    Node()->overrideFlags |= TRACK_OVERRIDE_XORIGIN;
    Evaluate(sequence, 5);
    EXPECT_FLOAT_EQ(Node()->xorigin, 50);
    EXPECT_FLOAT_EQ(Node()->yorigin, 5);
    EXPECT_EQ(Node()->drivenA, a);
}

// The key covers parent frames 20 to 30, and the whole frame of the head decides whether it is
// active: 19.5 counts as 19 and is too early, 29.8 counts as 29 and is still inside. The child's
// head keeps the fraction: at 24.6 it is 4.6 times the rate, so 4.6 x 45 / 30 = 6.9 in the first
// row.
TEST_F(TrackDriverTest, ANestedKeyIsActiveOverItsWholeFramesAndPlaysTheChildAtItsLocalHead)
{
    // The child's group track sits at x = the child's head.
    struct Case {
        int32_t parentSpeedType;
        float parentSpeed, childSpeed;
        float head, previous;
        bool active;
        float childHead;
    } cases[] = {
        // Frames per second: the child's speed over the parent's.
        {0, 30, 45, 24.6f, 24.6f, true, 4.6f * 1.5f},
        // Frames per game frame: the child's speed.
        {1, 1, 2, 24.6f, 23.6f, true, 4.6f * 2},
        {0, 30, 30, 20.5f, 20.0f, true, 0.5f},
        // 29.8 counts by its whole frame 29; 30.2 lies past the key although the step crossed it.
        {0, 30, 30, 29.8f, 29.0f, true, 9.8f},
        {0, 30, 30, 30.2f, 29.8f, false, 0},
        {0, 30, 30, 19.5f, 19.0f, false, 0},
    };
    for (const Case& c : cases) {
        // Drops the instance of the case before, so Evaluate supplies a new one and no nodes or
        // head carry over from one row to the next.
        instance = nullptr;
        CSequence* child = SequenceOf({Under(new CSequenceGroupTrack(), {Parameter(TRACK_PARAM_POSITION, {0, 0}, {10, 0})})});
        child->playbackSpeed = c.childSpeed;
        // Long enough that no child head in the table, the highest being 9.8, comes near the
        // child's end.
        child->length = 100;
        CSequenceBaseTrack* track = new CSequenceSequenceTrack();
        AddKey(track, 20, 10, NestedKey(child));
        CSequence* parent = SequenceOf({track});
        parent->playbackSpeedType = c.parentSpeedType;
        parent->playbackSpeed = c.parentSpeed;
        Evaluate(parent, c.head, false, c.previous);
        const std::string name = std::to_string(c.head) + " from " + std::to_string(c.previous);
        EXPECT_EQ(Node()->nestedSequence, c.active ? child : nullptr) << name;
        // For a node that nests a sequence, drivenB holds the index of that sequence, or -1 while
        // no key is active.
        EXPECT_EQ(Node()->drivenB, c.active ? child->index : -1) << name;
        const TrackEvalNode* played = Node()->firstChild;
        // A node without an active key must have no child nodes either; a subtree left over from
        // the key would go on being driven.
        if (!c.active) {
            EXPECT_EQ(played, nullptr) << name;
            continue;
        }
        ASSERT_NE(played, nullptr) << name;
        EXPECT_EQ(played->track, child->firstTrack);
        EXPECT_NEAR(played->posx, c.childHead, 1e-4) << name;
    }
}

// The child's own origin of 5, 6 becomes the origin of the node that nests it, and the child's
// tracks hang below that node.
TEST_F(TrackDriverTest, ANestedSequencesOriginShiftsTheKeyAndItsTracksArePlacedUnderIt)
{
    CSequence* child = SequenceOf({Under(new CSequenceGraphicTrack(), {Parameter(TRACK_PARAM_POSITION, {10, 20})})});
    child->xorigin = 5;
    child->yorigin = 6;
    CSequenceBaseTrack* track = Under(new CSequenceSequenceTrack(), {Parameter(TRACK_PARAM_POSITION, {100, 0})});
    AddKey(track, 0, 50, NestedKey(child));
    CSequence* parent = SequenceOf({track});
    Evaluate(parent, 1);
    EXPECT_FLOAT_EQ(Node()->xorigin, 5);
    EXPECT_FLOAT_EQ(Node()->yorigin, 6);
    const TrackEvalNode* played = Node()->firstChild;
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->parent, Node());
    // The child's origin lands on the parent track's position.
    const auto [x, y] = WorldPosition(played);
    EXPECT_FLOAT_EQ(x, 110 - 5 + 5);
    // Both coordinates are the plain sum of the two position tracks, 100 + 10 and 0 + 20: the
    // origin leaves no net shift in the result.
    EXPECT_FLOAT_EQ(y, 20);
    // Again at a still head: the origin is not added twice.
    Evaluate(parent, 1);
    EXPECT_FLOAT_EQ(Node()->xorigin, 5);
}

// Both the evaluation and the collection of objects walk into nested sequences, so each needs to
// notice a sequence already on its way down or it would never end.
TEST_F(TrackDriverTest, ASequenceThatNestsItselfIsNotEnteredAgain)
{
    CSequenceBaseTrack* track = new CSequenceSequenceTrack();
    CSequenceBaseTrack* keys = new CSequenceInstanceTrack();
    AddKey(keys, 0, 50, InstanceKey(4));
    CSequence* sequence = SequenceOf({track, keys});
    // Added only now because the key needs the finished sequence to point to. The key covers head
    // 1, so the null nestedSequence comes from the refusal and not from a missing key.
    AddKey(track, 0, 50, NestedKey(sequence));
    Evaluate(sequence, 1);
    EXPECT_EQ(Node()->nestedSequence, nullptr);
    // Refusing the nested key must not cut the walk short: object 4 is in the track after it.
    EXPECT_EQ(Sequence_CollectObjects(sequence), std::vector<int32_t>{4});
}

// The expected list follows the walk: 1 from the first track, 3 from inside the group, 2 and 7
// from the nested sequence, then the mask's 5 before the subject's 6. Repeats of 1 and 2 are
// dropped, and the key with object -1 adds nothing.
TEST_F(TrackDriverTest, TheObjectsOfASequenceAreListedOnceInTheOrderFirstMet)
{
    CSequence* nested = SequenceOf({KeysOf({2, 7, 2})});
    CSequenceBaseTrack* nesting = new CSequenceSequenceTrack();
    AddKey(nesting, 0, 10, NestedKey(nested));
    // A second key for the same nested sequence, whose objects are all known by then, so it adds
    // no entry.
    AddKey(nesting, 20, 10, NestedKey(nested));
    auto* clip = new CSequenceClipMaskTrack();
    clip->maskTrack = KeysOf({5});
    clip->subjectTrack = KeysOf({6, -1});
    CSequence* sequence =
        SequenceOf({KeysOf({1}), Under(new CSequenceGroupTrack(), {KeysOf({3, 1})}), nesting, clip});
    EXPECT_EQ(Sequence_CollectObjects(sequence), (std::vector<int32_t>{1, 3, 2, 7, 5, 6}));
    // The walk puts words on the path as it goes down and must have taken all of them off again on
    // return, or later lookups would start from a wrong path.
    EXPECT_EQ(TrackPath_Length(), 0);
    EXPECT_TRUE(Sequence_CollectObjects(nullptr).empty());
}

TEST_F(TrackDriverTest, AnOwnedCurveIsFoundByItsId)
{
    CSequenceBaseTrack* track = new CSequenceRealTrack();
    CAnimCurve* first = AnimCurve_Create();
    CAnimCurve* second = AnimCurve_Create();
    Track_AddOwnedCurve(track, first);
    Track_AddOwnedCurve(track, second);
    // The second curve is asked for first, so a search that just returned the first owned curve
    // would fail here. An unknown id and a null track both give null.
    EXPECT_EQ(Track_FindOwnedCurve(track, second->id), second);
    EXPECT_EQ(Track_FindOwnedCurve(track, first->id), first);
    EXPECT_EQ(Track_FindOwnedCurve(track, second->id + 1), nullptr);
    EXPECT_EQ(Track_FindOwnedCurve(nullptr, first->id), nullptr);
}

// Each row changes one thing and expects exactly the fields that depend on it to lose their marker
// values. Fields without a reason to be written must stay as they were, so that an instance keeps
// what its own code has set.
TEST_F(TrackDriverTest, TheInstanceDriverWritesEachValueOnlyUnderItsCondition)
{
    // One bit for each value the driver may write, so a whole row is compared in a single number
    // and a write too many shows up as well as a missing one.
    enum Written { kPosition = 1, kAngle = 2, kScale = 4, kBlend = 8, kSpeed = 16, kIndex = 32 };
    struct Case {
        const char* name;
        // A function and not a ready list, so the parameter tracks of a row are created only when
        // its turn comes.
        std::vector<CSequenceBaseTrack*> (*parameters)();
        uint32_t changes;
        uint32_t blend;
        float alpha;
        float layerX;
        int written;
    } cases[] = {
        {"nothing set", [] { return std::vector<CSequenceBaseTrack*>{}; }, 0, 0xFFFFFFFF, 1, 0, 0},
        {"position track", [] { return std::vector<CSequenceBaseTrack*>{Parameter(TRACK_PARAM_POSITION, {3, 4})}; },
         0, 0xFFFFFFFF, 1, 0, kPosition},
        {"element moved", [] { return std::vector<CSequenceBaseTrack*>{}; }, TRACK_VALUE_POSITION, 0xFFFFFFFF, 1, 0,
         kPosition},
        {"layer offset", [] { return std::vector<CSequenceBaseTrack*>{}; }, 0, 0xFFFFFFFF, 1, 8, kPosition},
        {"rotation track", [] { return std::vector<CSequenceBaseTrack*>{Parameter(TRACK_PARAM_ROTATION, {30})}; },
         0, 0xFFFFFFFF, 1, 0, kAngle},
        {"image angle track",
         [] { return std::vector<CSequenceBaseTrack*>{Parameter(TRACK_PARAM_IMAGE_ANGLE, {30})}; }, 0, 0xFFFFFFFF, 1,
         0, kAngle},
        {"element turned", [] { return std::vector<CSequenceBaseTrack*>{}; }, TRACK_VALUE_IMAGE_ANGLE, 0xFFFFFFFF, 1,
         0, kAngle},
        // The element's rotation bit alone is not the instance's angle.
        {"element rotation bit", [] { return std::vector<CSequenceBaseTrack*>{}; }, TRACK_VALUE_ROTATION,
         0xFFFFFFFF, 1, 0, 0},
        {"scale track", [] { return std::vector<CSequenceBaseTrack*>{Parameter(TRACK_PARAM_SCALE, {2, 2})}; }, 0,
         0xFFFFFFFF, 1, 0, kScale},
        {"element scaled", [] { return std::vector<CSequenceBaseTrack*>{}; }, TRACK_VALUE_SCALE, 0xFFFFFFFF, 1, 0,
         kScale},
        {"colour track",
         [] { return std::vector<CSequenceBaseTrack*>{Colour(TRACK_PARAM_BLEND_MULTIPLY, 0xFFFFFFFF)}; }, 0,
         0xFFFFFFFF, 1, 0, kBlend},
        {"element tinted", [] { return std::vector<CSequenceBaseTrack*>{}; }, 0, 0xFF0000FF, 1, 0, kBlend},
        {"element faded", [] { return std::vector<CSequenceBaseTrack*>{}; }, 0, 0xFFFFFFFF, 0.5f, 0, kBlend},
        {"image speed track",
         [] { return std::vector<CSequenceBaseTrack*>{Parameter(TRACK_PARAM_IMAGE_SPEED, {2})}; }, 0, 0xFFFFFFFF, 1,
         0, kSpeed},
        {"image index track",
         [] { return std::vector<CSequenceBaseTrack*>{Parameter(TRACK_PARAM_IMAGE_INDEX, {3})}; }, 0, 0xFFFFFFFF, 1,
         0, kIndex},
    };
    int32_t id = 100100;
    for (const Case& c : cases) {
        CInstance* target = AddInstance(++id);
        CSequenceBaseTrack* track = Under(new CSequenceInstanceTrack(), c.parameters());
        AddKey(track, 0, 50, InstanceKey(1));
        CSequence* sequence = SequenceOf({track});
        LayerSequenceElement* element = Place(sequence);
        // The element is away from 0, 0 in every row, yet the row with nothing set expects no
        // position to be written: the place alone is no reason, it takes a position track, a
        // change bit or a layer offset.
        element->x = 20;
        element->y = 30;
        element->blend = c.blend;
        element->alpha = c.alpha;
        layer->x = c.layerX;
        CSequenceInstance* played = InstanceOf(element);
        Lend(played, sequence, target->id);
        // Set last and by plain assignment, so the frame sees the bits of this row and none that
        // placing the element may have left.
        element->changeFlags = c.changes;
        Sequence_UpdateRoom(room);
        // The layer is shared by all rows, so the offset of 8 is taken back before the next one.
        layer->x = 0;

        // The x and x scale values stand for their pairs. Alpha has no bit of its own: in the
        // faded row only the element's alpha differs, and the blend must lose its marker all the
        // same, as colour and alpha are written together.
        const int written = (target->x != -7 ? kPosition : 0) | (target->imageAngle != -7 ? kAngle : 0) |
                            (target->imageXScale != -7 ? kScale : 0) | (target->imageBlend != 0x123456 ? kBlend : 0) |
                            (target->imageSpeed != -7 ? kSpeed : 0) | (target->imageIndex != -7 ? kIndex : 0);
        EXPECT_EQ(written, c.written) << c.name;
        // Being shown and driven does not depend on the conditions above, so these hold even in
        // the rows that write nothing.
        EXPECT_TRUE(target->instanceFlags & INSTANCE_VISIBLE) << c.name;
        EXPECT_TRUE(target->instanceFlags & INSTANCE_DRIVEN_BY_SEQUENCE) << c.name;
        EXPECT_EQ(target->sequenceInstance, played) << c.name;
        // For an instance track drivenA is the id of the driven instance, while for a graphic
        // track it is the sprite.
        EXPECT_EQ(played->activeTracks->drivenA, target->id) << c.name;
    }
}

// Element and track are combined before the instance gets them: positions add up to 100 + 10 and
// 200 + 0, colours and alphas multiply.
TEST_F(TrackDriverTest, TheInstanceTakesTheWorldPlacementAndTheTintedColour)
{
    CInstance* target = AddInstance(100005);
    CSequenceBaseTrack* track =
        Under(new CSequenceInstanceTrack(),
              {Parameter(TRACK_PARAM_POSITION, {10, 0}), Parameter(TRACK_PARAM_ROTATION, {90}),
               Parameter(TRACK_PARAM_SCALE, {2, 3}),
               // Alpha 128, red 255, green 0, blue 64.
               Colour(TRACK_PARAM_BLEND_MULTIPLY, 0x804000FF), Parameter(TRACK_PARAM_IMAGE_INDEX, {6})});
    AddKey(track, 0, 50, InstanceKey(1));
    CSequence* sequence = SequenceOf({track});
    LayerSequenceElement* element = Place(sequence);
    element->x = 100;
    element->y = 200;
    // Blue 0xFF, green 0x80, red 0x40.
    element->blend = 0xFFFF8040;
    element->alpha = 0.5f;
    Lend(InstanceOf(element), sequence, target->id);
    element->changeFlags = TRACK_VALUE_POSITION;
    Sequence_UpdateRoom(room);
    EXPECT_FLOAT_EQ(target->x, 110);
    EXPECT_FLOAT_EQ(target->y, 200);
    EXPECT_NEAR(target->imageAngle, 90, 1e-4);
    EXPECT_NEAR(target->imageXScale, 2, 1e-5);
    EXPECT_NEAR(target->imageYScale, 3, 1e-5);
    // Each channel: element byte / 255 x multiply x 255, truncated.
    const uint32_t red = uint32_t(0x40 / 255.0f * 1.0f * 255.0f);
    const uint32_t green = 0;
    // Written out in the same floating-point steps and not as a plain 64, because the truncation
    // can turn a product just below a whole number into the next lower one.
    const uint32_t blue = uint32_t(255 / 255.0f * (64 / 255.0f) * 255.0f);
    // The instance's colour has red in the lowest byte and no alpha byte. The alpha goes to a
    // field of its own, here 128 / 255 x 0.5, about 0.251.
    EXPECT_EQ(target->imageBlend, red | green << 8 | blue << 16);
    EXPECT_NEAR(target->imageAlpha, 128 / 255.0f * 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(target->imageIndex, 6);
    // The turn, the scale and the tint each rule out plain drawing.
    EXPECT_FALSE(target->instanceFlags & INSTANCE_PLAIN_DRAWING);
}

TEST_F(TrackDriverTest, TheUntransformedFlagFollowsScaleAngleColourAndAlpha)
{
    // The first row has every property at its neutral value, and each later row moves just one
    // away from it: scale 2, angle 10, green 0, alpha 128.
    struct Case {
        float scale, angle;
        uint32_t multiply;
        bool plain;
    } cases[] = {{1, 0, 0xFFFFFFFF, true},
                 {2, 0, 0xFFFFFFFF, false},
                 {1, 10, 0xFFFFFFFF, false},
                 {1, 0, 0xFFFF00FF, false},
                 {1, 0, 0x80FFFFFF, false}};
    int32_t id = 100200;
    for (const Case& c : cases) {
        CInstance* target = AddInstance(++id);
        // Starts with the opposite of the expected flag, so the driver has to set it in the first
        // row and clear it in the others. This overwrites all flags and therefore comes before the
        // instance is lent and driven.
        target->instanceFlags = c.plain ? 0 : INSTANCE_PLAIN_DRAWING;
        CSequenceBaseTrack* track = Under(new CSequenceInstanceTrack(),
                                          {Parameter(TRACK_PARAM_SCALE, {c.scale, c.scale}),
                                           Parameter(TRACK_PARAM_ROTATION, {c.angle}),
                                           Colour(TRACK_PARAM_BLEND_MULTIPLY, c.multiply)});
        AddKey(track, 0, 50, InstanceKey(1));
        CSequence* sequence = SequenceOf({track});
        LayerSequenceElement* element = Place(sequence);
        Lend(InstanceOf(element), sequence, target->id);
        Sequence_UpdateRoom(room);
        EXPECT_EQ((target->instanceFlags & INSTANCE_PLAIN_DRAWING) != 0, c.plain)
            << c.scale << " " << c.angle << " " << std::hex << c.multiply;
    }
}

// The frame comes from the image speed summed up to the head, times the ratio r of the sprite's
// speed to that of the played sequence. The sprite's own sequence then turns this position into an
// image index.
TEST_F(TrackDriverTest, AnInstancesOwnSpriteSequenceShowsTheFrameItsIntegratedImageSpeedReaches)
{
    // The played sequence: 30 frames a second at a game speed of 60.
    struct Case {
        int32_t spriteSpeedType;
        float spriteSpeed;
        bool imageIndexTrack;
        float imageIndex;
    } cases[] = {
        // Frames a second: the sprite's speed over the played one's, r = 1: frame 2.7 of keys 10..14.
        {0, 30, false, 12},
        // r = 2: frame 5.4 wraps round the sprite sequence's 5 frames to 0.4.
        {0, 60, false, 10},
        // Frames a game frame: the sprite's speed times 60 over 30, r = 1.
        {1, 0.5f, false, 12},
        // An image index of the node's own is written instead.
        {0, 30, true, 3},
    };
    int32_t id = 100400;
    for (const Case& c : cases) {
        CSequenceBaseTrack* frames = new CSequenceSpriteFramesTrack();
        for (int k = 0; k < 5; ++k) {
            auto* key = new CSpriteFramesTrackKey();
            // Images 10 to 14 on frames 0 to 4 make the key's image differ from the frame number,
            // so writing the bare frame would be noticed.
            key->imageIndex = 10 + k;
            AddKey(frames, float(k), 1, key);
        }
        CSequence* own = SequenceOf({frames});
        // Looping is what lets position 5.4 wrap round to 0.4 and show image 10 again.
        own->loopmode = 1;
        own->length = 5;
        own->playbackSpeedType = c.spriteSpeedType;
        own->playbackSpeed = c.spriteSpeed;
        const int32_t sprite = AddSprite(0, 0);
        Sprite_Get(sprite)->sequence = own;
        CInstance* target = AddInstance(++id);
        target->spriteIndex = sprite;

        std::vector<CSequenceBaseTrack*> parameters = {Parameter(TRACK_PARAM_IMAGE_SPEED, {1})};
        if (c.imageIndexTrack) parameters.push_back(Parameter(TRACK_PARAM_IMAGE_INDEX, {3}));
        CSequenceBaseTrack* track = Under(new CSequenceInstanceTrack(), parameters);
        AddKey(track, 0, 50, InstanceKey(1));
        CSequence* played = SequenceOf({track});
        played->playbackSpeedType = 0;
        played->playbackSpeed = 30;
        // Placed at 2.2 because the update moves the head before the instance is driven: 30 / 60 =
        // 0.5 a game frame brings it to 2.7.
        LayerSequenceElement* element = Place(played, 2.2f);
        Lend(InstanceOf(element), played, target->id);
        Sequence_UpdateRoom(room);
        EXPECT_FLOAT_EQ(InstanceOf(element)->headPosition, 2.7f);
        EXPECT_FLOAT_EQ(target->imageSpeed, 1) << c.spriteSpeed;
        EXPECT_FLOAT_EQ(target->imageIndex, c.imageIndex) << c.spriteSpeedType << " " << c.spriteSpeed;
        // Detached before TearDown deletes the sprite, so that the deletion finds no sequence on
        // it.
        Sprite_Get(sprite)->sequence = nullptr;
    }
}

// Global because the handler is a plain function that can capture nothing. The test empties it
// before the first frame and after each one.
std::vector<std::string> g_heard;

// "<event_type>/<element_id>/<message>" of each broadcast the played sequence gets.
void Hear(RValue*, CInstance*, CInstance*, int, RValue*)
{
    // The event's data is read out into text right here, while the broadcast that set it is being
    // handled.
    const int32_t map = g_BuiltinFrame.eventData;
    g_heard.push_back(MapText(map, "event_type") + "/" + MapText(map, "element_id") + "/" + MapText(map, "message"));
}

TEST_F(TrackDriverTest, AGraphicNodesSpriteMadeFromASequenceQueuesTheMessagesItsFrameCrosses)
{
    // The sprite's own sequence: 4 frame keys, a message at 2.5, 30 frames a second.
    CSequenceBaseTrack* frames = new CSequenceSpriteFramesTrack();
    for (int k = 0; k < 4; ++k) AddKey(frames, float(k), 1, new CSpriteFramesTrackKey());
    CSequence* own = SequenceOf({frames});
    own->loopmode = 1;
    own->length = 4;
    own->playbackSpeed = 30;
    own->playbackSpeedType = 0;
    AddMessageKey(own, 2.5f, {"crossed"});
    const int32_t sprite = AddSprite(0, 0);
    Sprite_Get(sprite)->frameCount = 4;
    Sprite_Get(sprite)->sequence = own;
    auto* key = new CGraphicTrackKey();
    key->spriteIndex = sprite;
    CSequenceBaseTrack* track = new CSequenceGraphicTrack();
    AddKey(track, 0, 50, key);
    // Played at 30 frames a second: half a frame a game frame.
    CSequence* played = SequenceOf({track});
    played->playbackSpeedType = 0;
    played->playbackSpeed = 30;
    // The handler is a member of the sequence, but the element_id it hears is expected to be that
    // of the playing instance.
    Struct_SetObject(played, "event_broadcast_message", MethodOf(Hear), MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    // This local hides the fixture's member of the same name, which Node() reads, so Node() is of
    // no use in this test.
    CSequenceInstance* instance = InstanceOf(Place(played));
    g_heard.clear();
    std::vector<std::string> frameHeard;
    // Eight steps of half a frame take the sprite through its 4 frames once, so the message may be
    // heard only once. Reaching 2.5 at the end of frame 5 does not count yet; leaving it in frame
    // 6 does.
    for (int frame = 1; frame <= 8; ++frame) {
        Sequence_UpdateRoom(room);
        // The update only queues the messages and this call delivers them. The queue is cleared
        // afterwards, since clearing it first would lose them unheard.
        Sequence_DispatchSpriteMessages();
        Sequence_ClearSpriteMessages();
        for (const std::string& h : g_heard) frameHeard.push_back(std::to_string(frame) + ":" + h);
        g_heard.clear();
    }
    Sprite_Get(sprite)->sequence = nullptr;
    // The head goes 2.5 -> 3 in frame 6.
    EXPECT_EQ(frameHeard, std::vector<std::string>{"6:sprite event/" + std::to_string(instance->id) + "/crossed"});
}

// The first instance loses only its visible flag when the head moves on to the second key. The
// release of both comes later, when the sequence finishes.
TEST_F(TrackDriverTest, AnInstanceWhoseKeyStopsBeingCurrentStaysDrivenButIsNoLongerShown)
{
    CInstance* first = AddInstance(100301);
    CInstance* second = AddInstance(100302);
    CSequenceBaseTrack* track = new CSequenceInstanceTrack();
    AddKey(track, 0, 2, InstanceKey(1));
    AddKey(track, 2, 2, InstanceKey(2));
    CSequence* sequence = SequenceOf({track});
    sequence->length = 4;
    LayerSequenceElement* element = Place(sequence);
    CSequenceInstance* played = InstanceOf(element);
    {
        const TrackPathScope path(sequence);
        // Lends the first instance to both keys; the next call then gives the key of object 2 to
        // the second instance. In the other order this call would take that key back.
        SequenceInstance_SpawnInstances(played, sequence->firstTrack, -3, first->id, -1);
        SequenceInstance_SpawnInstances(played, sequence->firstTrack, 2, second->id, -1);
    }
    std::vector<std::string> seen;
    // The head reaches the end at 4 in the fourth frame. The fifth checks that a finished sequence
    // stays there and still shows the second instance.
    for (int frame = 0; frame < 5; ++frame) {
        Sequence_UpdateRoom(room);
        seen.push_back(std::to_string(int(played->headPosition)) + ":" +
                       std::to_string((first->instanceFlags & INSTANCE_VISIBLE) != 0) +
                       std::to_string((second->instanceFlags & INSTANCE_VISIBLE) != 0));
    }
    // Play once over 4 frames, 1 frame a frame: the second key keeps showing at the end.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:10", "2:01", "3:01", "4:01", "4:01"}));
    EXPECT_TRUE(played->finished);
    // Finishing released both; they stay where they are.
    for (CInstance* i : {first, second}) {
        EXPECT_FALSE(i->instanceFlags & INSTANCE_DRIVEN_BY_SEQUENCE);
        EXPECT_EQ(i->sequenceInstance, nullptr);
        EXPECT_EQ(g_InstanceMap->Find(i->id), i);
    }
}

// The driver remembers the instance it found for the key it shows; each change that gives the
// key another instance (or none) must reach the next frame.
TEST_F(TrackDriverTest, TheShownInstanceFollowsEveryChangeThatGivesItsKeyAnother)
{
    // The position track makes the driver write x in every frame in which it has an instance,
    // which is how the frame helper below can tell who was placed.
    CSequenceBaseTrack* track = Under(new CSequenceInstanceTrack(), {Parameter(TRACK_PARAM_POSITION, {3, 4})});
    AddKey(track, 0, 50, InstanceKey(1));
    CSequence* sequence = SequenceOf({track});
    std::vector<std::pair<std::string, CInstance*>> named = {
        {"a", AddInstance(100401)}, {"b", AddInstance(100402)}, {"c", AddInstance(100403)}};
    // The instances the frame placed.
    auto frame = [&](float head) {
        // Puts the marker back before each frame, so a value written earlier is not taken for a
        // placement in this one.
        for (auto& [name, target] : named) target->x = -7;
        Evaluate(sequence, head);
        std::string placed;
        for (auto& [name, target] : named)
            if (target->x != -7) placed += name;
        return placed;
    };
    // Created here because the lending needs an instance before the first Evaluate.
    instance = SequenceInstance_Create();
    Lend(instance, sequence, 100401);
    EXPECT_EQ(frame(1), "a");
    // Nothing has changed since the frame before, so this is the case in which the remembered
    // instance may be used again.
    EXPECT_EQ(frame(2), "a");
    // An override replaces the key's element.
    Lend(instance, sequence, 100402);
    EXPECT_EQ(frame(3), "b");
    // Released: the lent instance stays, the element names none.
    SequenceInstance_ReleaseSpawned(instance);
    // The key is still current at head 4, but its element names no instance, so the one remembered
    // from the frame before must not be placed.
    EXPECT_EQ(frame(4), "");
    Lend(instance, sequence, 100403);
    EXPECT_EQ(frame(5), "c");
    // c leaves the id map and another instance comes under its id.
    g_InstanceMap->Remove(100403);
    named.emplace_back("d", AddInstance(100403));
    // Old and new instance share the id 100403 and the element has not changed, so only a fresh
    // look into the id map tells them apart. A remembered pointer would have placed c.
    EXPECT_EQ(frame(6), "d");
    EXPECT_EQ(Node()->drivenA, 100403);
}

// The same key of a nested sequence reached through two keys of the parent: one tree node, two
// paths, two instances.
TEST_F(TrackDriverTest, EachPathToANestedInstanceKeyDrivesItsOwnInstance)
{
    CSequenceBaseTrack* inner = new CSequenceInstanceTrack();
    Keyframe* innerKey = AddKey(inner, 0, 100, InstanceKey(1));
    CSequence* child = SequenceOf({inner});
    CSequenceBaseTrack* nesting = new CSequenceSequenceTrack();
    Keyframe* keys[] = {AddKey(nesting, 0, 10, NestedKey(child)), AddKey(nesting, 10, 10, NestedKey(child))};
    CSequence* parent = SequenceOf({nesting});
    CInstance* targets[] = {AddInstance(100501), AddInstance(100502)};
    instance = SequenceInstance_Create();
    for (int k = 0; k < 2; ++k) {
        // The words must come in the order in which the evaluation goes down: sequence, track, key
        // and payload, then the same again for the child. Only the outer key and its payload
        // differ between the two paths.
        const TrackPathScope path(parent), atTrack(nesting), atKey(keys[k]), atPayload(Keyframe_FirstPayload(keys[k])),
            atChild(child), atInner(inner), atInnerKey(innerKey);
        CTrackKeyBase* payload = Keyframe_FirstPayload(innerKey);
        const TrackPathScope atInnerPayload(payload);
        PathMap_InsertSpawned(&instance->spawnedInstances, static_cast<CInstanceTrackKey*>(payload), -1,
                              targets[k]->id, 0);
    }
    std::vector<std::string> seen;
    // The heads stay within a key, cross to the other and come back, so the one shared node must
    // change its instance whenever the path to it changes, and not only when its own key does.
    for (float head : {5.0f, 6.0f, 15.0f, 16.0f, 5.0f}) {
        for (CInstance* target : targets) target->instanceFlags &= ~INSTANCE_VISIBLE;
        Evaluate(parent, head);
        seen.push_back(std::to_string(int(head)) + ":" + std::to_string(Node()->firstChild->drivenA));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"5:100501", "6:100501", "15:100502", "16:100502", "5:100501"}));
}

// Counts one element for each path to a key: object 7 has one key in the sequence, one through
// each of the two nested keys and one in the mask, making 4; object 8 has two nested ones and the
// subject's, making 3. The key with object -1 gets none.
TEST_F(TrackDriverTest, AnOverrideReachesTheKeysOfItsObjectInNestedSequencesAndBothClipMaskHalves)
{
    CSequence* nested = SequenceOf({KeysOf({7, 8})});
    CSequenceBaseTrack* nesting = new CSequenceSequenceTrack();
    AddKey(nesting, 0, 10, NestedKey(nested));
    AddKey(nesting, 20, 10, NestedKey(nested));
    auto* clip = new CSequenceClipMaskTrack();
    clip->maskTrack = KeysOf({7});
    clip->subjectTrack = KeysOf({8});
    CSequence* sequence = SequenceOf({KeysOf({7, -1}), nesting, clip});
    CSequenceInstance* played = SequenceInstance_Create();
    auto overrides = [&] {
        std::vector<std::string> seen;
        // Each text reads object>override/instance/own, with the object taken from the key itself,
        // so it stays 7 even after an override names object 3.
        for (auto& e : played->spawnedInstances)
            seen.push_back(std::to_string(e.value.payload->objectIndex) + ">" + std::to_string(e.value.overrideObject) +
                           "/" + std::to_string(e.value.instanceId) + "/" + std::to_string(e.value.own));
        // Sorted because the map's own order says nothing about the order of the keys.
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    struct Step {
        // The filter is compared with the object the key names, so 7 still finds its keys after
        // the first step has lent them an instance.
        int32_t filter, replacement;
        std::vector<std::string> after;
    } steps[] = {
        // An instance id lent to every key: the sequence's, one per nested key, the mask's and
        // the subject's.
        {-3, 100005,
         {"7>-1/100005/0", "7>-1/100005/0", "7>-1/100005/0", "7>-1/100005/0", "8>-1/100005/0", "8>-1/100005/0",
          "8>-1/100005/0"}},
        // Object 7's keys only, now naming object 3 and waiting for its instance.
        {7, 3, {"7>3/-1/1", "7>3/-1/1", "7>3/-1/1", "7>3/-1/1", "8>-1/100005/0", "8>-1/100005/0", "8>-1/100005/0"}},
    };
    // The steps build on each other: the second one replaces elements the first has left, and the
    // keys of object 8 must come through it unchanged.
    for (const Step& step : steps) {
        {
            // The scope ends with this block, so the path length checked below is 0 only if the
            // walk has also taken off every word it added.
            const TrackPathScope path(sequence);
            SequenceInstance_SpawnInstances(played, sequence->firstTrack, step.filter, step.replacement, -1);
        }
        EXPECT_EQ(overrides(), step.after) << step.filter;
        EXPECT_EQ(TrackPath_Length(), 0);
    }
}

}  // namespace
