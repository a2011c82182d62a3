/*
 * Brings the current room's lists in line with what events have changed. UpdateActiveLists works
 * through activations, object changes and depth changes in that order, passing the last to
 * Run_ApplyDepthChanges, and empties each list. The lists hold plain instance pointers, so this
 * has to run before destroyed instances are deleted.
 */
#include "runner/Object/Instance.h"
#include "runner/Particle/Particle.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"

void UpdateActiveLists()
{
    if (g_PendingActivations.count > 0) {
        Room_ApplyActivation(g_CurrentRoom);
        g_PendingActivations.count = 0;
    }
    // An object change may queue a depth change (older games); the list is read as it grows.
    for (int32_t k = 0; k < g_PendingObjectChanges.count; ++k) {
        CInstance* instance = g_PendingObjectChanges.items[k];
        instance->ResortInRoom();
        instance->instanceFlags &= ~INSTANCE_OBJECT_CHANGE_PENDING;
    }
    g_PendingObjectChanges.count = 0;
    if (g_PendingDepthChanges.count > 0) Run_ApplyDepthChanges();
    ParticleSystem_ApplyPending();
}

void Run_ApplyDepthChanges()
{
    CRoom* room = g_CurrentRoom;
    InstanceList& list = g_PendingDepthChanges;
    if (room && Room_UsesLayers()) {
        for (int32_t k = 0; k < list.count; ++k) {
            CInstance* instance = list.items[k];
            if (instance->instanceFlags & INSTANCE_DEACTIVATED) continue;
            // The instance keeps the depth it was given, fraction and all.
            const float depth = instance->depth;
            Instance_LayerDepthChanged(room, instance);
            instance->depth = depth;
        }
    } else if (room) {
        // All are unlinked before any is put back, so no insertion is measured against an instance
        // whose new depth no longer fits its place.
        for (int32_t k = 0; k < list.count; ++k)
            if (!(list.items[k]->instanceFlags & INSTANCE_DEACTIVATED))
                Room_UnlinkInstance(&room->activeInstances, list.items[k]);
        for (int32_t k = 0; k < list.count; ++k) {
            CInstance* i = list.items[k];
            // An instance listed twice is already linked the second time and must not be inserted
            // again. A sole member has no neighbours, hence the test against the head.
            const bool linked = i->roomPrev || i->roomNext || room->activeInstances.head == i;
            if (!(i->instanceFlags & INSTANCE_DEACTIVATED) && !linked) Room_InsertByDepth(&room->activeInstances, i);
        }
    }
    list.count = 0;
}
