#pragma once
// Property objects: a member whose reads and writes run engine routines. Cells 0, 1 and 2
// hold the bound object (null: the caller's self), the getter and the setter as Ptr values.
#include "runner/Object/ObjectBase.h"

QBObjectBase* Property_Create(QBObjectBase* bound, PropertyRoutine getter, PropertyRoutine setter);
