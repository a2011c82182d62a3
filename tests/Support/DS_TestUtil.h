#pragma once
// Helpers of the data-structure tests: a fixture that empties the tables and restores the
// shared settings, value makers and reference-count probes.
#include <gtest/gtest.h>

#include <string>

#include "runner/Code/RefString.h"
#include "runner/Platform/Console.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_GCProxy.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"

// Destroys every structure left in the tables before the value fixture deletes the proxies and
// arrays the test made; console output is captured in log.
class DsFixture : public ValueFixture {
protected:
    void SetUp() override
    {
        ValueFixture::SetUp();
        m_savedLog = g_ReleaseLog;
        g_ReleaseLog = &log;
    }
    void TearDown() override
    {
        DS_FreeAll();
        g_DsPrecision = 1e-08;
        g_DsChecks = 1;
        g_ReleaseLog = m_savedLog;
        ValueFixture::TearDown();
    }
    CaptureConsole log;

private:
    tagIConsole* m_savedLog = nullptr;
};

inline RValue Num(double x) { return RValue_Real(x); }
inline RValue Marked(double index, uint32_t mark)
{
    RValue v = RValue_Real(index);
    v.kind |= mark;
    return v;
}

inline int32_t RefsOf(const Value& s) { return s.v.pString->refCount.load(); }

inline std::string TextOf(const RValue* v)
{
    const char* t = v ? RValue_StringText(v) : nullptr;
    return t ? t : "";
}

inline double NumberOf(const RValue* v) { return v ? RValue_ToReal(v) : -999.0; }
