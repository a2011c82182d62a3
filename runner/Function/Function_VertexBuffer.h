#pragma once
// Vertex-buffer built-ins.

// Registers the group in its fixed order and installs the release-mode switch.
void VertexBuffer_Register();
// Release mode puts the fast writers, submit and freeze behind their names; off, the
// validating ones.
void VertexBuffer_SetReleaseMode(bool release);
