/*
 * Checks the file, text, binary, find, HTTP, zip and CSV built-ins by name, plus the wildcard
 * matcher, the HTTP header builder and the high score table behind them. Files live in a sandbox
 * with a program folder for shipped files and a save folder for written ones: reads can find
 * either, while writes land in the save folder. Open handles, data structures and scores are
 * process-wide, so the fixtures clear them around each test. Results are checked through return
 * values, the bytes on disk and the captured log.
 */
#include "runner/Function/Function_File.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Networking/LoadSave_Http.h"
#include "runner/Run/Run_Score.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Support_Csv.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/IO/SandboxFixture.h"

namespace {

using Builtin = const char*;

Value Call(Builtin f, std::initializer_list<Value> arguments) { return CallFileBuiltin(f, arguments); }

double Num(const Value& v) { return RValue_ToReal(&v.v); }
bool Truth(const Value& v) { return RValue_ToBool(&v.v); }

// Runs each test in a fresh sandbox with no file handles open. The tests rely on that, since
// several of them expect handle numbers to count up from 1.
class FileBuiltinsTest : public SandboxFixture {
protected:
    FileRowsScope rows;
    void SetUp() override
    {
        SandboxFixture::SetUp();
        File_CloseAll();
    }
    void TearDown() override
    {
        // Closing saves binary files that are still open for writing, so it has to happen while
        // the sandbox still exists.
        File_CloseAll();
        // load_csv makes grids; later tests count on empty structure tables.
        DS_FreeAll();
        SandboxFixture::TearDown();
    }

    // Writes through a text handle and closes it.
    void WriteText(const char* name, std::initializer_list<Builtin> steps, const char* text)
    {
        const Value h = Call("file_text_open_write", {Value(name)});
        ASSERT_GE(Num(h), 1);
        for (Builtin step : steps) {
            // Only file_text_write_string takes the text as a second argument; any other step is
            // called with just the handle.
            if (std::strcmp(step, "file_text_write_string") == 0) Call(step, {h, Value(text)});
            else Call(step, {h});
        }
        Call("file_text_close", {h});
    }
};

TEST(FileRegistrationTest, RegistersTheSixtySevenNamesInOrder)
{
    const std::pair<const char*, int32_t> kExpected[] = {
        {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
        {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
        {"file_text_open_from_string", 1}, {"file_text_open_read", 1}, {"file_text_open_write", 1},
        {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_read_string", 1},
        {"file_text_read_real", 1}, {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1},
        {"file_text_write_string", 2}, {"file_text_write_real", 2}, {"file_text_writeln", 1}, {"file_exists", 1},
        {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2}, {"directory_exists", 1},
        {"directory_create", 1}, {"directory_destroy", 1}, {"file_find_first", 2}, {"file_find_next", 0},
        {"file_find_close", 0}, {"file_attributes", 2}, {"filename_name", 1}, {"filename_path", 1},
        {"filename_dir", 1}, {"filename_drive", 1}, {"filename_ext", 1}, {"filename_change_ext", 2},
        {"parameter_count", 0}, {"parameter_string", 1}, {"environment_get_variable", 1},
        {"ini_open_from_string", 1}, {"ini_open", 1}, {"ini_close", 0}, {"ini_read_string", 3},
        {"ini_read_real", 3}, {"ini_write_string", 3}, {"ini_write_real", 3}, {"ini_key_exists", 2},
        {"ini_section_exists", 1}, {"ini_key_delete", 2}, {"ini_section_delete", 1}, {"http_post_string", 2},
        {"http_get", 1}, {"http_get_file", 2}, {"http_request", 4}, {"http_get_request_crossorigin", 0},
        {"http_set_request_crossorigin", 1}, {"json_encode", 1}, {"json_decode", 1}, {"json_stringify", 1},
        {"json_parse", 1}, {"zip_unzip", 2}, {"load_csv", 1}};
    // The registry is shared by the process, so leftovers from another group would shift the
    // positions compared below. It is cleared again at the end for the same reason.
    Function_Clear();
    InitFileFunctions();
    ASSERT_EQ(Function_Count(), static_cast<int32_t>(std::size(kExpected)));
    // Position, name and argument count must all agree, so adding, removing or moving a built-in
    // means changing the table at the same place.
    for (int32_t i = 0; i < Function_Count(); ++i) {
        EXPECT_STREQ(Function_Entries()[i].Name(), kExpected[i].first) << i;
        EXPECT_EQ(Function_Entries()[i].argc, kExpected[i].second) << i;
    }
    Function_Clear();
}

TEST_F(FileBuiltinsTest, TextModeSkipsTheByteOrderMarkButBinarySeesIt)
{
    // The hex escape ends before the 'h', which is no hex digit, so the file holds three mark
    // bytes and two letters. That makes the 5 reported by file_bin_size below.
    Write(save + "/bom.txt", "\xEF\xBB\xBFhi");
    const Value t = Call("file_text_open_read", {Value("bom.txt")});
    EXPECT_EQ(Text(Call("file_text_read_string", {t})), "hi");
    const Value b = Call("file_bin_open", {Value("bom.txt"), N(0)});
    EXPECT_EQ(Num(Call("file_bin_read_byte", {b})), 0xEF);
    EXPECT_EQ(Num(Call("file_bin_size", {b})), 5);
}

TEST_F(FileBuiltinsTest, WritingTextTurnsBareLineFeedsIntoCrLf)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    // A line feed gains a carriage return only when it has none, so text that already uses CR LF
    // is not doubled. Two bare line feeds become two full pairs.
    const Case kCases[] = {{"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"}, {"", ""}};
    for (const Case& c : kCases) {
        WriteText("out.txt", {"file_text_write_string"}, c.text);
        EXPECT_EQ(Read(save + "/out.txt").value_or("<none>"), c.stored) << c.text;
    }
    const Value h = Call("file_text_open_write", {Value("real.txt")});
    Call("file_text_write_real", {h, N(1.5)});
    Call("file_text_writeln", {h});
    Call("file_text_close", {h});
    // file_text_write_real puts a space after the number, so the line reads "1.5 " before its line
    // end.
    EXPECT_EQ(Read(save + "/real.txt").value_or(""), "1.5 \r\n");
}

TEST_F(FileBuiltinsTest, ReadingNumbersStringsAndLines)
{
    // Leading blanks are skipped and the exponent is read, so 12.5e2 gives 1250. Reading stops at
    // the first character that cannot belong to the number.
    const Value h = Call("file_text_open_from_string", {Value("  12.5e2xyz")});
    EXPECT_EQ(Num(Call("file_text_read_real", {h})), 1250.0);
    EXPECT_EQ(Text(Call("file_text_read_string", {h})), "xyz") << "the position was left at the x";
    EXPECT_TRUE(Truth(Call("file_text_eof", {h})));
    EXPECT_EQ(Num(Call("file_text_read_real", {h})), 0.0) << "no number at the end";

    const Value l = Call("file_text_open_from_string", {Value("ab\r\ncd")});
    // file_text_read_string stops in front of the line end, which is why eoln is true here.
    // file_text_readln then returns the rest of the line including its terminator, which is just
    // "\r\n".
    EXPECT_EQ(Text(Call("file_text_read_string", {l})), "ab");
    EXPECT_TRUE(Truth(Call("file_text_eoln", {l})));
    EXPECT_EQ(Text(Call("file_text_readln", {l})), "\r\n");
    EXPECT_EQ(Text(Call("file_text_readln", {l})), "cd");
    EXPECT_EQ(Text(Call("file_text_readln", {l})), "") << "readln at the end";

    const Value w = Call("file_text_open_from_string", {Value("none")});
    EXPECT_EQ(Num(Call("file_text_read_real", {w})), 0.0);
    EXPECT_EQ(Text(Call("file_text_read_string", {w})), "none") << "no number leaves the position";

    // The line is long enough to show that a string read is not cut at a small fixed buffer size.
    const std::string longLine(5000, 'x');
    const Value big = Call("file_text_open_from_string", {Value((longLine + "\n").c_str())});
    EXPECT_EQ(Text(Call("file_text_read_string", {big})), longLine);
}

TEST_F(FileBuiltinsTest, HandleErrorsAndTheThirtySecondOpen)
{
    // Binary and text handles treat a free number differently: closing binary handle 3 is an
    // error, while closing text handle 5 is ignored and only a number outside the range, such as
    // 32, raises one.
    EXPECT_EQ(ErrorOf([&] { Call("file_bin_close", {N(3)}); }), "Trying to close unopened file.");
    EXPECT_EQ(ErrorOf([&] { Call("file_bin_rewrite", {N(40)}); }), "Trying to rewrite unopened file.");
    EXPECT_EQ(ErrorOf([&] { Call("file_bin_position", {N(0)}); }), "File is not opened.");
    EXPECT_EQ(ErrorOf([&] { Call("file_text_close", {N(32)}); }), "Trying to close text file that has not been opened.");
    EXPECT_EQ(ErrorOf([&] { Call("file_text_close", {N(5)}); }), "") << "an in-range free handle is ignored";
    const Value w = Call("file_text_open_write", {Value("w.txt")});
    EXPECT_EQ(ErrorOf([&] { Call("file_text_read_string", {w}); }), "File is not opened for reading.");
    const Value r = Call("file_text_open_from_string", {Value("x")});
    EXPECT_EQ(ErrorOf([&] { Call("file_text_writeln", {r}); }), "File not opened for writing.");
    // Both text handles must be free again, because the loop further down expects the numbers to
    // start at 1.
    Call("file_text_close", {w});
    Call("file_text_close", {r});

    // Handles run from 1 to 31, so the thirty-second open fails. The text loop below gets the same
    // 31 numbers while all the binary files are still open, which shows that the two kinds are
    // counted apart.
    for (int i = 1; i <= 31; ++i) ASSERT_EQ(Num(Call("file_bin_open", {Value(("f" + std::to_string(i)).c_str()), N(1)})), i);
    Value result;
    EXPECT_EQ(ErrorOf([&] { result = Call("file_bin_open", {Value("f32"), N(1)}); }),
              "Cannot open another file (maximum exceeded).");
    for (int i = 1; i <= 31; ++i) ASSERT_EQ(Num(Call("file_text_open_from_string", {Value("t")})), i);
    EXPECT_EQ(ErrorOf([&] { Call("file_text_open_from_string", {Value("t")}); }),
              "Cannot open another file (maximum exceeded).");
    File_CloseAll();
    // A number in place of a file name does not raise an error; it answers -1 and leaves a line in
    // the log.
    EXPECT_EQ(Num(Call("file_text_open_from_string", {N(4)})), -1);
    EXPECT_NE(log.text.find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
}

TEST_F(FileBuiltinsTest, BinaryHandlesWriteOnCloseAndKeepModes)
{
    const Value h = Call("file_bin_open", {Value("sub/b.bin"), N(1)});
    // Only the low eight bits of a value are stored, so 259 is written as 259 - 256 = 3.
    for (int b : {1, 2, 259}) Call("file_bin_write_byte", {h, N(b)});
    EXPECT_EQ(Num(Call("file_bin_size", {h})), 3);
    EXPECT_FALSE(Exists(save + "/sub/b.bin")) << "nothing reaches the disk before the close";
    EXPECT_EQ(ErrorOf([&] { Call("file_bin_read_byte", {h}); }), "Error reading byte.");
    Call("file_bin_close", {h});
    EXPECT_EQ(Read(save + "/sub/b.bin").value_or(""), std::string("\x01\x02\x03", 3));

    // Mode 2 allows reading and writing on one handle with a shared position. After the seek to 1,
    // the write replaces the 2 with 9 and moves to 2, then the read returns the 3 and leaves the
    // position at 3.
    const Value rw = Call("file_bin_open", {Value("sub/b.bin"), N(2)});
    Call("file_bin_seek", {rw, N(1)});
    Call("file_bin_write_byte", {rw, N(9)});
    EXPECT_EQ(Num(Call("file_bin_read_byte", {rw})), 3);
    EXPECT_EQ(Num(Call("file_bin_position", {rw})), 3);
    // Rewriting first saves the current bytes to disk and then empties the handle, so after the
    // next write and close the file holds just the 7.
    Call("file_bin_rewrite", {rw});
    EXPECT_EQ(Read(save + "/sub/b.bin").value_or(""), std::string("\x01\x09\x03", 3)) << "rewrite saved first";
    Call("file_bin_write_byte", {rw, N(7)});
    Call("file_bin_close", {rw});
    EXPECT_EQ(Read(save + "/sub/b.bin").value_or(""), "\x07");

    EXPECT_EQ(Num(Call("file_bin_open", {Value("missing.bin"), N(0)})), -1);
    EXPECT_NE(log.text.find("Error opening binary file missing.bin\n"), std::string::npos);

    const Value ro = Call("file_bin_open", {Value("sub/b.bin"), N(0)});
    Call("file_bin_write_byte", {ro, N(5)});
    Call("file_bin_close", {ro});
    EXPECT_EQ(Read(save + "/sub/b.bin").value_or(""), "\x07") << "mode 0 never writes";

    const Value pending = Call("file_bin_open", {Value("late.bin"), N(1)});
    Call("file_bin_write_byte", {pending, N(65)});
    // No file_bin_close is called for this handle, so the byte 65, the letter A, reaches the disk
    // only through File_CloseAll.
    File_CloseAll();
    EXPECT_EQ(Read(save + "/late.bin").value_or(""), "A") << "shutdown saves open binary files";
}

TEST_F(FileBuiltinsTest, AppendCopiesAShippedFileAndLeavesItAlone)
{
    // The file exists only in the program folder. Appending must start from its contents but write
    // the result to the save folder, leaving the shipped file unchanged.
    Write(program + "/log.txt", "one\r\n");
    const Value h = Call("file_text_open_append", {Value("log.txt")});
    Call("file_text_write_string", {h, Value("two")});
    Call("file_text_close", {h});
    EXPECT_EQ(Read(save + "/log.txt").value_or(""), "one\r\ntwo");
    EXPECT_EQ(Read(program + "/log.txt").value_or(""), "one\r\n");

    // This time the save folder already has its own copy, and the append continues from that one;
    // starting from the shipped file again would lose "two".
    const Value again = Call("file_text_open_append", {Value("log.txt")});
    Call("file_text_writeln", {again});
    Call("file_text_close", {again});
    EXPECT_EQ(Read(save + "/log.txt").value_or(""), "one\r\ntwo\r\n");

    // With no file of that name in either folder, append starts an empty one instead of failing.
    const Value fresh = Call("file_text_open_append", {Value("new.txt")});
    Call("file_text_write_string", {fresh, Value("x")});
    Call("file_text_close", {fresh});
    EXPECT_EQ(Read(save + "/new.txt").value_or(""), "x");

    EXPECT_EQ(Num(Call("file_text_open_read", {Value("absent.txt")})), -1);
    EXPECT_NE(log.text.find("ERROR!!! :: Failed to open file: absent.txt\n"), std::string::npos);
}

TEST_F(FileBuiltinsTest, ExistsDeleteRenameAndCopy)
{
    Write(program + "/shipped.txt", "s");
    Write(save + "/mine.txt", "m");
    EXPECT_TRUE(Truth(Call("file_exists", {Value("shipped.txt")})));
    EXPECT_TRUE(Truth(Call("file_exists", {Value("mine.txt")})));
    EXPECT_FALSE(Truth(Call("file_delete", {Value("shipped.txt")}))) << "only the save area";
    EXPECT_TRUE(Exists(program + "/shipped.txt"));

    // Copying may read from the program folder, but the target goes to the save folder, where the
    // missing folder d is created on the way. Success answers 0 and a missing source -1.
    EXPECT_EQ(Num(Call("file_copy", {Value("shipped.txt"), Value("d/copy.txt")})), 0);
    EXPECT_EQ(Read(save + "/d/copy.txt").value_or(""), "s");
    EXPECT_EQ(Num(Call("file_copy", {Value("nope.txt"), Value("x.txt")})), -1);
    EXPECT_NE(log.text.find("Unable to open source file nope.txt\n"), std::string::npos);

    EXPECT_TRUE(Truth(Call("file_rename", {Value("mine.txt"), Value("yours.txt")})));
    EXPECT_EQ(Read(save + "/yours.txt").value_or(""), "m");
    // A shipped file cannot be renamed, and the answer is then undefined rather than false, so the
    // kind is checked instead of the truth value.
    EXPECT_EQ(KindOf(Call("file_rename", {Value("shipped.txt"), Value("z.txt")})), KIND_UNDEFINED);
    EXPECT_TRUE(Truth(Call("file_delete", {Value("yours.txt")})));
    EXPECT_FALSE(Truth(Call("file_delete", {Value("yours.txt")})));
}

TEST_F(FileBuiltinsTest, FindListsNamesOnceAndFiltersFolders)
{
    // a.txt lies in both folders and must be listed once, B.TXT tests matching without regard to
    // case, and c.dat must be filtered out by the pattern.
    Write(save + "/lv/a.txt", "");
    Write(save + "/lv/B.TXT", "");
    Write(program + "/lv/a.txt", "");
    Write(program + "/lv/c.txt", "");
    Write(program + "/lv/c.dat", "");
    std::filesystem::create_directories(save + "/lv/sub.txt");
    // Links count as what they lead to; one leading nowhere is not listed.
    std::filesystem::create_directory_symlink("sub.txt", save + "/lv/linked.txt");
    // The target does not exist, so this link must be missing from both listings, with and without
    // folders.
    std::filesystem::create_symlink("missing", save + "/lv/gone.txt");

    // Collects names until an empty string marks the end. Sorting removes the dependence on folder
    // order; it compares bytes, so the capital in B.TXT puts it before a.txt.
    auto list = [&](const char* pattern, int mask) {
        std::vector<std::string> names;
        for (std::string n = Text(Call("file_find_first", {Value(pattern), N(mask)})); !n.empty();
             n = Text(Call("file_find_next", {})))
            names.push_back(n);
        Call("file_find_close", {});
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(list("lv/*.txt", 0), (std::vector<std::string>{"B.TXT", "a.txt", "c.txt"}));
    // Mask 16 adds folders to the plain files, including the link that leads to one.
    EXPECT_EQ(list("lv/*.txt", 16), (std::vector<std::string>{"B.TXT", "a.txt", "c.txt", "linked.txt", "sub.txt"}));
    EXPECT_EQ(list("lv/?.dat", 0), (std::vector<std::string>{"c.dat"}));
    EXPECT_EQ(list("lv/*.png", 0), std::vector<std::string>{});
    EXPECT_EQ(Text(Call("file_find_next", {})), "") << "after close";

    EXPECT_EQ(Num(Call("file_attributes", {Value("lv/sub.txt"), N(0)})), 16);
    EXPECT_EQ(Num(Call("file_attributes", {Value("lv/a.txt"), N(0)})), 0);
    // A missing path answers 0, the same as an ordinary file, so this value alone cannot tell
    // whether a file exists.
    EXPECT_EQ(Num(Call("file_attributes", {Value("lv/none"), N(0)})), 0);
    Write(save + "/.hidden", "");
    EXPECT_EQ(Num(Call("file_attributes", {Value(".hidden"), N(0)})), 2);
}

TEST(FileWildcardTest, MatchesLikeWindowsPatterns)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A question mark needs exactly one character, so "a?c" does not match "ac", while a star may
    // match nothing, so "**" matches an empty name. The pattern must cover the whole name, which
    // is why "*.txt" refuses "a.txt.bak".
    const Case kCases[] = {{"*", "anything", true},   {"*.txt", "a.TXT", true},  {"a?c", "abc", true},
                           {"a?c", "ac", false},      {"*a*b*", "xxaxxbx", true}, {"*.txt", "a.txt.bak", false},
                           {"", "", true},            {"abc", "ab", false},      {"**", "", true}};
    for (const Case& c : kCases) EXPECT_EQ(File_WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(HttpHeadersTest, ContentLengthTakesTheSmallerOfHeaderAndBody)
{
    int32_t map;
    {
        // The inner block holds the structure lock just for filling the map and releases it before
        // the header calls below.
        map = DsMap_Create();
        ScopedLock lock(DsMutex());
        g_DsMaps.Get(map)->AddStringKey("Content-Length", 10);
    }
    struct Case {
        int64_t body;
        const char* text;
        int64_t length;
    };
    // A body length of -1 means that it is unknown, so the header's 10 stands. With 4 the smaller
    // body wins and the header text is rewritten to match; with 20 the header's 10 wins and the
    // length is lowered to it.
    const Case kCases[] = {{-1, "Content-Length: 10\r\n", 10}, {4, "Content-Length: 4\r\n", 4}, {20, "Content-Length: 10\r\n", 10}};
    for (const Case& c : kCases) {
        int64_t length = c.body;
        EXPECT_EQ(HttpHeaders_FromMap(map, &length), c.text);
        EXPECT_EQ(length, c.length);
    }
    // An index without a map gives an empty text, and the length pointer may be null.
    EXPECT_EQ(HttpHeaders_FromMap(987654, nullptr), "");
    DsMap_Destroy(map);
}

TEST_F(FileBuiltinsTest, HttpRowsRefuseOtherSchemesAndQueueNothing)
{
    // The count is compared with the one taken here rather than with 0, so requests queued earlier
    // do not disturb the test.
    const int32_t queued = Async_QueuedCount();
    EXPECT_EQ(Num(Call("http_get", {Value("ftp://x")})), -1);
    EXPECT_EQ(Num(Call("http_post_string", {Value("file:///etc/passwd"), Value("b")})), -1);
    EXPECT_EQ(Text(Call("http_get_request_crossorigin", {})), "");
    const int32_t buffer = Buffer_Create(0, BUFFER_GROW, 1);
    EXPECT_EQ(Num(Call("http_request", {Value("ftp://example.invalid/"), Value("GET"), N(-1), N(buffer)})), -1);
    EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 0) << "a request that was not queued releases the buffer";
    EXPECT_EQ(Async_QueuedCount(), queued);
    Buffer_Free(buffer);
}

TEST_F(FileBuiltinsTest, ZipUnzipWritesUnderTheSaveAreaAndNeverEscapes)
{
    const std::string archive = save + "/pack.zip";
    // The folder has to exist before libzip can write the archive into it.
    std::filesystem::create_directories(save);
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    const std::pair<const char*, const char*> kEntries[] = {{"a/b.txt", "inner"}, {"top.txt", "t"}, {"../x", "evil"}};
    for (const auto& [name, body] : kEntries) {
        // The last argument 0 tells libzip not to free the buffer. The bytes must stay valid until
        // zip_close writes the archive, which string literals do.
        zip_source_t* s = zip_source_buffer(z, body, std::strlen(body), 0);
        ASSERT_GE(zip_file_add(z, name, s, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
    // The answer counts all three entries, including "../x". The checks below look for that one
    // beside the output folder and one level higher, and expect it in neither place.
    EXPECT_EQ(Num(Call("zip_unzip", {Value("pack.zip"), Value("out")})), 3);
    EXPECT_EQ(Read(save + "/out/a/b.txt").value_or(""), "inner");
    EXPECT_EQ(Read(save + "/out/top.txt").value_or(""), "t");
    EXPECT_FALSE(Exists(save + "/x"));
    EXPECT_FALSE(Exists(root + "/x"));
    EXPECT_EQ(Num(Call("zip_unzip", {Value("missing.zip"), Value("out")})), 0);
}

TEST_F(FileBuiltinsTest, LoadCsvReadsQuotedCellsAndCrLfRows)
{
    // The first row has a quoted comma and doubled quotes, which stand for one quote each. The
    // blank line after it makes no row, so "1,2" is row 1 of the grid and "x,y,z,extra" is row 2.
    Write(save + "/t.csv", "a,\"b,c\",\"say \"\"hi\"\"\"\r\n\r\n1,2\r\nx,y,z,extra\n");
    const int32_t grid = static_cast<int32_t>(Num(Call("load_csv", {Value("t.csv")})));
    ASSERT_GE(grid, 0);
    const char* kCells[3][3] = {{"a", "b,c", "say \"hi\""}, {"1", "2", nullptr}, {"x", "y", "z"}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            Value cell;
            // The grid is addressed by column and then row, the reverse of the kCells lookup
            // below.
            DsGrid_Get(&cell.v, grid, x, y);
            if (kCells[y][x]) {
                EXPECT_EQ(Text(cell), kCells[y][x]) << x << "," << y;
            } else {
                EXPECT_NE(KindOf(cell), KIND_STRING) << "a missing cell keeps the initial value";
            }
        }
    }
    // A file with nothing but blank lines has no rows, so no grid is made and the answer is -1, as
    // for a missing file.
    Write(save + "/empty.csv", "\r\n\n");
    EXPECT_EQ(Num(Call("load_csv", {Value("empty.csv")})), -1);
    EXPECT_EQ(Num(Call("load_csv", {Value("none.csv")})), -1);
    EXPECT_EQ(ErrorOf([&] { Call("load_csv", {N(3)}); }), "load_csv - parameter should be a filename");
}

// The score table is shared by the process, so each test starts by clearing it to ten "<nobody>"
// rows of value 0.
class HighScoreTest : public SandboxFixture {
protected:
    void SetUp() override
    {
        SandboxFixture::SetUp();
        HighScore_Clear();
    }
};

TEST_F(HighScoreTest, AddKeepsDescendingOrderBelowEqualValues)
{
    // The empty rows already hold 0 and a new score goes below equal ones, so neither 0 nor -5
    // finds a place among the ten. That is why the rows from index 3 on still read "<nobody>".
    for (int v : {100, 300, 200, 0, -5}) HighScore_Add(("p" + std::to_string(v)).c_str(), v);
    const int kValues[10] = {300, 200, 100, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(HighScore_GetValue(i), kValues[i]) << i;
        if (i >= 3) {
            EXPECT_STREQ(HighScore_GetName(i), "<nobody>") << i;
        }
    }
    // An equal score ranks after the one already there, so "tie" lands at index 2 below "p200" and
    // pushes the 100 down to index 3.
    HighScore_Add("tie", 200);
    EXPECT_STREQ(HighScore_GetName(1), "p200");
    EXPECT_STREQ(HighScore_GetName(2), "tie");
    EXPECT_EQ(HighScore_LastAdded(), 2);
}

TEST_F(HighScoreTest, FileRoundTripsWithPaddingAndRejectsDamage)
{
    HighScore_Add("abcde", 42);
    HighScore_Save();
    const std::string bytes = Read(save + "/hiscore.dat").value_or("");
    // 24 bytes cover the header and the first record: 4 for the magic, 4 for the file size, 4 for
    // the name length, 8 for the padded name and 4 for the value.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 4), "HISC");
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]), bytes.size());
    // Numbers are stored with the low byte first. The length is the real 5, while the name is
    // filled with 0xF0 bytes up to the next multiple of four, here 8.
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(bytes.substr(12, 8), std::string("abcde\xF0\xF0\xF0", 8));
    EXPECT_EQ(bytes.substr(20, 4), std::string("\x2A\0\0\0", 4));

    HighScore_Clear();
    HighScore_Load();
    EXPECT_STREQ(HighScore_GetName(0), "abcde");
    EXPECT_EQ(HighScore_GetValue(0), 42);
    EXPECT_FALSE(HighScore_IsDirty());

    std::string bad = bytes;
    bad[0] = 'X';
    Write(save + "/hiscore.dat", bad);
    // The table is cleared before loading, so a 0 at the top can only mean that nothing was taken
    // from the file.
    HighScore_Clear();
    HighScore_Load();
    EXPECT_EQ(HighScore_GetValue(0), 0) << "a bad magic is ignored";

    // The explicit length keeps the embedded zero bytes, which a plain C string would end at.
    std::string longName("HISC\0\0\0\0", 8);
    // The bytes 01 01 00 00 give a name length of 257. Seven zeros follow the name: three pad it
    // to 260 and four hold the value.
    longName += std::string("\x01\x01\0\0", 4) + std::string(257, 'n') + std::string(7, '\0');
    // The file is 8 + 4 + 257 + 7 = 276 bytes, or 0x114, so 0x14 and 0x01 are stored. With the
    // size field correct, the name length is left as the reason for stopping.
    longName[4] = static_cast<char>(longName.size() & 0xFF);
    longName[5] = static_cast<char>(longName.size() >> 8);
    Write(save + "/hiscore.dat", longName);
    HighScore_Clear();
    HighScore_Load();
    EXPECT_STREQ(HighScore_GetName(0), "<nobody>") << "a name over 256 bytes stops the read";
}

}  // namespace
