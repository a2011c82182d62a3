#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runner/Support/Zip.h"
#include "tests/TestSupport/StatedZip.h"
#include "tests/IO/SandboxFixture.h"

namespace {
namespace fs = std::filesystem;

struct Entry {
    std::string name;  // a trailing "/" makes a folder entry
    std::string bytes;
};

// Archives are written by libzip itself, names stored exactly as given.
void MakeZip(const std::string& path, const std::vector<Entry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << error;
    for (const Entry& e : entries) {
        if (!e.name.empty() && e.name.back() == '/') {
            ASSERT_GE(zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_RAW), 0) << e.name;
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_RAW), 0) << e.name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Every regular file below the folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (fs::is_regular_file(fs::symlink_status(e.path()))) out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

class ZipUnzipTest : public SandboxFixture {
protected:
    void SetUp() override
    {
        SandboxFixture::SetUp();
        archive = root + "/pack.zip";
        destination = save + "/packs/one";
    }
    int Unzip() { return Command_UnzipFile(archive.c_str(), destination.c_str(), 0, 0, nullptr); }

    std::string archive, destination;
};

TEST_F(ZipUnzipTest, WritesFilesAndCountsEveryEntry)
{
    MakeZip(archive, {{"music/", ""}, {"a.txt", "alpha"}, {"music/b.ogg", "beta"}});
    EXPECT_EQ(Unzip(), 3);
    EXPECT_EQ(FilesBelow(destination), (std::vector<std::string>{"a.txt", "music/b.ogg"}));
    EXPECT_EQ(Read(destination + "/a.txt"), "alpha");
    EXPECT_EQ(Read(destination + "/music/b.ogg"), "beta");
}

TEST_F(ZipUnzipTest, SubFolderOfAnEntryIsCreated)
{
    MakeZip(archive, {{"a/b.txt", "deep"}});
    EXPECT_EQ(Unzip(), 1);
    EXPECT_TRUE(fs::is_directory(destination + "/a"));
    EXPECT_EQ(Read(destination + "/a/b.txt"), "deep");
}

TEST_F(ZipUnzipTest, EmptyFileIsCountedButNotWritten)
{
    MakeZip(archive, {{"empty.txt", ""}, {"full.txt", "x"}});
    EXPECT_EQ(Unzip(), 2);
    EXPECT_EQ(FilesBelow(destination), (std::vector<std::string>{"full.txt"}));
}

TEST_F(ZipUnzipTest, EntriesLeavingTheDestinationAreRefusedAndLogged)
{
    const std::string outsideFile = outside + "/evil.txt";
    struct Case {
        const char* label;
        std::string name;
    };
    const Case cases[] = {
        {"parent step", "../evil.txt"},
        {"parent step deeper", "sub/../../evil.txt"},
        {"far up", "../../../../../../../../../tmp/evil.txt"},
        {"parent step with backslash", "..\\evil.txt"},
        {"backslash inside", "sub\\..\\..\\evil.txt"},
        {"trailing parent step", "sub/.."},
        {"absolute", outsideFile},
        {"absolute with backslash", "\\evil.txt"},
        {"drive prefix", "C:/evil.txt"},
        {"drive without separator", "c:evil.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        log.text.clear();
        fs::remove_all(save);
        MakeZip(archive, {{c.name, "bad"}, {"good.txt", "good"}});
        EXPECT_EQ(Unzip(), 2);  // refused entries still count
        EXPECT_NE(log.text.find("UNZIP: refusing entry '" + c.name + "'"), std::string::npos) << log.text;
        // Only the good entry exists anywhere in the tree.
        EXPECT_EQ(FilesBelow(save), (std::vector<std::string>{"packs/one/good.txt"}));
        EXPECT_EQ(FilesBelow(outside), std::vector<std::string>{});
        EXPECT_FALSE(Exists("/tmp/evil.txt") && Read("/tmp/evil.txt") == "bad");
    }
}

TEST_F(ZipUnzipTest, NamesThatOnlyLookLikeParentStepsAreWritten)
{
    MakeZip(archive, {{"..hidden", "1"}, {"a..b.txt", "2"}, {"dir.../x", "3"}, {"./here.txt", "4"}});
    EXPECT_EQ(Unzip(), 4);
    EXPECT_EQ(FilesBelow(destination), (std::vector<std::string>{"..hidden", "a..b.txt", "dir.../x", "here.txt"}));
}

TEST_F(ZipUnzipTest, LinksInsideTheDestinationCannotLeadOut)
{
    fs::create_directories(destination);
    fs::create_directory_symlink(outside, destination + "/linked");
    fs::create_symlink(outside + "/dangling.txt", destination + "/dangling.txt");
    fs::create_symlink(outside + "/existing.txt", destination + "/existing.txt");
    Write(outside + "/existing.txt", "keep");
    MakeZip(archive, {{"linked/evil.txt", "bad"},
                      {"dangling.txt", "bad"},
                      {"existing.txt", "bad"},
                      {"fine.txt", "ok"}});
    EXPECT_EQ(Unzip(), 4);
    EXPECT_EQ(FilesBelow(outside), (std::vector<std::string>{"existing.txt"}));
    EXPECT_EQ(Read(outside + "/existing.txt"), "keep");
    EXPECT_EQ(Read(destination + "/fine.txt"), "ok");
    for (const char* name : {"linked/evil.txt", "dangling.txt", "existing.txt"})
        EXPECT_NE(log.text.find(std::string("UNZIP: refusing entry '") + name + "'"), std::string::npos) << name;
}

TEST_F(ZipUnzipTest, PathPastTheBufferIsRefusedRatherThanCut)
{
    // Cut at 1023 characters, this name would leave a file "aaa...a" in the destination's parent
    // chain under another name; it is refused instead.
    const std::string longName = std::string(1100 - destination.size(), 'a') + "/x.txt";
    MakeZip(archive, {{longName, "long"}, {"short.txt", "s"}});
    EXPECT_EQ(Unzip(), 2);
    EXPECT_NE(log.text.find("the path is too long"), std::string::npos);
    EXPECT_EQ(FilesBelow(save), (std::vector<std::string>{"packs/one/short.txt"}));
}

TEST_F(ZipUnzipTest, MissingArchiveAnswersZeroAndLogs)
{
    archive = root + "/none.zip";
    EXPECT_EQ(Unzip(), 0);
    EXPECT_NE(log.text.find("Unable to open " + archive + " for decompression\n"), std::string::npos);
    EXPECT_FALSE(Exists(destination));

    Write(archive, "not a zip archive at all");
    EXPECT_EQ(Unzip(), 0);
}

TEST_F(ZipUnzipTest, EntriesDifferingOnlyInCaseKeepTheirOwnBytes)
{
    // The save area folds letter case, so both land in one file; each entry is read by its own
    // index, so the file ends with the second entry's bytes, not the first one's twice.
    MakeZip(archive, {{"Read.me", "upper"}, {"read.me", "lower"}});
    EXPECT_EQ(Unzip(), 2);
    EXPECT_EQ(FilesBelow(destination), std::vector<std::string>{"Read.me"});
    EXPECT_EQ(Read(destination + "/Read.me"), "lower");
}

TEST_F(ZipUnzipTest, LargeCompressedEntryIsReadWhole)
{
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    MakeZip(archive, {{"big.bin", big}});
    EXPECT_EQ(Unzip(), 1);
    EXPECT_EQ(Read(destination + "/big.bin"), big);
    EXPECT_EQ(log.text.find("underflow"), std::string::npos);
}

// A full disk, as the file-size limit of a child process: the entry being written leaves no
// part behind (the file it would replace keeps its bytes), nothing after it is written and the
// answer is 0.
TEST_F(ZipUnzipTest, AFailedWriteLeavesNoPartOfTheEntryAndAnswersZero)
{
    MakeZip(archive, {{"small.txt", "fits"}, {"big.bin", std::string(4 << 20, 'z')}, {"after.txt", "later"}});
    fs::create_directories(destination);
    Write(destination + "/big.bin", "old");
    const auto unzipOnAFullDisk = [this] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int answer = Unzip();
        const bool logged = log.text.find("UNZIP: Failed to write compressed file entry :o\n") != std::string::npos;
        std::_Exit(answer == 0 && logged ? 0 : 1);
    };
    EXPECT_EXIT(unzipOnAFullDisk(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(FilesBelow(destination), (std::vector<std::string>{"big.bin", "small.txt"}));
    const std::string kept = Read(destination + "/big.bin").value_or("");
    EXPECT_TRUE(kept == "old") << kept.size() << " bytes";
    EXPECT_EQ(Read(destination + "/small.txt"), "fits");
}

// A bomb (a small archive stating more than the bound in all) is refused whole before anything
// is written, with one line; the answer is that of an archive that cannot be used.
TEST_F(ZipUnzipTest, AnArchiveStatingMoreThanTheBoundIsRefusedBeforeAnythingIsWritten)
{
    Write(archive, StatedSizesZip({{"small.txt", 5}, {"a.bin", 200u << 20}, {"b.bin", 100u << 20}}));
    EXPECT_EQ(Unzip(), 0);
    EXPECT_EQ(log.text, "UNZIP: refusing " + archive + ": it unpacks to more than 256 MiB\n");
    EXPECT_EQ(FilesBelow(destination), std::vector<std::string>{});
}

TEST_F(ZipUnzipTest, NameTableReceivesTheFirstNamesCut)
{
    MakeZip(archive, {{"first.txt", "1"}, {"second.txt", "2"}, {"third.txt", "3"}});
    constexpr int kSize = 24;
    char names[2][kSize];
    std::memset(names, '#', sizeof names);
    destination = "dst";  // relative: resolved into the save area by the writer
    EXPECT_EQ(Command_UnzipFile(archive.c_str(), destination.c_str(), 2, kSize, &names[0][0]), 3);
    EXPECT_STREQ(names[0], "dst/first.txt");
    EXPECT_STREQ(names[1], "dst/second.txt");
    EXPECT_EQ(Read(save + "/dst/third.txt"), "3");

    char tiny[1][8];
    Command_UnzipFile(archive.c_str(), "dst", 1, 8, &tiny[0][0]);
    EXPECT_STREQ(tiny[0], "dst/fir");
}
}  // namespace
