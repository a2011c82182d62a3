#pragma once
// Camera built-ins. Registered before the data file is read, so they take the first indices.

// Registers the group in its fixed order.
void InitCameraFunctions();
