#pragma once
// Method values: a function id or another method made into a callable value, unbound or bound
// to a struct or instance, as method() makes them.
#include <cstdint>

struct RValue;
class CInstance;

// method(target, function) with its two arguments: the target is a struct, an instance id or
// undefined (unbound), the function an id or a method value. Raises "Unable to find instance for
// id <id>" for a target that names no instance; the result is left alone when the function names
// nothing.
void Method_Make(RValue* result, CInstance* self, CInstance* other, RValue* args);
// The unbound method value that calling a function id makes, as method(undefined, id) answers
// it; the result is left alone when the id names nothing.
void Method_FromFunctionId(RValue* result, CInstance* self, CInstance* other, int32_t id);
// The function id of a method value as method_get_index finds it; -1 when it names nothing.
int32_t Method_GetFunctionIndex(const RValue* method);
