// Untrusted bytes through every reading path of the memory stream: typed reads and seeks
// driven by the data itself, hexadecimal text in both directions, and inflation.
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/Support_Stream.h"

#include <cstdint>
#include <cstring>

namespace {

void ReadAll(CStream& s)
{
    uint8_t op = 0;
    // The cap of 1024 steps guarantees an end: op 5 can seek backwards and op 6 writes, so the
    // data could otherwise keep itself supplied with bytes to read.
    for (int steps = 0; steps < 1024 && s.ReadBytes(&op, 1) == 1; ++steps) {
        switch (op % 8) {
        case 0: s.ReadInt32(); break;
        case 1: s.ReadInt64(); break;
        case 2: s.ReadDouble(); break;
        case 3: MEM_FREE(s.ReadString()); break;
        case 4: {
            uint8_t scratch[64];
            // Here op is 4 modulo 8, so op / 8 - 8 runs from -8 (op 4) to 23 (op 252). Negative
            // and zero counts are tried, and the largest still fits scratch.
            s.ReadBytes(scratch, op / 8 - 8);
            break;
        }
        // The offset is op as a signed byte, for example 253 gives -3, and the origin runs from 0
        // to 3.
        case 5: s.Seek(static_cast<int8_t>(op), op / 8 % 4); break;
        case 6: s.WriteInt32(op); break;
        case 7: {
            char* hex = nullptr;
            s.WriteToHex(&hex);
            MEM_FREE(hex);
            break;
        }
        }
        if (s.m_Position < 0) __builtin_trap();
    }
}

void HexRoundTrip(const uint8_t* data, size_t size)
{
    char* text = static_cast<char*>(MEM_ALLOC(size + 1));
    if (!text) return;
    if (size > 0) std::memcpy(text, data, size);
    CStream in(0);
    in.ReadFromHex(text);
    MEM_FREE(text);

    // WriteToHex has to cover the whole buffer, from which the check below expects two digits per
    // byte.
    in.m_Position = in.m_Capacity;
    char* hex = nullptr;
    const int64_t count = in.WriteToHex(&hex);
    if (count != 2 * in.m_Capacity) __builtin_trap();
    CStream back(0);
    back.ReadFromHex(hex);
    if (back.m_Capacity != in.m_Capacity ||
        (in.m_Capacity > 0 && std::memcmp(back.m_Buffer, in.m_Buffer, static_cast<size_t>(in.m_Capacity)) != 0))
        __builtin_trap();
    MEM_FREE(hex);
}

void Inflate(const uint8_t* data, size_t size)
{
    CStream owned(0);
    owned.WriteBytes(data, static_cast<int64_t>(size));
    // Inflation starts at the position, so it goes back to the first byte written.
    owned.m_Position = 0;
    delete ZDecompressStream(&owned);

    // The same bytes seen through a stream that does not own them, read from the middle.
    CStream view(0);
    view.m_NotOwned = true;
    view.m_Buffer = const_cast<uint8_t*>(data);
    view.m_Capacity = static_cast<int64_t>(size);
    // With 10 bytes the view starts at offset 3. However the data ends, inflation must not leave
    // the position beyond the capacity.
    view.m_Position = static_cast<int64_t>(size / 3);
    CStream* out = ZDecompressStream(&view);
    if (view.m_Position > view.m_Capacity) __builtin_trap();
    delete out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        CStream s(0);
        s.WriteBytes(data, static_cast<int64_t>(size));
        s.m_Position = 0;
        ReadAll(s);
    }
    HexRoundTrip(data, size);
    Inflate(data, size);
    return 0;
}
