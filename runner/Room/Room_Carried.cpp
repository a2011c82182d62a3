/*
 * Keeps the carry-over list and answers whether an id is on it by scanning linearly.
 */
#include "runner/Room/Room_Carried.h"

#include "runner/Object/Instance.h"

CarriedInstances g_CarriedInstances;

bool Run_IsCarriedId(int32_t id)
{
    for (int32_t k = 0; k < g_CarriedInstances.count; ++k)
        if (g_CarriedInstances.items[k]->id == id) return true;
    return false;
}
