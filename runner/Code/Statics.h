#pragma once
// Statics structs: the struct of static variables that a function or constructor owns, which
// also serves as the prototype of what a constructor builds and of method values.
#include "runner/Object/ScriptRef.h"

// A new struct: extensible, without prototype, of class "[[Method]]", with a "toString" member
// naming the method it is called on ("function", then the name when it has one); kept alive in
// the global object container.
QBObjectBase* Statics_Create();

// The name a method value goes by in that "toString" (the method is the self it is called on);
// null or empty for none. The script and built-in tables it reads sit above; the interpreter
// installs it at start-up (VM_InstallInterpreter). Until then, and after null, "toString"
// raises "not implemented: method name".
using StaticsMethodName = const char* (*)(const QBObjectBase* method);
void Statics_SetMethodNameHook(StaticsMethodName name);

class CCode;
// The statics struct of a function's code, made on first use and named after the code; null for
// no code.
QBObjectBase* Statics_OfCode(CCode* code);
