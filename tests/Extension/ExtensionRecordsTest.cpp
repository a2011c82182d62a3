/*
 * Exercises the in-memory records of packages, files and functions with no chunk and no library. A
 * package owns numbered files and a file owns numbered functions; the tests fill them through
 * their setters and read them back. They fix the defaults of a fresh record, the answers for
 * numbers out of range, and what survives a resize or a Reset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runner/Extension/ExtensionRecords.h"

namespace {

// "shared" is function 1 of file 0 and function 0 of file 1. Only the first was given id 10, so
// the id tells which of them was found.
TEST(ExtensionRecords, FindFunctionAnswersTheLowerNumberedFile)
{
    CExtensionPackage package;
    package.SetFileCount(2);
    for (int32_t f = 0; f < 2; ++f) {
        CExtensionFile* file = package.GetFile(f);
        file->SetFunctionCount(2);
        file->GetFunction(0)->SetName(f == 0 ? "only_first" : "shared");
        file->GetFunction(1)->SetName(f == 0 ? "shared" : "only_second");
        file->GetFunction(1)->SetId(10 + f);
    }
    ASSERT_NE(package.FindFunction("shared"), nullptr);
    EXPECT_EQ(package.FindFunction("shared")->GetId(), 10);
    EXPECT_EQ(package.FindFunction("only_second"), package.GetFile(1)->GetFunction(1));
    EXPECT_EQ(package.FindFunction("missing"), nullptr);
    EXPECT_EQ(package.FindFunction(nullptr), nullptr);
    EXPECT_EQ(package.GetFile(2), nullptr);
    EXPECT_EQ(package.GetFile(-1), nullptr);
}

// Valid positions are 0 to 15. Outside them a read answers 2 and a write is dropped, which the
// loop confirms by finding all sixteen still at 2.
TEST(ExtensionRecords, ArgumentTypesOutsideTheSixteenReadAsNumbers)
{
    CExtensionFunction f;
    EXPECT_EQ(f.GetArgumentType(16), 2);
    f.SetArgumentType(16, 1);
    f.SetArgumentType(-1, 1);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(f.GetArgumentType(i), 2) << i;
    f.SetArgumentType(15, 1);
    EXPECT_EQ(f.GetArgumentType(15), 1);
    EXPECT_EQ(f.GetId(), -1);
    EXPECT_EQ(f.GetArgumentCount(), -1);
    EXPECT_EQ(f.GetReturnType(), 2);
    EXPECT_EQ(f.GetName(), nullptr);
}

// Shrinking from 3 to 1 leaves function 0 at the same address; growing back gives functions 1 and
// 2 the defaults of new records. A negative count is taken as 0.
TEST(ExtensionRecords, ResizingKeepsTheEarlierFunctions)
{
    CExtensionFile file;
    file.SetFunctionCount(3);
    CExtensionFunction* first = file.GetFunction(0);
    first->SetName("keep");
    first->SetArgumentCount(4);
    first->SetArgumentType(0, 1);
    file.SetFunctionCount(1);
    EXPECT_EQ(file.GetFunctionCount(), 1);
    EXPECT_EQ(file.GetFunction(0), first);
    EXPECT_EQ(file.GetFunction(1), nullptr);
    file.SetFunctionCount(3);
    EXPECT_STREQ(file.GetFunction(0)->GetName(), "keep");
    EXPECT_EQ(file.GetFunction(0)->GetArgumentType(0), 1);
    for (int32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(file.GetFunction(i)->GetArgumentCount(), -1);
        EXPECT_EQ(file.GetFunction(i)->GetArgumentType(0), 2);
        EXPECT_EQ(file.GetFunction(i)->GetName(), nullptr);
    }
    file.SetFunctionCount(-5);
    EXPECT_EQ(file.GetFunctionCount(), 0);
    file.SetFileName("libx.so");
    file.SetKind(1);
    file.Reset();
    EXPECT_EQ(file.GetFileName(), nullptr);
    EXPECT_EQ(file.GetKind(), 0);
}

// The digits may differ from one package to the next, so twenty are checked.
TEST(ExtensionRecords, AFreshPackageIsATempName)
{
    for (int i = 0; i < 20; ++i) {
        CExtensionPackage package;
        const std::string name = package.GetName();
        ASSERT_EQ(name.rfind("temp", 0), 0u) << name;
        const std::string digits = name.substr(4);
        ASSERT_FALSE(digits.empty());
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_LT(std::atoi(digits.c_str()), 999);
    }
    CExtensionPackage package;
    package.SetName("mine");
    package.SetSecondText("two");
    package.SetFileCount(1);
    package.Reset();
    // Reset gives back a name of some kind, never null, so it can be read as a string.
    EXPECT_NE(std::string(package.GetName()), "mine");
    EXPECT_EQ(package.GetSecondText(), nullptr);
    EXPECT_EQ(package.GetFileCount(), 0);
}

}  // namespace
