#pragma once
// The internal built-ins that compiled code and bytecode call under reserved names: object
// construction, array and struct literals, typeof, instanceof, the exception hooks and the
// test-suite helpers.
#include "runner/Code/RValue.h"

class CInstance;

// Registers the group in its fixed order.
void VM_RegisterInternalFunctions();
