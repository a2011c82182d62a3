/*
 * Checks that errors raised through VM_Error and VM_ErrorMessage carry the expected text, that
 * suppression leaves only a flag behind, and that copies of a QBKSLException share one
 * reference-counted value instead of duplicating it.
 */
#include "runner/Code/ScriptError.h"

#include <gtest/gtest.h>

#include <string>

#include "runner/Code/RefString.h"
#include "tests/Code/ValueTestUtil.h"

namespace {
TEST(VMError, ThrowsTheFormattedMessage)
{
    EXPECT_EQ(ErrorOf([] { VM_Error("value %d of %s", 3, "x"); }), "value 3 of x");
    // The unformatted call must leave percent signs alone; read as a format, this text would ask
    // for an argument nobody passed.
    EXPECT_EQ(ErrorOf([] { VM_ErrorMessage("100% sure %s"); }), "100% sure %s");
}

TEST(VMError, LongMessagesAreCutAt1023Characters)
{
    std::string text(2000, 'e');
    std::string message = ErrorOf([&] { VM_Error("%s", text.c_str()); });
    EXPECT_EQ(message, text.substr(0, 1023));
}

TEST(VMError, SuppressedErrorsOnlyRaiseTheFlag)
{
    SuppressErrors quiet;
    EXPECT_EQ(ErrorOf([] { VM_Error("nothing"); }), "");
    EXPECT_TRUE(g_ErrorOccurred);
}

TEST(VMError, ExceptionCopiesShareTheValue)
{
    try {
        VM_Error("shared");
    } catch (const QBKSLException& e) {
        QBKSLException copy(e);
        EXPECT_EQ(copy.value.pObj, e.value.pObj);
        QBKSLException assigned(copy);
        assigned = e;
        EXPECT_EQ(assigned.value.pObj, e.value.pObj);
        EXPECT_STREQ(QBKSLException_Message(assigned), "shared");
    }
    // A thrown string travels as itself: copies take references to its text.
    Value text("thrown");
    {
        QBKSLException e(text.v);
        QBKSLException copy(e);
        EXPECT_EQ(copy.value.pString, text.v.pString);
        // Three owners hold the text here: the local value, the exception and its copy. Leaving
        // the inner scope must bring the count back to one.
        EXPECT_EQ(text.v.pString->refCount.load(), 3);
        EXPECT_STREQ(QBKSLException_Message(copy), "thrown");
    }
    EXPECT_EQ(text.v.pString->refCount.load(), 1);
    RValue thrown = RValue_Real(4);
    EXPECT_STREQ(QBKSLException_Message(QBKSLException(thrown)), "");
}
}  // namespace
