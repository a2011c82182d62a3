// The per-step layer upkeep: layers scroll by their speeds, background and sprite elements advance
// and wrap their frames, and a layer's walk ends at its first deactivated instance.
#include "runner/Room/Room_LayerAnimation.h"
#include "tests/Room/LayerElementTestUtil.h"

namespace layerelementtest {
namespace {

// Runs the upkeep pass by itself and looks elements up afresh at each call, by layer id and kind.
// Layer 1 supplies the background and layer 2 the sprite element.
class LayerAnimation : public LayerElementGame {
protected:
    void Step() { Room_UpdateLayerAnimations(room); }
    LayerBackground* Background() const
    {
        // The lookup gives the base element type; the cast holds because ElementOf picked the id
        // by the same kind.
        return static_cast<LayerBackgroundElement*>(Layer_FindElement(room, ElementOf(1, LAYER_ELEMENT_BACKGROUND),
                                                                      nullptr))
            ->background;
    }
    LayerSpriteElement* Sprite() const
    {
        return static_cast<LayerSpriteElement*>(Layer_FindElement(room, ElementOf(2, LAYER_ELEMENT_SPRITE), nullptr));
    }
};

TEST_F(LayerAnimation, AnIndexSetOutOfRangeIsWrappedByTheNextStep)
{
    Start();
    // At 60 steps a second, a speed of 1 frame per second advances the index by 1/60 in each step.
    GameTimer_Set(60);
    const int32_t id = ElementOf(2, LAYER_ELEMENT_SPRITE);
    ASSERT_EQ(Sprite()->speedType, 0) << "frames per second of game time";
    ASSERT_EQ(Sprite()->imageSpeed, 1.0f);
    Call("layer_sprite_index", {id, 5.5});
    EXPECT_EQ(Real("layer_sprite_get_index", {id}), 5.5) << "stored as given";
    Step();
    // 5.5 + 1/60 - 4 is about 1.517. The setter does not wrap; the step does.
    EXPECT_FLOAT_EQ(float(Real("layer_sprite_get_index", {id})), float(5.5 + 1.0 / 60.0) - 4.0f)
        << "this step's advance, then one wrap over the 4 frames";
}

TEST_F(LayerAnimation, BackgroundsAndSpritesAdvanceAndWrapOnce)
{
    Start();
    // With 4 frames, 3.75 + 0.5 = 4.25 wraps to 0.25 and 0.5 - 1 = -0.5 wraps to 3.5. A per-second
    // speed is divided by the step rate, so 30 at 60 steps adds 0.5. Only one length is taken off
    // in a step: 10 + 1 = 11 gives 7, still out of range.
    const struct {
        int32_t speedType;
        float speed, index;
        double fps;
        float after;
        const char* what;
    } cases[] = {
        {1, 0.5f, 3.75f, 60, 0.25f, "frames per step, past the last frame"},
        {0, 30.0f, 1.0f, 60, 1.5f, "frames per second at 60 steps a second"},
        {2, 30.0f, 1.0f, 30, 2.0f, "any type but 1 counts per second"},
        {1, -1.0f, 0.5f, 60, 3.5f, "backwards, below the first frame"},
        {1, 1.0f, 10.0f, 60, 7.0f, "one wrap a step"},
    };
    for (const auto& c : cases) {
        GameTimer_Set(c.fps);
        LayerBackground* b = Background();
        LayerSpriteElement* s = Sprite();
        // Gives the background a sprite with frames; without one its index would count on without
        // wrapping.
        b->sprite = 0;
        b->speedType = s->speedType = c.speedType;
        b->imageSpeed = s->imageSpeed = c.speed;
        // Both kinds start from the same values because they must follow the same rule.
        b->imageIndex = s->imageIndex = c.index;
        Step();
        EXPECT_FLOAT_EQ(b->imageIndex, c.after) << "background: " << c.what;
        EXPECT_FLOAT_EQ(s->imageIndex, c.after) << "sprite element: " << c.what;
    }
}

TEST_F(LayerAnimation, WithoutItsSpriteAnElementStaysAndKeepsCounting)
{
    Start();
    const int32_t id = ElementOf(2, LAYER_ELEMENT_SPRITE);
    // No sprite has the index 999, so the element is left without frames.
    Call("layer_sprite_change", {id, 999});
    Sprite()->speedType = 1;
    Sprite()->imageIndex = 3;
    Background()->speedType = 1;
    Background()->imageIndex = 3;
    // Starting from 3, a wrap over 4 frames would give 0 here, so 4 and then 5 show that no wrap
    // took place.
    for (float expected : {4.0f, 5.0f}) {
        Step();
        EXPECT_EQ(Sprite()->imageIndex, expected) << "no frames: nothing to wrap at";
        EXPECT_EQ(Background()->imageIndex, expected) << "a colour-fill background";
    }
    // Losing its sprite does not remove the element from its layer.
    EXPECT_EQ(Real("layer_sprite_exists", {"Assets", id}), 1);
}

TEST_F(LayerAnimation, LayersScrollByTheirSpeedsEachStep)
{
    Start();
    CLayer* layer = Layer_FindById(room, 2);
    layer->hspeed = 2;
    layer->vspeed = -0.5f;
    for (float step : {1.0f, 2.0f, 3.0f}) {
        // Exact comparison works because whole numbers and halves of this size have exact float
        // values.
        Step();
        EXPECT_EQ(layer->x, 2 * step);
        EXPECT_EQ(layer->y, -0.5f * step);
    }
    EXPECT_EQ(Layer_FindById(room, 1)->x, 0) << "a layer without speed stays";
}

TEST_F(LayerAnimation, TheWalkOfALayerEndsAtItsFirstDeactivatedInstance)
{
    Start();
    CLayer* layer = Layer_FindById(room, 4);
    layer->hspeed = 1;
    CInstance* instance = Room_AddInstanceOnLayer(room, 0, 0, layer, 0);
    ASSERT_NE(instance, nullptr);
    // Created after the instance so that it lies behind it on the layer, which the next assertion
    // relies on.
    const double id = Real("layer_sprite_create", {"Inst", 0, 0, 0});
    ASSERT_EQ(layer->first->kind, LAYER_ELEMENT_INSTANCE) << "the element follows the live instance";
    auto* s = static_cast<LayerSpriteElement*>(Layer_FindElement(room, int32_t(id), nullptr));
    s->speedType = 1;

    // Deactivated, not yet moved to the layer's tail (that waits for the phase's end).
    instance->instanceFlags |= INSTANCE_DEACTIVATED;
    Step();
    // At speed type 1 a visit would have moved the index by a whole frame, so 0 shows that the
    // walk never got this far.
    EXPECT_EQ(s->imageIndex, 0.0f) << "behind the deactivated instance";
    EXPECT_EQ(layer->x, 1.0f) << "the layer still scrolls";
    instance->instanceFlags &= ~INSTANCE_DEACTIVATED;
    Step();
    // With the flag cleared the same walk gets past the instance and reaches the sprite.
    EXPECT_EQ(s->imageIndex, 1.0f);
}

}  // namespace
}  // namespace layerelementtest
