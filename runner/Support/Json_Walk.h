#pragma once
// What the tree path and the direct reader and writer share: the visiting-set guard, the
// nesting guard, the test for struct variables that hold methods, member names of map keys, and the write barrier for
// values read into collector objects.
#include <string>

#include "runner/Code/GC.h"
#include "runner/Code/RValue.h"
#include "runner/Code/ValueText.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Support/Json_Syntax.h"

// Holds an object in the runtime's visiting set for the scope; a structure met again inside
// itself is written as null instead of recursing.
class JsonVisit {
public:
    explicit JsonVisit(const void* object) : m_object(object), m_at(VisitSet_Add(object)) {}
    ~JsonVisit() { VisitSet_Remove(m_at, m_object); }
    JsonVisit(const JsonVisit&) = delete;
    JsonVisit& operator=(const JsonVisit&) = delete;

private:
    const void* m_object;
    int m_at;
};

// Raises kJsonTooDeepMessage as a script error (returns while errors are suppressed).
void Json_RaiseTooDeep();

// One more level of nesting on the writer's counter for the scope. Past kJsonDepthLimit it
// raises instead; when that returns, ok() is false and the caller writes null.
class JsonNest {
public:
    explicit JsonNest(int& level) : m_level(level), m_ok(level < kJsonDepthLimit)
    {
        if (m_ok) ++m_level;
        else Json_RaiseTooDeep();
    }
    ~JsonNest()
    {
        if (m_ok) --m_level;
    }
    JsonNest(const JsonNest&) = delete;
    JsonNest& operator=(const JsonNest&) = delete;
    bool ok() const { return m_ok; }

private:
    int& m_level;
    bool m_ok;
};

inline bool Json_IsMethod(const RValue* cell)
{
    return RValue_GetKind(cell) == KIND_OBJECT && cell->pObj && cell->pObj->kind == OBJECT_KIND_SCRIPTREF;
}

// The member name of a map key: strings as they are, integral numbers without decimals, other
// numbers with two.
std::string Json_KeyName(const RValue* key);

// A child written into a collector object's cell: the barrier sees the parent.
inline void Json_Barrier(QBObjectBase* parent, const RValue* cell)
{
    uint32_t k = RValue_GetKind(cell);
    if ((k == KIND_ARRAY || k == KIND_OBJECT) && cell->pObj) GC_WriteBarrier(parent, cell->pObj);
}
