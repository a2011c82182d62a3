#pragma once
// Instances following a path: the start and the step of their path motion.
#include <cstdint>

class CInstance;

// A negative path, a missing or empty one, or a negative scale leaves the instance on no path.
void Instance_StartPath(CInstance* instance, int32_t path, float pathSpeed, float pathScale, float orientation,
                        bool relative, int32_t endAction);
// One step along the path (CInstance::AdvancePath, installed with the path table's first path);
// true when it reached an end. Without a path, false.
bool Path_StepInstance(CInstance* instance);
