#pragma once
// Helpers of the buffer tests: bytes of a buffer as a vector, typed values, a sandboxed fixture
// that registers the buffer (and digest) built-ins and calls them by name, and clean-up of the
// buffers, requests and error objects a test leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/Buffer/Buffer_Async.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/GC.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Buffer.h"
#include "runner/Function/Function_Digest.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/ObjectBase.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/IO/SandboxFixture.h"
#include "tests/TestSupport/CallBuiltin.h"

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(const IBuffer& b, int32_t count = -1)
{
    if (count < 0) count = b.Size();
    return Bytes(b.Data(), b.Data() + count);
}

inline Value NumValue(double x) { return Value(RValue_Real(x)); }

inline std::string Hex(const Bytes& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The number a read or peek answered, whatever numeric kind it came as.
inline double NumberOf(const RValue& v)
{
    switch (RValue_GetKind(&v)) {
    case KIND_INT32: return v.v32;
    case KIND_INT64: return static_cast<double>(v.v64);
    default: return v.val;
    }
}

// Deletes the objects entered in the object table since it was made (runtime errors leave
// exception structs behind; no collector runs here).
class ObjectSweep {
public:
    ObjectSweep() : m_before(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity) {}
    ~ObjectSweep() { DeleteObjectsMadeSince(m_before); }

private:
    std::vector<QBObjectBase*> m_before;
};

// Everything the buffer code keeps between calls goes when a test ends.
inline void Buffer_ResetForTest()
{
    Async_Shutdown();
    BufferAsync_Reset();
    Buffer_FreeAll();
}

class BufferBuiltinFixture : public SandboxFixture {
protected:
    void SetUp() override
    {
        SandboxFixture::SetUp();
        m_sweep = new ObjectSweep;
        Function_Clear();
        InitBufferFunctions();
        InitDigestFunctions();
    }
    void TearDown() override
    {
        Buffer_ResetForTest();
        Function_Clear();
        ArgScratch_Reset();
        g_CurrentBuiltinName = nullptr;
        delete m_sweep;
        SandboxFixture::TearDown();
    }

    static int32_t IndexOf(const char* name) { return BuiltinIndexByName(name); }

    // As the runtime calls a built-in: the result arrives undefined and the name is current.
    Value Call(const char* name, std::vector<Value> args = {})
    {
        Value result;
        CallBuiltinByName(name, &result.v, nullptr, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : &args[0].v);
        return result;
    }

    double Real(const char* name, std::vector<Value> args = {})
    {
        Value r = Call(name, std::move(args));
        return NumberOf(r.v);
    }

    std::string Str(const char* name, std::vector<Value> args = {})
    {
        Value r = Call(name, std::move(args));
        EXPECT_EQ(RValue_GetKind(&r.v), static_cast<uint32_t>(KIND_STRING)) << name;
        return RValue_GetStringOrEmpty(&r.v);
    }

    std::string Error(const char* name, std::vector<Value> args = {})
    {
        return ErrorOf([&] { Call(name, args); });
    }

    // One pass of the request pump: the file work of every request, then its event.
    static void FinishRequests() { Async_ProcessQueue(); }

private:
    ObjectSweep* m_sweep = nullptr;
};
