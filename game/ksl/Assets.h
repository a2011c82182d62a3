#pragma once
// The engine's asset kinds, as the asset look-ups answer them.
#include "runner/Function/Asset_Lookup.h"
