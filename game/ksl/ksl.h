#pragma once
// Everything game code is written with: values, the running frame, built-in wrappers, the
// definition macros and the loader. A script file includes this one header.
#include "game/ksl/Builtins.h"
#include "game/ksl/Constructor.h"
#include "game/ksl/Frame.h"
#include "game/ksl/Loader.h"
#include "game/ksl/Macros.h"
#include "game/ksl/Names.h"
#include "game/ksl/Runtime.h"
#include "game/ksl/Value.h"
#include "game/ksl/WriteTarget.h"
