#pragma once
// The engine's JSON text made straight from values, with no tree in between; the text is the
// one JSON_WriteText gives for the tree JSON_FromValue (or JSON_FromDsMap) builds.
#include "runner/Code/RValue.h"

class CDS_Map;

// out (released once the text is made) becomes the text. Both take "DsMutex".
void JsonWriter_Value(const RValue* value, RValue* out);
void JsonWriter_Map(CDS_Map* map, RValue* out);
