#pragma once
// A zip archive of deflated entries that state the given sizes but hold an empty stream each, as
// the central directory of a zip bomb states them: a few hundred bytes that claim gigabytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline std::string StatedSizesZip(const std::vector<std::pair<std::string, uint32_t>>& entries)
{
    const auto put = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    };
    const std::string empty("\x03\x00", 2);
    std::string out, central;
    for (const auto& [name, stated] : entries) {
        const uint32_t offset = uint32_t(out.size());
        // Local header: version, flags, deflate, time, date, crc, sizes, name and extra lengths.
        put(out, 0x04034b50, 4), put(out, 20, 2), put(out, 0, 2), put(out, 8, 2), put(out, 0, 4), put(out, 0, 4);
        put(out, uint32_t(empty.size()), 4), put(out, stated, 4), put(out, uint32_t(name.size()), 2), put(out, 0, 2);
        out += name + empty;
        // Central entry: versions, flags, deflate, time and date, crc, sizes, lengths, disk,
        // attributes, offset.
        put(central, 0x02014b50, 4), put(central, 20, 2), put(central, 20, 2), put(central, 0, 2), put(central, 8, 2);
        put(central, 0, 4), put(central, 0, 4), put(central, uint32_t(empty.size()), 4), put(central, stated, 4);
        put(central, uint32_t(name.size()), 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2);
        put(central, 0, 2), put(central, 0, 4), put(central, offset, 4);
        central += name;
    }
    const uint32_t at = uint32_t(out.size());
    out += central;
    put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, uint32_t(entries.size()), 2);
    put(out, uint32_t(entries.size()), 2), put(out, uint32_t(central.size()), 4), put(out, at, 4), put(out, 0, 2);
    return out;
}
