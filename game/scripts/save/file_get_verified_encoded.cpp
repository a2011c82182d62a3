// As file_get_verified, for a file holding the signed text as Base64 text. The decoded text
// is read up to its first zero byte; a text that decodes to nothing reads as "".
#include "game/scripts/save/save.h"
#include "game/scripts/save/signed_text.h"

using ksl::Value;

KSL_VAR(file_get_verified_encoded)

namespace {
Value Base64Text(ksl::Frame& c, const Value& encoded)
{
    const Value buffer = ksl::buffer_base64_decode(c, encoded);
    if (buffer == Value(-1)) return "";
    Value text = ksl::buffer_get_size(c, buffer) > Value(0) ? ksl::buffer_read(c, buffer, save::kBufferString) : Value("");
    ksl::buffer_delete(c, buffer);
    return text;
}
}  // namespace

// (filename)
KSL_SCRIPT(file_get_verified_encoded)
{
    const Value filename = c.arg(0);
    if (!ksl::file_exists(c, filename)) return {};
    return save::DecodeSigned(c, Base64Text(c, load_file_buffer(c, filename)));
}

KSL_GLOBAL_SCRIPT(file_get_verified_encoded)
{
    c.global()[v::file_get_verified_encoded] = c.method(ksl_Script_file_get_verified_encoded, c.self().get());
    return {};
}
