#pragma once
// json_encode, json_decode, json_stringify and json_parse. Their rows belong to the file
// library's group, after http_set_request_crossorigin and before zip_unzip; the group calls
// Json_RegisterBuiltins there.
#include "runner/Code/RValue.h"

class CInstance;

void Json_RegisterBuiltins();

void F_JsonEncode(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonDecode(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonStringify(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonParse(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
