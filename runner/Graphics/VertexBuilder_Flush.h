#pragma once
// Submits the open batch. Until the vertex builder exists there is no batch, so it only hands the
// dirty GPU states on.
void VertexBuilder_Flush();
