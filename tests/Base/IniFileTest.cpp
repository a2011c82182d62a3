/*
 * Exercises the INI reader and writer at two levels. The IniParseTest and IniWriteTest cases work
 * on IniFile objects built from text in memory, mostly by running tables of inputs and looking up
 * or writing out the result. The IniBuiltinTest cases go through the ini_ built-ins and the direct
 * Ini_ functions, which share one current INI between calls, so the order open, read or write,
 * close matters. They run in a sandbox with a program folder and a save area, and check which of
 * the two is read and which is written.
 */
#include "runner/Base/IniFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Ini.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/IO/SandboxFixture.h"

namespace {

// Callers often pass a temporary string and use the result in later statements, so this works only
// because the IniFile does not point into the text it was given.
IniFile Parse(const std::string& text) { return IniFile(text.data(), text.size()); }

// One row is one lookup: the text is parsed and a single key is asked for. Rows may share the same
// text to check two keys of it.
struct ParseCase {
    const char* label;
    const char* text;
    const char* section;
    const char* key;
    const char* value;  // null: no such key
};

// A key with nothing after the equals sign, or only a comment, is not created at all, while x=""
// creates a key with an empty value. An open quote stops at the line's end: in x="open followed by
// y=2, x is "open" and y is still read as "2". Unquoted values lose the blanks around them, but
// blanks inside, such as the tab in 1, tab, y, stay.
const ParseCase kParse[] = {
    {"plain", "[a]\r\nx=1\r\n", "a", "x", "1"},
    {"blanks and comment after", "[a]\nx = 12  ; comment\n", "a", "x", "12"},
    {"hash comment after", "[a]\nx=12\t# note\n", "a", "x", "12"},
    {"inner blanks kept", "[a]\nx=1\ty\t \n", "a", "x", "1\ty"},
    {"quoted keeps hash", "[a]\nx=\"in # side \"\n", "a", "x", "in # side "},
    {"single quotes", "[a]\nx='say \"hi\"'\n", "a", "x", "say \"hi\""},
    {"rest after quote ignored", "[a]\nx=\"v\" trailing ; c\ny=2\n", "a", "x", "v"},
    {"unterminated quote ends at the line", "[a]\nx=\"open\ny=2\n", "a", "x", "open"},
    {"line after unterminated quote", "[a]\nx=\"open\ny=2\n", "a", "y", "2"},
    {"line ends after =", "[a]\nx=\ny=2\n", "a", "x", nullptr},
    {"next line still read", "[a]\nx=\ny=2\n", "a", "y", "2"},
    {"value starting with a comment", "[a]\nx=#c\n", "a", "x", nullptr},
    {"written empty value", "[a]\nx=\"\"\n", "a", "x", ""},
    {"repeated key: last wins", "[a]\nx=1\nx=2\n", "a", "x", "2"},
    {"repeated section: last wins", "[a]\nx=1\n[a]\nx=3\n", "a", "x", "3"},
    {"blanks before = dropped", "[a]\nname \t=v\n", "a", "name", "v"},
    {"no line end at the end", "[a]\nk = v", "a", "k", "v"},
    {"keys before the first section ignored", "x=1\n[a]\ny=2", "a", "x", nullptr},
    {"comment lines", "; head\n[a]\n# c\r\nx=1\r\n", "a", "x", "1"},
    {"section names untrimmed", "[ a b ]\nx=1\n", " a b ", "x", "1"},
    {"case matters", "[A]\nX=1\n", "a", "x", nullptr},
};

TEST(IniParseTest, ReadsKeysAsWritten)
{
    for (const ParseCase& c : kParse) {
        SCOPED_TRACE(c.label);
        const IniFile ini = Parse(c.text);
        const IniKey* key = ini.FindKey(c.section, c.key);
        // A null expectation means the key must be absent, which is different from being there
        // with an empty value.
        if (!c.value) {
            EXPECT_EQ(key, nullptr);
        } else {
            // Must stop the test here on a null key, since the next line dereferences it.
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->value, c.value);
        }
    }
}

// A section header without its closing bracket ends the reading, but what was read before it is
// kept.
TEST(IniParseTest, BrokenSectionsEndTheParse)
{
    EXPECT_TRUE(Parse("[a").Sections().empty());
    EXPECT_TRUE(Parse("no sections at all\nx=1").Sections().empty());
    // Section a is complete before the broken header, so it survives; b never comes into being and
    // its y=2 has no section to go to.
    const IniFile ini = Parse("[a]\nx=1\n[b\ny=2\n");
    EXPECT_NE(ini.FindSection("a"), nullptr);
    EXPECT_EQ(ini.FindSection("b"), nullptr);
    // A line without an equals sign makes no key, but its section still exists. The returned
    // pointer leads into the temporary IniFile, which lives until the end of this statement.
    EXPECT_TRUE(Parse("[a]\nno equals sign").FindSection("a")->keys.empty());
    EXPECT_TRUE(Parse("").Sections().empty());
}

// Keeps the order in which the sections are walked, so a comparison with a vector catches extra,
// missing and reordered sections alike.
std::vector<std::string> SectionNames(const IniFile& ini)
{
    std::vector<std::string> names;
    for (const IniSection& s : ini.Sections()) names.push_back(s.name);
    return names;
}

TEST(IniWriteTest, WritesSectionsAndKeysFrontFirstWithQuotedValues)
{
    IniFile ini = Parse("[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
    // Sections come out in the reverse of the order they were read: a then b is written as b then
    // a.
    EXPECT_EQ(ini.WriteOut(), "[b]\r\ny=\"2\"\r\n[a]\r\nx=\"1\"\r\n");
    // Reading the written text reverses the order once more, which brings back a before b. The
    // quotes are taken off by the reader and put on again by the writer, so they do not pile up.
    EXPECT_EQ(Parse(ini.WriteOut()).WriteOut(), "[a]\r\nx=\"1\"\r\n[b]\r\ny=\"2\"\r\n") << "the next cycle restores";
    // A null value is stored as an empty string, but a null section or key name is refused with
    // false.
    ini.SetValue("c", "k", nullptr);
    EXPECT_EQ(ini.FindKey("c", "k")->value, "");
    EXPECT_FALSE(ini.SetValue(nullptr, "k", "v"));
    EXPECT_FALSE(ini.SetValue("c", nullptr, "v"));
}

// A row gives a value, the quoted form expected in the file, and what reading that form yields.
// The last two differ from the first where the writer has to replace characters.
struct QuoteCase {
    const char* value;
    const char* written;  // the value's part of the written line
    const char* readBack;
};

// Values are put in double quotes, or in single quotes if they contain a double quote. With both
// kinds inside, the double quotes become single ones, so '" is written as "''" and reads back as
// ''. A line break becomes one blank, with \r\n counting as a single break: "one\r\ntwo" turns
// into "one two". That keeps each value on its own line.
const QuoteCase kQuotes[] = {
    {"plain", "\"plain\"", "plain"},
    {"say \"hi\"", "'say \"hi\"'", "say \"hi\""},
    {"it's", "\"it's\"", "it's"},
    {" # ; kept ", "\" # ; kept \"", " # ; kept "},
    {"[x]", "\"[x]\"", "[x]"},
    {"one\r\ntwo", "\"one two\"", "one two"},
    {"one\ntwo\rthree", "\"one two three\"", "one two three"},
    {"a\"\r\n[evil]\r\nk=v", "'a\" [evil] k=v'", "a\" [evil] k=v"},
    {"both ' and \" quotes", "\"both ' and ' quotes\"", "both ' and ' quotes"},
    {"'\"", "\"''\"", "''"},
};

TEST(IniWriteTest, ValuesCannotInjectKeysOrSections)
{
    for (const QuoteCase& c : kQuotes) {
        SCOPED_TRACE(c.value);
        IniFile ini = Parse("");
        ini.SetValue("s", "k", c.value);
        const std::string text = ini.WriteOut();
        EXPECT_EQ(text, std::string("[s]\r\nk=") + c.written + "\r\n");
        const IniFile back = Parse(text);
        // An injected header such as [evil] would show up here as a second section.
        EXPECT_EQ(SectionNames(back), std::vector<std::string>{"s"});
        ASSERT_NE(back.FindKey("s", "k"), nullptr);
        EXPECT_EQ(back.FindKey("s", "k")->value, c.readBack);
        // The value must not have produced a second key in the section either, so the keys are
        // counted by walking the whole list.
        EXPECT_EQ(std::distance(back.FindSection("s")->keys.begin(), back.FindSection("s")->keys.end()), 1);
    }
}

// The names read back are listed apart from the names set, because replaced characters and trimmed
// blanks are not restored.
struct NameCase {
    const char* section;
    const char* key;
    const char* written;
    const char* sectionBack;  // the names the reader finds
    const char* keyBack;
};

// In a section name a closing bracket or a line break becomes a blank, since either would end the
// header early: "s\r\n[t]" is written as [s [t ]. In a key an equals sign or line break becomes a
// blank, and so do brackets, # and ; at its front, even after blanks, because the line would
// otherwise read as a header or comment. Further inside a key they stay, as in plain #key[1]. The
// reader then trims the leading blanks.
const NameCase kNames[] = {
    {"s", "plain #key[1]", "[s]\r\nplain #key[1]=\"v\"\r\n", "s", "plain #key[1]"},
    {"a [b] = c", "k", "[a [b  = c]\r\nk=\"v\"\r\n", "a [b  = c", "k"},
    {"s\r\n[t]", "k\ny=1", "[s [t ]\r\nk y 1=\"v\"\r\n", "s [t ", "k y 1"},
    {"s", "[evil]x", "[s]\r\n evil]x=\"v\"\r\n", "s", "evil]x"},
    {"s", " \t[[x", "[s]\r\n \t  x=\"v\"\r\n", "s", "x"},
    {"s", "#k", "[s]\r\n k=\"v\"\r\n", "s", "k"},
    {"s", ";k", "[s]\r\n k=\"v\"\r\n", "s", "k"},
    {"s", "a=b", "[s]\r\na b=\"v\"\r\n", "s", "a b"},
    {"a]x=\"y\"", "k", "[a x=\"y\"]\r\nk=\"v\"\r\n", "a x=\"y\"", "k"},
};

TEST(IniWriteTest, NamesCannotInjectKeysOrSections)
{
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key);
        IniFile ini = Parse("");
        ini.SetValue(c.section, c.key, "v");
        const std::string text = ini.WriteOut();
        EXPECT_EQ(text, c.written);
        const IniFile back = Parse(text);
        EXPECT_EQ(SectionNames(back), std::vector<std::string>{c.sectionBack});
        // Looked up by the name as read back, since the name that was set may not exist any more.
        const IniSection* section = back.FindSection(c.sectionBack);
        ASSERT_NE(section, nullptr);
        // Exactly one key is required before front() is used on the list below.
        ASSERT_EQ(std::distance(section->keys.begin(), section->keys.end()), 1);
        EXPECT_EQ(section->keys.front().name, c.keyBack);
        EXPECT_EQ(section->keys.front().value, "v");
    }
}

TEST(IniWriteTest, DeletesAndTheReservedSection)
{
    IniFile ini = Parse("[a]\nx=1\ny=2\n[b]\nz=3\n");
    // Parsing alone does not count as a change; only later edits set the flag.
    EXPECT_FALSE(ini.IsModified());
    EXPECT_TRUE(ini.DeleteKey("a", "x"));
    EXPECT_FALSE(ini.DeleteKey("a", "x"));
    EXPECT_FALSE(ini.DeleteKey("missing", "x"));
    EXPECT_TRUE(ini.DeleteSection("b"));
    EXPECT_FALSE(ini.DeleteSection("b"));
    EXPECT_TRUE(ini.IsModified());
    // Any key in SYSTEM_COMMAND is accepted with true but not stored, so the section appears
    // neither in a lookup nor in the written text.
    EXPECT_TRUE(ini.SetValue("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_TRUE(ini.SetValue("SYSTEM_COMMAND", "other", "x"));
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_EQ(ini.WriteOut(), "[a]\r\ny=\"2\"\r\n");
}

TEST(IniParseRealTest, LeadingDecimalNumber)
{
    // The longest leading decimal number counts: blanks, a sign, digits with an optional point,
    // then an exponent only if digits follow it. So "  -3.5e2x" gives -350 while "1e+" gives 1.
    // Without a digit the answer is 0, also for inf and nan, and "0x10" stops at the x after
    // reading 0.
    const std::pair<const char*, double> kRows[] = {
        {"12", 12},   {"12abc", 12},   {"abc", 0},       {"  -3.5e2x", -350}, {"+.5", 0.5},  {"1e", 1},
        {"1e+", 1},   {"2.", 2},       {".", 0},          {"-", 0},           {"inf", 0},    {"nan", 0},
        {"0x10", 0},  {"", 0},         {"\t\n7", 7},
    };
    for (const auto& [text, value] : kRows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Ini_ParseReal(text), value);
    }
    EXPECT_EQ(Ini_ParseReal(nullptr), 0);
}

using Builtin = const char*;

class IniBuiltinTest : public SandboxFixture {
protected:
    FileRowsScope rows;
    // The current INI outlives a single test, so it is closed until none is left. This has to come
    // before the sandbox goes down, because closing a changed INI writes into its save folder.
    void TearDown() override
    {
        while (Ini_Current()) Call("ini_close", {});
        SandboxFixture::TearDown();
    }

    // Static, so that the lambdas without captures in NoCurrentIniRaises can use it.
    static Value Call(Builtin f, std::initializer_list<Value> arguments) { return CallFileBuiltin(f, arguments); }
    // Returns a copy as std::string, so the text stays valid after the temporary Value of the call
    // is gone.
    static std::string Text(const Value& v) { return RValue_GetStringOrEmpty(&v.v); }
    static Value Num(double x) { return Value(RValue_Real(x)); }
    static bool Truth(const Value& v) { return RValue_ToBool(&v.v); }
};

TEST_F(IniBuiltinTest, ReadFromTheProgramFolderWrittenToTheSaveArea)
{
    Write(program + "/settings.ini", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
    Call("ini_open", {Value("settings.ini")});
    EXPECT_EQ(Text(Call("ini_read_string", {Value("b"), Value("y"), Value("")})), "2");
    // Writes the value that x already has. That is still a change, and the file is written on
    // closing.
    Call("ini_write_string", {Value("a"), Value("x"), Value("1")});
    // Closing returns the full text that was written out.
    EXPECT_EQ(Text(Call("ini_close", {})), "[b]\r\ny=\"2\"\r\n[a]\r\nx=\"1\"\r\n");
    EXPECT_EQ(Read(save + "/settings.ini"), "[b]\r\ny=\"2\"\r\n[a]\r\nx=\"1\"\r\n");
    EXPECT_EQ(Read(program + "/settings.ini"), "[a]\r\nx=1\r\n[b]\r\ny=2\r\n") << "the shipped file stays";

    Call("ini_open", {Value("settings.ini")});
    EXPECT_EQ(Text(Call("ini_read_string", {Value("a"), Value("x"), Value("")})), "1") << "now from the save area";
    Call("ini_write_real", {Value("a"), Value("x"), Num(7)});
    Call("ini_close", {});
    // Reals are stored with six decimals, so 7 becomes "7.000000". The sections are back in a, b
    // order because this was the second read and write.
    EXPECT_EQ(Read(save + "/settings.ini"), "[a]\r\nx=\"7.000000\"\r\n[b]\r\ny=\"2\"\r\n");
}

TEST_F(IniBuiltinTest, UnchangedFilesAreNotWritten)
{
    Write(program + "/settings.ini", "[a]\nx=1\n");
    Call("ini_open", {Value("settings.ini")});
    // Reading must not mark the INI as changed, or closing would leave a file in the save area.
    Call("ini_read_real", {Value("a"), Value("x"), Num(0)});
    Call("ini_close", {});
    EXPECT_FALSE(Exists(save + "/settings.ini"));
}

TEST_F(IniBuiltinTest, MissingFileIsCreatedWithItsFoldersOnWrite)
{
    Call("ini_open", {Value("cfg/new.ini")});
    // Opening a file that does not exist gives an empty INI rather than an error.
    EXPECT_FALSE(Truth(Call("ini_section_exists", {Value("a")})));
    Call("ini_write_string", {Value("a"), Value("k"), Value("say \"hi\"")});
    Call("ini_open", {Value("other.ini")});
    EXPECT_EQ(Read(save + "/cfg/new.ini"), "[a]\r\nk='say \"hi\"'\r\n") << "opening another writes the first out";
    Call("ini_open", {Value("cfg/new.ini")});
    EXPECT_EQ(Text(Call("ini_read_string", {Value("a"), Value("k"), Value("")})), "say \"hi\"");
}

TEST_F(IniBuiltinTest, ByteOrderMarkIsSkipped)
{
    // The three bytes are the UTF-8 byte order mark. The bracket is not a hex digit, so the \xBF
    // escape ends right before it.
    Write(program + "/bom.ini", "\xEF\xBB\xBF[a]\nx=1\n");
    Call("ini_open", {Value("bom.ini")});
    EXPECT_EQ(Text(Call("ini_read_string", {Value("a"), Value("x"), Value("")})), "1");
}

TEST_F(IniBuiltinTest, FlushWritesAtOnce)
{
    Call("ini_open", {Value("flush.ini")});
    Call("ini_write_string", {Value("a"), Value("x"), Value("1")});
    Call("ini_write_string", {Value("SYSTEM_COMMAND"), Value("INI_FILE_FLUSH"), Value("NOW")});
    // Read while the INI is still open, so the text can only come from the flush and not from
    // closing.
    EXPECT_EQ(Read(save + "/flush.ini"), "[a]\r\nx=\"1\"\r\n");
    EXPECT_FALSE(Truth(Call("ini_section_exists", {Value("SYSTEM_COMMAND")})));
}

TEST_F(IniBuiltinTest, FromStringNeverTouchesTheDisk)
{
    Call("ini_open_from_string", {Value("[a]\nx=1\n")});
    Call("ini_write_string", {Value("a"), Value("y"), Value("2")});
    // A new key goes to the front of its section, so y precedes the x that was read earlier.
    EXPECT_EQ(Text(Call("ini_close", {})), "[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
    EXPECT_FALSE(Exists(save));
    EXPECT_EQ(Text(Call("ini_close", {})), "") << "nothing open";
}

TEST_F(IniBuiltinTest, ReadDefaultsAndConversions)
{
    Call("ini_open_from_string", {Value("[n]\nint=12abc\nword=abc\nneg= -2.5e1 \n")});
    // A number given as the default comes back as text: whole numbers without decimals, even 1e15,
    // others rounded to two decimals, so -0.126 becomes "-0.13".
    const std::pair<Value, const char*> kDefaults[] = {
        {Num(5), "5"}, {Num(2.5), "2.50"}, {Num(-0.126), "-0.13"}, {Value("text"), "text"},
        {Value(RValue_Int32(7)), "7"}, {Num(1e15), "1000000000000000"},
    };
    for (const auto& [fallback, text] : kDefaults) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Text(Call("ini_read_string", {Value("n"), Value("missing"), fallback})), text);
    }
    EXPECT_EQ(Call("ini_read_real", {Value("n"), Value("int"), Num(0)}).v.val, 12);
    // The key exists, so its text "word=abc" is converted to 0 and the default of 9 is not used.
    // The default applies only if the key or its section is missing, as in the two checks further
    // down.
    EXPECT_EQ(Call("ini_read_real", {Value("n"), Value("word"), Num(9)}).v.val, 0);
    EXPECT_EQ(Call("ini_read_real", {Value("n"), Value("neg"), Num(0)}).v.val, -25);
    EXPECT_EQ(Call("ini_read_real", {Value("n"), Value("missing"), Num(9)}).v.val, 9);
    EXPECT_EQ(Call("ini_read_real", {Value("x"), Value("int"), Num(4)}).v.val, 4);

    EXPECT_TRUE(Truth(Call("ini_key_exists", {Value("n"), Value("int")})));
    EXPECT_FALSE(Truth(Call("ini_key_exists", {Value("n"), Value("none")})));
    Call("ini_key_delete", {Value("n"), Value("int")});
    EXPECT_FALSE(Truth(Call("ini_key_exists", {Value("n"), Value("int")})));
    // Deleting one key leaves the section, which still holds the others.
    EXPECT_TRUE(Truth(Call("ini_section_exists", {Value("n")})));
    Call("ini_section_delete", {Value("n")});
    EXPECT_FALSE(Truth(Call("ini_section_exists", {Value("n")})));
}

TEST_F(IniBuiltinTest, DirectEntries)
{
    Ini_OpenFromString("[a]\nx=3.25\n");
    EXPECT_EQ(Ini_ReadReal("a", "x", 0), 3.25);
    Ini_WriteReal("a", "y", 0.5);
    EXPECT_EQ(Ini_Current()->FindKey("a", "y")->value, "0.500000");
    // The INI opened from the string stays current.
    Ini_Open("");
    EXPECT_NE(Ini_Current(), nullptr) << "an empty name does nothing";
    Ini_Open("direct.ini");
    EXPECT_TRUE(Ini_Current()->HasFileName());
    EXPECT_EQ(Ini_Current()->FileName(), "direct.ini");
}

TEST_F(IniBuiltinTest, NoCurrentIniRaises)
{
    // This name is global, which is why the test sets it back to null at the end.
    g_CurrentBuiltinName = "ini_test";
    // The message depends on the kind of access: reads and the two exists queries share one,
    // writes have their own, and deletes a third.
    const std::pair<std::function<void()>, const char*> kRows[] = {
        {[] { Call("ini_read_string", {Value("a"), Value("b"), Value("")}); }, "Trying to read from undefined INI file"},
        {[] { Call("ini_read_real", {Value("a"), Value("b"), Num(0)}); }, "Trying to read from undefined INI file"},
        {[] { Call("ini_key_exists", {Value("a"), Value("b")}); }, "Trying to read from undefined INI file"},
        {[] { Call("ini_section_exists", {Value("a")}); }, "Trying to read from undefined INI file"},
        {[] { Ini_ReadReal("a", "b", 0); }, "Trying to read from undefined INI file"},
        {[] { Call("ini_write_string", {Value("a"), Value("b"), Value("")}); }, "Trying to write to undefined INI file"},
        {[] { Call("ini_write_real", {Value("a"), Value("b"), Num(0)}); }, "Trying to write to undefined INI file"},
        {[] { Ini_WriteReal("a", "b", 0); }, "Trying to write to undefined INI file"},
        {[] { Call("ini_key_delete", {Value("a"), Value("b")}); }, "Trying to change undefined INI file"},
        {[] { Call("ini_section_delete", {Value("a")}); }, "Trying to change undefined INI file"},
    };
    for (const auto& [call, message] : kRows) {
        SCOPED_TRACE(message);
        EXPECT_EQ(ErrorOf(call), message);
    }
    SuppressErrors quiet;
    // With errors suppressed the call returns, and its answer is the default that was passed in.
    EXPECT_EQ(Ini_ReadReal("a", "b", 6), 6);
    g_CurrentBuiltinName = nullptr;
}

}  // namespace
