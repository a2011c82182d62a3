/*
 * Defines the one shared set of options, starting at its defaults.
 */
#include "runner/Base/RunnerOptions.h"

RunnerOptions g_RunnerOptions;
