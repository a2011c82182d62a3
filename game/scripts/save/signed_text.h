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

using SignedRead = ksl::Value (*)(ksl::Frame& c, const ksl::Value& path);
using SignedCheck = Checked (*)(ksl::Frame& c, const ksl::Value& map);
// A signed file written through file_save_and_backup, read back with its recovery: an
// interrupted write finished, then the file, else (kept aside) its backup; each read must
// decode to a map the check can use. Undefined when there is no file or neither can be used
// (a failing backup is kept aside too). The caller owns the map answered.
ksl::Value ReadSignedWithBackup(ksl::Frame& c, const char* what, const ksl::Value& path, SignedRead read,
                                SignedCheck check);

}  // namespace save
