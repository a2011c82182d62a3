#pragma once
// The engine's buffers as game code reaches them without the built-ins: the text library's
// byte buffer, and files read whole into a buffer and walked in place.
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Support/Support_Buffer.h"
