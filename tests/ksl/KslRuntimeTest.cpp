/*
 * Checks the runtime's free functions directly, without loading a game: joining and parsing texts,
 * printing integers, reading a stack operand and logging. The second test follows one string
 * record's count through each holder that shares it, so its checks depend on the order in which
 * holders appear and go.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/ksl/ksl.h"
#include "tests/TestSupport/CaptureConsole.h"

using ksl::Value;

namespace {

TEST(KslRuntime, TextsComeBackAsValuesAndStandardTypes)
{
    EXPECT_EQ(ksl::concat("ab", "cd").str(), "abcd");
    EXPECT_EQ(ksl::concat(nullptr, "cd").str(), "cd");
    const Value none = ksl::concat(nullptr, nullptr);
    EXPECT_TRUE(none.isString());
    EXPECT_EQ(none.v.pString->text, nullptr);

    EXPECT_EQ(ksl::tryParse<bool>("TRUE"), std::optional<bool>(true));
    EXPECT_EQ(ksl::tryParse<double>("2.5kg"), std::optional<double>(2.5));
    EXPECT_EQ(ksl::tryParse<int32_t>("-12"), std::optional<int32_t>(-12));
    EXPECT_EQ(ksl::tryParse<int64_t>("5000000000"), std::optional<int64_t>(5000000000ll));
    EXPECT_FALSE(ksl::tryParse<double>("kg").has_value());
    EXPECT_FALSE(ksl::tryParse<int32_t>(nullptr).has_value());

    EXPECT_EQ(ksl::intText(-255), "-255");
    // Base 16 prints the 32-bit two's-complement pattern, so -1 becomes eight f digits, while the
    // call without a base keeps the sign.
    EXPECT_EQ(ksl::intText(-1, 16), "ffffffff");
    EXPECT_EQ(ksl::boundedLength("abcdef", 4), 4u);
    EXPECT_EQ(ksl::callstackText(), "");
}

TEST(KslRuntime, SharedRecordsAndStackOperandsTakeTheirOwnReferences)
{
    RefCountedString* record = RefCountedString_Create("Lives: ");
    {
        const Value caption = Value::FromRecord(record);
        EXPECT_EQ(caption.v.pString, record);
        EXPECT_EQ(record->refCount.load(), 2);

        uint8_t entry[sizeof(void*)];
        std::memcpy(entry, &record, sizeof record);
        const uint8_t* at = entry;
        const Value operand = ksl::readStackValue(6, at);
        EXPECT_EQ(at, entry + sizeof entry);
        EXPECT_EQ(operand.v.pString, record);
        EXPECT_EQ(record->refCount.load(), 3);
    }
    // Both values went at the closing brace, taking the count from 3 to 1; the creator's own
    // reference is left to release.
    EXPECT_EQ(record->refCount.load(), 1);
    RefCountedString_Release(record);
    EXPECT_EQ(Value::FromRecord(nullptr).str(), "");
}

TEST(KslRuntime, LoggedTextIsNeverAFormat)
{
    CaptureConsole capture;
    tagIConsole* const release = g_ReleaseLog;
    g_ReleaseLog = &capture;
    ksl::logText("50% done %s");
    // The capture is a local, so the global must stop pointing at it before the test returns.
    g_ReleaseLog = release;
    EXPECT_EQ(capture.text, "50% done %s");
}

}  // namespace
