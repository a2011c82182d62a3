/*
 * Turns a map into text tied to this machine, and back. Both directions compute the header afresh
 * from the identity file: encoding puts it before the Base64 text, decoding compares it before
 * looking at the rest. The path of that file is shared state, so a store written under one
 * identity is refused after a switch to another.
 */
#include "runner/Support/DS_SecureStore.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/Code/RValue.h"
#include "runner/Platform/Base64.h"
#include "runner/Support/Json_Codec.h"
#include "runner/Support/Sha1.h"

namespace {
const char kSystemIdPath[] = "/etc/machine-id";
// Used when the system keeps no identity: every such machine shares one header.
const char kFallbackId[] = "prismvale-machine-unknown";
std::string g_IdPath = kSystemIdPath;

// Empty when the system keeps no readable identity.
std::string ReadSystemId()
{
    std::string id;
    if (FILE* f = fopen(g_IdPath.c_str(), "rb")) {
        // At most 256 bytes count; line ends and spaces at the end are cut so that they do not
        // alter the hashes.
        char buffer[256];
        size_t n = fread(buffer, 1, sizeof buffer, f);
        fclose(f);
        id.assign(buffer, n);
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    }
    return id;
}

std::string ReadMachineId()
{
    std::string id = ReadSystemId();
    return id.empty() ? kFallbackId : id;
}

std::string Sha1Text(const std::string& data)
{
    Sha1Context context;
    Sha1_Init(&context);
    Sha1_Update(&context, data.data(), data.size());
    Sha1_Final(&context);
    char text[41];
    Sha1_DigestText(&context, text);
    return text;
}
}  // namespace

void DsSecure_SetMachineIdPath(const char* path) { g_IdPath = path ? path : kSystemIdPath; }

std::string DsSecure_MachineDigest(const char* label)
{
    // Bypasses the fallback identity, which would give many machines the same digest. The label
    // must not be null.
    const std::string id = ReadSystemId();
    return id.empty() ? std::string() : Sha1Text(std::string(label) + ":" + id);
}

std::string DsSecure_Header()
{
    // Application-specific hashes of the identity: the raw identity never leaves this routine.
    std::string first = Sha1Text("prismvale/ds_map_secure/1:" + ReadMachineId());
    // The second half is a hash of the first, and 40 + 40 digits make up the header length.
    return first + Sha1Text(first + ":prismvale/ds_map_secure/2");
}

std::string DsSecure_Encode(int32_t mapIndex)
{
    RValue text = RValue_Undefined();
    JSON_EncodeMapText(mapIndex, &text);
    const char* json = RValue_GetStringOrEmpty(&text);
    size_t n = strlen(json);
    // Four characters for each started group of 3 bytes, plus a terminator: 5 bytes need 8 + 1.
    std::vector<char> encoded(4 * ((n + 2) / 3) + 1);
    Base64_Encode(json, n, encoded.data());
    // Released only after the encoding, because json may point into this text.
    RValue_Free(&text);
    return DsSecure_Header() + encoded.data();
}

int32_t DsSecure_Decode(const char* bytes, size_t length)
{
    if (!bytes || length < kDsSecureHeaderLength) return -1;
    if (DsSecure_Header().compare(0, kDsSecureHeaderLength, bytes, kDsSecureHeaderLength) != 0) return -1;
    // The input needs no terminator of its own; this copy supplies one for the Base64 calls.
    std::string rest(bytes + kDsSecureHeaderLength, length - kDsSecureHeaderLength);
    std::vector<char> json(Base64_DecodedLength(rest.c_str()) + 1);
    Base64_Decode(rest.c_str(), json.data(), json.size(), true);
    return JSON_ParseIntoMap(json.data(), -1);
}
