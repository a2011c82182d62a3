#pragma once
// The object table (object index to CObject), the OBJT chunk reader and the iteration over the
// instances a target id names.
#include <cstddef>
#include <cstdint>

#include "runner/Object/Object_Class.h"
#include "runner/Platform/SLinkedList.h"

class CInstance;

void ObjectTable_Init();
void ObjectTable_Free();
// The OBJT body and the whole data file (the offsets are file offsets). Every offset is checked
// against the file first; a damaged chunk logs why, leaves the table empty and answers false.
bool Object_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize, int32_t bytecodeVersion);
void Object_Prepare();
CObject* Object_Get(int32_t objectIndex);
bool Object_Exists(int32_t objectIndex);
const char* Object_GetName(int32_t objectIndex);
int32_t Object_FindByName(const char* name);
int32_t Object_AddInternal();
void Object_Delete(int32_t objectIndex);
// Moves the object under parentIndex (-1: none), keeping both objects' links; events untouched.
void Object_SetParent(CObject* object, int32_t parentIndex);
// Indices handed out so far (the internal object's included).
int32_t Object_Count();
int32_t Object_InternalIndex();
// Set when a sprite index of OBJT carried the mark bit.
extern bool g_ObjectSpriteMark;

class InstanceIterator {
public:
    void Init(int32_t target, CInstance* self, CInstance* other);
    // The global object for -5, so the answer is a base pointer.
    class QBObjectBase* Current();
    void Advance();

    SLinkedList<CInstance>::Node* node = nullptr;
    CInstance* roomCursor = nullptr;
    CObject* object = nullptr;
    QBObjectBase* single = nullptr;
    int32_t target = 0;
    int32_t state = 3;
    int32_t pendingIndex = 0;
};

QBObjectBase* Instance_FirstForTarget(int32_t target, CInstance* self, CInstance* other);
