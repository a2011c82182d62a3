#include "platform/steam/local/FileNames.h"

#include <cstdio>

namespace steam::local {

std::string EncodeFileName(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-';
        if (plain) {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    // An empty name still needs a file name of its own.
    return out.empty() ? "%" : out;
}

}  // namespace steam::local
