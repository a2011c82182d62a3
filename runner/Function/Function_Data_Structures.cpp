#include "runner/Function/Function_Data_Structures.h"

#include "runner/Support/DS_Builtins.h"

// Compiled code binds these by position, so the runs and their order never change.
void Ds_RegisterBuiltins()
{
    DsOther_AddStackQueueRows();
    DsList_AddRows();
    DsMap_AddRows();
    DsSecure_AddRows();
    DsOther_AddPriorityRows();
    DsGrid_AddRows();
}
