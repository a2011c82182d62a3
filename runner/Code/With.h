#pragma once
// `with` blocks of compiled code: the body runs once per instance the target names, with self
// set to that instance and other to the self that opened the block.
#include <cstdint>

#include "runner/Code/RValue.h"

class CInstance;

struct WithState {
    CInstance* savedSelf;
    CInstance* savedOther;
    // Memory-manager array whose first element is null, walked backwards from the cursor.
    CInstance** list;
    CInstance** cursor;
};

// Saves self and other and gathers the instances; answers the number of passes (-1 for the
// targets that name nothing at all: noone and global). With one pass or more, self already
// holds the first instance and other the saved self.
int With_Begin(WithState* state, CInstance** self, CInstance** other, const RValue* target);
// True with self set to the next instance; false when the passes are done.
bool With_Next(WithState* state, CInstance** self, CInstance** other);
// Frees the instance list and restores self and other; call it however the block is left.
void With_End(WithState* state, CInstance** self, CInstance** other);
