#pragma once
// Matrix, light and GPU-state built-ins.

// Registers the group in its fixed order.
void InitMatrixFunctions();
