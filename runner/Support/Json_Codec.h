#pragma once
// JSON for the built-ins: engine values and data structures to text and back. Plain JSON is
// read and all text written straight from values (Json_Reader, Json_Writer); json-c trees
// remain for texts only the tokener reads, and as the reference both must match. The engine's
// text layout: numbers "%.32g" with ".0" for integral values, NaN and the infinities as
// strings, 64-bit integers JSON cannot carry as "@i64@<hex>$i64$".
#include <cstdint>
#include <string>

#include "runner/Code/RValue.h"
#include "runner/Support/Json_Syntax.h"

struct json_object;
class CDS_Map;

// New trees; the caller puts them with json_object_put.
json_object* JSON_FromValue(const RValue* value);
json_object* JSON_FromDsMap(CDS_Map* map);
// The engine's layout of a tree (null gives "null").
std::string JSON_WriteText(json_object* tree);

// The held string becomes the map's JSON text, "{ }" when the index names no map.
void JSON_EncodeMapText(int32_t mapIndex, RValue* holder);
// The object's members go into a new map (index answered) when mapIndex is negative, else into
// map #mapIndex (answering -1); -1 for text that is no JSON object.
int32_t JSON_ParseIntoMap(const char* text, int32_t mapIndex);
// New maps and lists holding the members and elements; nested ones are stored marked.
int32_t JSON_ToDsMap(json_object* object);
int32_t JSON_ToDsList(json_object* array);
// out (released first) becomes the value; objects become "___struct___" structs.
void JSON_ToValue(json_object* tree, RValue* out);

// json_parse's value of a whole text into out (released first); Invalid when the text is not
// strictly JSON, TooDeep past kJsonDepthLimit. Plain JSON is read straight into values, any
// other text through the tokener's tree.
JsonSyntax JSON_ParseValue(const char* text, RValue* out);
// json_stringify's text of a value into out (released once the text is made).
void JSON_StringifyValue(const RValue* value, RValue* out);

// The json_decode rules for a text: the index of a new map, or -1 (with *tooDeep set when an
// object or array text nests past kJsonDepthLimit).
int32_t JSON_DecodeText(const char* text, bool* tooDeep);
// False when the text is not strictly one JSON value within the limit; *tree is null for the
// text "null".
bool JSON_Parse(const char* text, json_object** tree);

// The string form of a 64-bit integer, and its reading: false when the text is not that form.
std::string JSON_Int64Text(int64_t value);
bool JSON_ReadInt64Text(const char* text, size_t length, int64_t* out);
