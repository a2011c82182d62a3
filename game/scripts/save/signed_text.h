#pragma once
// Reading a signed text: json "#" signature "#", the signature being the 40 characters before
// the last one; the separators themselves are not examined.
#include "game/scripts/save/file_checks.h"

namespace save {

// The decoded map; undefined when the signature is not the JSON text's (exact text), -1 when
// the signed text is not a JSON object.
inline ksl::Value DecodeSigned(ksl::Frame& c, const ksl::Value& text)
{
    if (!text.isString()) return {};
    const ksl::Value length = ksl::string_length(c, text);
    const ksl::Value signature = ksl::string_copy(c, text, length - 40, 40);
    const ksl::Value json = ksl::string_copy(c, text, 1, length - 42);
    const ksl::Value key = c.global()[v::SaveSigningKey];
    if (!(signature == sha1_string_utf8_hmac(c, key, json))) return {};
    const ksl::Value map = DecodeJson(c, json);
    return map.isUndefined() ? ksl::Value(-1) : map;
}

}  // namespace save
