/*
 * Provides the common ground for the data-structure built-ins: one signature macro, a lookup that
 * turns a script index into a live container, and helpers that store a result. A typical function
 * calls Ds_Arg, stops if it gets null, works on the container and finishes with one of the
 * setters. The setters that build a new value release the old result first. The declarations that
 * follow are grouped by container, with the text conversion and secure map functions at the end.
 */
#pragma once
// What the data-structure built-in files share: argument lookups by table index, result
// setters and the routine declarations the registration table names.
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Data_Structures.h"
#include "runner/Script/ScriptError.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Tables.h"

// Every declaration below expands to this signature: result is the output slot, and args points to
// argc values.
#define DS_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// VM_Error may return when errors are suppressed, so raising this does not end the calling
// function; callers still have to leave on their own.
inline void Ds_RaiseBadIndex() { VM_Error("Data structure with index does not exist."); }

// The live container that argument i names; raises the bad-index error otherwise (null only
// while errors are suppressed).
template <class T>
T* Ds_Arg(DsTable<T>& table, RValue* args, int i)
{
    // The argument is converted to an integer and looked up anew on each call. The table keeps
    // ownership, so the caller must not delete the pointer without also clearing its slot.
    T* container = table.Get(Arg_GetInt32(args, i));
    if (!container) Ds_RaiseBadIndex();
    return container;
}

inline void Ds_SetReal(RValue* result, double x)
{
    // The previous value is released before the overwrite because assigning over it would lose
    // whatever it referred to.
    RValue_Free(result);
    *result = RValue_Real(x);
}

inline void Ds_SetBool(RValue* result, bool b)
{
    // Stores a true boolean kind, so scripts can tell it apart from the 1 or 0 that Ds_SetReal
    // would give.
    RValue_Free(result);
    *result = RValue_Bool(b);
}

// A copy of the stored value, or undefined for null.
inline void Ds_SetCopy(RValue* result, const RValue* v)
{
    // A null pointer is an accepted input, so the result of a failed find can be passed in without
    // a test.
    if (v) {
        RValue_Copy(result, v);
    } else {
        RValue_Free(result);
        *result = RValue_Undefined();
    }
}

// As Ds_SetCopy, with the nested-structure marks (the top byte of the kind word) cleared.
inline void Ds_SetUnmarked(RValue* result, const RValue* v)
{
    // The copy has to come first, since it brings the marks along with the kind word.
    Ds_SetCopy(result, v);
    // Only the result's own kind word changes, so the stored value keeps its marks. A kind of
    // 0x80000003 becomes 0x00000003 once the top byte is gone.
    result->kind &= KIND_MASK;
}

// Definitions must keep exactly these parameters. A function with a different list would compile
// as an overload and leave the declared one undefined at link time.
DS_BUILTIN(F_DsSetPrecision);
DS_BUILTIN(F_DsExists);

DS_BUILTIN(F_DsStackCreate);
DS_BUILTIN(F_DsStackDestroy);
DS_BUILTIN(F_DsStackClear);
DS_BUILTIN(F_DsStackCopy);
DS_BUILTIN(F_DsStackSize);
DS_BUILTIN(F_DsStackEmpty);
DS_BUILTIN(F_DsStackPush);
DS_BUILTIN(F_DsStackPop);
DS_BUILTIN(F_DsStackTop);

DS_BUILTIN(F_DsQueueCreate);
DS_BUILTIN(F_DsQueueDestroy);
DS_BUILTIN(F_DsQueueClear);
DS_BUILTIN(F_DsQueueCopy);
DS_BUILTIN(F_DsQueueSize);
DS_BUILTIN(F_DsQueueEmpty);
DS_BUILTIN(F_DsQueueEnqueue);
DS_BUILTIN(F_DsQueueDequeue);
DS_BUILTIN(F_DsQueueHead);
DS_BUILTIN(F_DsQueueTail);

DS_BUILTIN(F_DsListDestroy);
DS_BUILTIN(F_DsListCopy);
DS_BUILTIN(F_DsListSize);
DS_BUILTIN(F_DsListEmpty);
DS_BUILTIN(F_DsListAdd);
DS_BUILTIN(F_DsListInsert);
DS_BUILTIN(F_DsListReplace);
DS_BUILTIN(F_DsListDelete);
DS_BUILTIN(F_DsListFindIndex);
DS_BUILTIN(F_DsListFindValue);
DS_BUILTIN(F_DsListIsMap);
DS_BUILTIN(F_DsListIsList);
DS_BUILTIN(F_DsListMarkAsList);
DS_BUILTIN(F_DsListSort);
DS_BUILTIN(F_DsListShuffle);
DS_BUILTIN(F_DsListSet);
DS_BUILTIN(F_DsListSetPost);
DS_BUILTIN(F_DsListSetPre);

DS_BUILTIN(F_DsMapCopy);
DS_BUILTIN(F_DsMapSize);
DS_BUILTIN(F_DsMapEmpty);
DS_BUILTIN(F_DsMapSet);
DS_BUILTIN(F_DsMapSetPre);
DS_BUILTIN(F_DsMapSetPost);
DS_BUILTIN(F_DsMapAddMap);
DS_BUILTIN(F_DsMapReplace);
DS_BUILTIN(F_DsMapReplaceList);
DS_BUILTIN(F_DsMapReplaceMap);
DS_BUILTIN(F_DsMapDelete);
DS_BUILTIN(F_DsMapExists);
DS_BUILTIN(F_DsMapKeysToArray);
DS_BUILTIN(F_DsMapValuesToArray);
DS_BUILTIN(F_DsMapFindValue);
DS_BUILTIN(F_DsMapIsMap);
DS_BUILTIN(F_DsMapIsList);
DS_BUILTIN(F_DsMapFindPrevious);
DS_BUILTIN(F_DsMapFindNext);
DS_BUILTIN(F_DsMapFindFirst);
DS_BUILTIN(F_DsMapFindLast);

DS_BUILTIN(F_DsPriorityCreate);
DS_BUILTIN(F_DsPriorityDestroy);
DS_BUILTIN(F_DsPriorityClear);
DS_BUILTIN(F_DsPriorityCopy);
DS_BUILTIN(F_DsPrioritySize);
DS_BUILTIN(F_DsPriorityEmpty);
DS_BUILTIN(F_DsPriorityAdd);
DS_BUILTIN(F_DsPriorityChangePriority);
DS_BUILTIN(F_DsPriorityFindPriority);
DS_BUILTIN(F_DsPriorityDeleteValue);
DS_BUILTIN(F_DsPriorityDeleteMin);
DS_BUILTIN(F_DsPriorityFindMin);
DS_BUILTIN(F_DsPriorityDeleteMax);
DS_BUILTIN(F_DsPriorityFindMax);

// In the grid group the region forms take four corner arguments after the index and the disk forms
// take a centre and radius, so a value to store or find is argument 5 or 4 respectively.
DS_BUILTIN(F_DsGridDestroy);
DS_BUILTIN(F_DsGridCopy);
DS_BUILTIN(F_DsGridResize);
DS_BUILTIN(F_DsGridWidth);
DS_BUILTIN(F_DsGridHeight);
DS_BUILTIN(F_DsGridClear);
DS_BUILTIN(F_DsGridSetPre);
DS_BUILTIN(F_DsGridSetPost);
DS_BUILTIN(F_DsGridAdd);
DS_BUILTIN(F_DsGridMultiply);
DS_BUILTIN(F_DsGridSetRegion);
DS_BUILTIN(F_DsGridAddRegion);
DS_BUILTIN(F_DsGridMultiplyRegion);
DS_BUILTIN(F_DsGridSetDisk);
DS_BUILTIN(F_DsGridAddDisk);
DS_BUILTIN(F_DsGridMultiplyDisk);
DS_BUILTIN(F_DsGridSetGridRegion);
DS_BUILTIN(F_DsGridAddGridRegion);
DS_BUILTIN(F_DsGridMultiplyGridRegion);
DS_BUILTIN(F_DsGridGetSum);
DS_BUILTIN(F_DsGridGetMax);
DS_BUILTIN(F_DsGridGetMin);
DS_BUILTIN(F_DsGridGetMean);
DS_BUILTIN(F_DsGridGetDiskSum);
DS_BUILTIN(F_DsGridGetDiskMax);
DS_BUILTIN(F_DsGridGetDiskMin);
DS_BUILTIN(F_DsGridGetDiskMean);
DS_BUILTIN(F_DsGridValueExists);
DS_BUILTIN(F_DsGridValueX);
DS_BUILTIN(F_DsGridValueY);
DS_BUILTIN(F_DsGridValueDiskExists);
DS_BUILTIN(F_DsGridValueDiskX);
DS_BUILTIN(F_DsGridValueDiskY);
DS_BUILTIN(F_DsGridShuffle);
DS_BUILTIN(F_DsGridSort);

// Write functions turn a container into text and read functions fill an existing one from text, so
// a read needs a live index as its first argument.
DS_BUILTIN(F_DsStackWrite);
DS_BUILTIN(F_DsStackRead);
DS_BUILTIN(F_DsQueueWrite);
DS_BUILTIN(F_DsQueueRead);
DS_BUILTIN(F_DsListWrite);
DS_BUILTIN(F_DsListRead);
DS_BUILTIN(F_DsMapWrite);
DS_BUILTIN(F_DsMapRead);
DS_BUILTIN(F_DsPriorityWrite);
DS_BUILTIN(F_DsPriorityRead);
DS_BUILTIN(F_DsGridWrite);
DS_BUILTIN(F_DsGridRead);
DS_BUILTIN(F_DsMapSecureSave);
DS_BUILTIN(F_DsMapSecureLoad);
DS_BUILTIN(F_DsMapSecureLoadBuffer);
DS_BUILTIN(F_DsMapSecureSaveBuffer);
