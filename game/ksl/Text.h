#pragma once
// The engine's UTF-8 steps, one character read or written at a time.
#include "runner/Base/Utf8.h"
