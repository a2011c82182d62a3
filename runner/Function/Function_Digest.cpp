/*
 * Computes MD5 and SHA-1 digests of strings and files and returns them as text. The hash templates
 * work with either digest struct, because both offer the same sequence: construct to initialise,
 * Add any number of times, then Text to finish and format. Unicode strings are first turned into
 * 16-bit units and then into bytes, UTF-8 strings are hashed as they stand, and files go through
 * AddFile.
 */
#include "runner/Function/Function_Digest.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/Base/Utf8.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/LoadSave.h"
#include "runner/Support/Md5.h"
#include "runner/Support/Sha1.h"

namespace {
// The 16-bit form of a text: a code point of 0x10000 or more gives its low 16 bits and then
// the code point shifted right by 16 (not a surrogate pair). The count includes the zero unit
// that ends the conversion.
int32_t Utf8_CountUnits16(const char* text)
{
    // Starts at 1 for the closing zero. For "a" followed by U+1F600 the count is 1 + 1 + 2 = 4.
    int32_t units = 1;
    while (const uint32_t c = Utf8_ReadChar(&text)) units += c >= 0x10000 ? 2 : 1;
    return units;
}

// The buffer must hold Utf8_CountUnits16(text) units, so both loops must split code points alike.
// U+1F600 is written as 0xF600, then 0x0001.
void Utf8_ToUnits16(const char* text, uint16_t* out)
{
    while (const uint32_t c = Utf8_ReadChar(&text)) {
        *out++ = static_cast<uint16_t>(c);
        if (c >= 0x10000) *out++ = static_cast<uint16_t>(c >> 16);
    }
    *out = 0;
}

// Text finalises the context, so call it once, after the last Add.
struct Md5Digest {
    Md5Context context;
    Md5Digest() { Md5_Init(&context); }
    void Add(const void* bytes, size_t length) { Md5_Update(&context, bytes, length); }
    void Text(char* out)
    {
        Md5_Final(&context);
        Md5_DigestText(&context, out);
    }
};

struct Sha1Digest {
    Sha1Context context;
    Sha1Digest() { Sha1_Init(&context); }
    void Add(const void* bytes, size_t length) { Sha1_Update(&context, bytes, length); }
    void Text(char* out)
    {
        Sha1_Final(&context);
        Sha1_DigestText(&context, out);
    }
};

template <class Digest>
void HashUnicode(RValue* result, const char* text)
{
    std::vector<uint16_t> units(static_cast<size_t>(Utf8_CountUnits16(text)));
    Utf8_ToUnits16(text, units.data());
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * units.size());
    // Stops one short of the end so the closing zero unit isn't hashed. Each unit goes in low byte
    // first, whatever the machine's byte order: "A" becomes 41 00.
    for (size_t i = 0; i + 1 < units.size(); ++i) {
        bytes.push_back(static_cast<uint8_t>(units[i]));
        bytes.push_back(static_cast<uint8_t>(units[i] >> 8));
    }
    Digest digest;
    digest.Add(bytes.data(), bytes.size());
    // Room for SHA-1's 40 hex digits and the final zero; MD5's 32 digits fit too.
    char out[41];
    digest.Text(out);
    RValue_SetString(result, out);
}

template <class Digest>
void HashUtf8(RValue* result, const char* text)
{
    Digest digest;
    digest.Add(text, std::strlen(text));
    char out[41];
    digest.Text(out);
    RValue_SetString(result, out);
}

// The save area's copy first, read in chunks; else the program folder's, read whole.
template <class Digest>
bool AddFile(Digest* digest, const char* name)
{
    // Once a save-area copy exists it decides the outcome: if it can't be opened the result is
    // false, with no second try in the program folder.
    if (LoadSave_SaveFileExists(name)) {
        char path[2048];
        LoadSave_ResolveSavePath(path, sizeof path, name);
        FILE* f = LoadSave_OpenFile(path, "rb");
        if (!f) return false;
        std::fseek(f, 0, SEEK_END);
        long left = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        unsigned char chunk[2048];
        // The size measured above bounds the loop, so 5000 bytes are read as 2048, 2048 and 904.
        while (left > 0) {
            const size_t n = std::fread(chunk, 1, left < 2048 ? static_cast<size_t>(left) : sizeof chunk, f);
            // A read that yields nothing ends the loop, which would otherwise spin because left no
            // longer shrinks.
            if (n == 0) break;
            digest->Add(chunk, n);
            left -= static_cast<long>(n);
        }
        std::fclose(f);
        return true;
    }
    if (LoadSave_FileExists(name)) {
        size_t length = 0;
        char* bytes = LoadSave_ReadBundleFile(name, &length);
        if (!bytes) return false;
        digest->Add(bytes, length);
        MEM_FREE(bytes);
        return true;
    }
    return false;
}

template <class Digest>
void HashFile(RValue* result, const char* name)
{
    Digest digest;
    // Stays empty when AddFile fails, so the script gets an empty string and not the digest of no
    // data.
    char out[41] = "";
    if (AddFile(&digest, name)) digest.Text(out);
    RValue_SetString(result, out);
}

BUILTIN(F_Md5StringUnicode)
{
    HashUnicode<Md5Digest>(result, Arg_GetString(args, 0));
}

BUILTIN(F_Md5StringUtf8)
{
    HashUtf8<Md5Digest>(result, Arg_GetString(args, 0));
}

BUILTIN(F_Md5File)
{
    HashFile<Md5Digest>(result, Arg_GetString(args, 0));
}

BUILTIN(F_Sha1StringUnicode)
{
    HashUnicode<Sha1Digest>(result, Arg_GetString(args, 0));
}

BUILTIN(F_Sha1StringUtf8)
{
    HashUtf8<Sha1Digest>(result, Arg_GetString(args, 0));
}

BUILTIN(F_Sha1File)
{
    HashFile<Sha1Digest>(result, Arg_GetString(args, 0));
}

static const BuiltinFunctionRow kDigestRows[] = {
    {"md5_string_unicode", 1, F_Md5StringUnicode},
    {"md5_string_utf8", 1, F_Md5StringUtf8},
    {"md5_file", 1, F_Md5File},
    {"sha1_string_unicode", 1, F_Sha1StringUnicode},
    {"sha1_string_utf8", 1, F_Sha1StringUtf8},
    {"sha1_file", 1, F_Sha1File},
};
}  // namespace

void InitDigestFunctions() { Function_AddTable(kDigestRows); }
