#pragma once
// Statics structs: the struct of static variables that a function or constructor owns, which
// also serves as the prototype of what a constructor builds and of method values.
// Declared here for instances, which take the prototype; the interpreter (runner/VM) defines it.
#include "runner/Object/ScriptRef.h"

// A new struct: extensible, without prototype, of class "[[Method]]", with a "toString" member
// naming the method it is called on ("function", then the name when it has one); kept alive in
// the global object container.
QBObjectBase* Statics_Create();

class CCode;
// The statics struct of a function's code, made on first use and named after the code; null for
// no code.
QBObjectBase* Statics_OfCode(CCode* code);
