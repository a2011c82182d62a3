#pragma once
// The engine's grid table as game code reaches it without the built-ins: the board's checks and
// the text generator read and write thousands of cells a frame, where each built-in call would
// cost more than the cell.
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_Tables.h"
