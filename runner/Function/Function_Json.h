#pragma once
// json_encode, json_decode, json_stringify and json_parse. Their rows belong to the file
// library's group, after http_set_request_crossorigin and before zip_unzip; the group calls
// Json_RegisterBuiltins there.
void Json_RegisterBuiltins();
