/*
 * Defines the one shared options block, starting with its default values.
 */
#include "runner/Base/OptionsBlock.h"

OptionsBlock g_Options;
