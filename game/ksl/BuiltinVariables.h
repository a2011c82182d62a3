#pragma once
// The engine's built-in variables by index, read and written as compiled code does.
#include "runner/Variable/Variable_Access.h"
#include "runner/Variable/Variable_Builtin.h"
