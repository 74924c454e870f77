/*
 * Tests the file helpers on real files in a temporary folder, and the splitting of command lines.
 * Tests of the fixture get a folder and an error list of their own, so none relies on another's
 * files. Several check both the result and what is left on the disk, and one follows the calls of
 * fsync and rename through WatchedCalls.
 */
#include "kestrix/system/file_utilities.hpp"

#include "kestrix/logging/error_list.hpp"
#include "support/files.hpp"
#include "support/system_calls.hpp"
#include "system/directories.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <thread>

namespace {

using namespace kestrix_internal;
using namespace kestrix_test;
using namespace zentavo;
using testing::ElementsAre;
using testing::IsEmpty;
using Utilities = zv_fileutilities;
namespace fs = std::filesystem;

// In seconds since 1970, 10:20:30 UTC on that day. It is far enough from either end of the month
// that the 2015/05 in the cache path holds in any time zone.
constexpr std::int64_t kFifthOfMay2015 = 1430821230;

class FileUtilities : public testing::Test {
protected:
    // Runs one search to its end and keeps the names in the order findNext gives them, so
    // ElementsAre in the callers checks the order too.
    std::vector<std::string> find(const char* pattern) const {
        Utilities search;
        search.findOpen(folder.path(), pattern);
        std::vector<std::string> names;
        for (std::string name; search.findNext(name);)
            names.push_back(name);
        return names;
    }

    const TemporaryDirectory folder;
    zv_errs errors;
};

TEST_F(FileUtilities, TheWriteTestCreatesAMissingFile) {
    const std::string path = folder.path("new");
    EXPECT_FALSE(Utilities::doesFileExist(path.c_str()));
    EXPECT_TRUE(Utilities::isFileWritable(path.c_str()));
    EXPECT_TRUE(Utilities::doesFileExist(path.c_str()));
    EXPECT_FALSE(Utilities::isDirectory(path.c_str()));
    EXPECT_TRUE(Utilities::isFileWritable(folder.path("no/folder").c_str()));
    EXPECT_FALSE(Utilities::isFileWritable(folder.path().c_str()));
}

TEST_F(FileUtilities, AMissingFileHasNoSizeOrTime) {
    EXPECT_EQ(Utilities::getFileSize("/no/file", &errors), 0u);
    EXPECT_EQ(errors.getLastErrorString(), "Failed to stat '/no/file'");
    EXPECT_EQ(Utilities::getLastModificationTime("/no/file", &errors), 0);
    EXPECT_THAT(errors.getLastErrorString(), testing::HasSubstr("No such file"));
    errors.clearAllErrors();
    Utilities::setLastModificationTime("/no/file", 1, &errors);
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_FAIL_STAT);
}

TEST_F(FileUtilities, CacheFolderIsADigestOfNameTimeAndSize) {
    const std::string path = folder.write("F.dat", "abc");
    Utilities::setLastModificationTime(path.c_str(), kFifthOfMay2015);
    std::string name;
    EXPECT_EQ(Utilities::getCacheDirectory(path, "", name),
              "../data/cache/2015/05/u7lkiyrdkirw7tay3e655w4ooq");
    EXPECT_EQ(name, "F.dat");

    // Now 4294967295 bytes, the largest size that 32 bits hold. Resizing changes the file's time,
    // so it is set again below; otherwise the digest would depend on when the test runs.
    fs::resize_file(path, 0xFFFFFFFF);
    Utilities::setLastModificationTime(path.c_str(), kFifthOfMay2015);
    EXPECT_EQ(Utilities::getCacheDirectory(path, "%d", name), "05/vss4ot67744pf25nkco2qo6v2e");

    // A call that gives no folder, for an overlong pattern or a missing file, must leave the name
    // as it was.
    name = "untouched";
    EXPECT_EQ(Utilities::getCacheDirectory(path, std::string(256, 'x'), name), "");
    EXPECT_EQ(Utilities::getCacheDirectory(folder.path("missing"), "", name), "");
    EXPECT_EQ(name, "untouched");
}

TEST_F(FileUtilities, CreatesParentsButNotOverAFile) {
    std::string failed = "old";
    EXPECT_EQ(Utilities::createDirectory(folder.path("a//b/c/"), failed), 0);
    EXPECT_EQ(failed, "");
    EXPECT_TRUE(fs::is_directory(folder.path("a/b/c")));

    const std::string file = folder.write("file", "");
    EXPECT_EQ(Utilities::createDirectory(file, failed), EEXIST);
    EXPECT_EQ(failed, file);
    // The parent file/x is tried first and fails, because file is no folder. The path reported is
    // the one that failed, not the one asked for.
    EXPECT_EQ(Utilities::createDirectory(file + "/x/y", failed), ENOTDIR);
    EXPECT_EQ(failed, file + "/x");
}

TEST_F(FileUtilities, DeletionSparesSubfoldersOnRequestAndHiddenFilesAlways) {
    folder.write("tree/file", "");
    folder.write("tree/sub/file", "");
    folder.write("other/.hidden", "");
    EXPECT_EQ(Utilities::deleteDirectory(folder.path("tree"), false), 0);
    EXPECT_THAT(listDirectory(folder.path("tree")), ElementsAre("sub"));
    EXPECT_EQ(Utilities::deleteDirectory(folder.path("tree")), 0);
    // The hidden file is left alone, so the folder cannot be removed and the error of that step
    // comes back.
    EXPECT_EQ(Utilities::deleteDirectory(folder.path("other")), ENOTEMPTY);
    EXPECT_EQ(Utilities::deleteDirectory(folder.path("missing")), 0);
    EXPECT_EQ(Utilities::deleteDirectory("", false), 0);
    EXPECT_THAT(listDirectory(folder.path()), ElementsAre("other"));
}

TEST_F(FileUtilities, DeletionNeverFollowsLinks) {
    const std::string precious = folder.write("kept/file", "");
    folder.write("tree/file", "");
    fs::create_symlink("../kept", folder.path("tree/link"));
    fs::create_symlink("kept", folder.path("link"));
    EXPECT_EQ(Utilities::deleteDirectory(folder.path("tree")), 0);
    // With a slash at its end the path would normally mean the folder behind the link; it must
    // still be the link that goes.
    EXPECT_EQ(Utilities::deleteDirectory(folder.path("link/")), 0);
    EXPECT_THAT(listDirectory(folder.path()), ElementsAre("kept"));
    EXPECT_TRUE(fs::exists(precious));
}

TEST_F(FileUtilities, SearchMatchesWildcardsInAnyCase) {
    for (const char* name : {"B.DAT", "a.dat.dat", "a[1].txt", "sub/inner"})
        folder.write(name, "");
    // Case is ignored in the order as well: by character codes B.DAT would come before a.dat.dat.
    EXPECT_THAT(find("*.dat"), ElementsAre("a.dat.dat", "B.DAT"));
    EXPECT_THAT(find("?.d*t"), ElementsAre("a.dat.dat", "B.DAT"));
    // The brackets stand for themselves; read as a set, [1] would match a1.txt instead.
    EXPECT_THAT(find("a[1].*"), ElementsAre("a[1].txt"));
    EXPECT_THAT(find("sub/*.*"), ElementsAre(".", "..", "inner"));
    EXPECT_THAT(find("*.da"), IsEmpty());
    EXPECT_THAT(find("missing/*"), IsEmpty());
}

TEST_F(FileUtilities, AFruitlessSearchStartsAgain) {
    Utilities search;
    std::string name;
    search.findOpen(folder.path(), "*.dat");
    EXPECT_FALSE(search.findNext(name));
    // Written after the search has come up empty: the next findNext must read the folder again to
    // see it.
    folder.write("late.dat", "");
    EXPECT_TRUE(search.findNext(name));
    EXPECT_FALSE(search.findNext(name));
}

TEST_F(FileUtilities, WaitsForTheConfigurationFile) {
    const std::string path = folder.path("vorlex.dat");
    EXPECT_EQ(Utilities::findVorlexDat(path.c_str(), &errors), "");
    EXPECT_EQ(errors.getLastErrorString(), "Cannot find Vorlex configuration file '" + path + "'.");

    // Writes the file 30 ms from now, so that the call below has to wait for it. The thread is
    // joined at the end of the test, before path, which it uses by reference, is destroyed.
    const std::jthread installer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        writeFile(path, "");
    });
    EXPECT_EQ(Utilities::findVorlexDat(path.c_str(), nullptr, 60), path);
    EXPECT_EQ(Utilities::findVorlexDat(path.c_str(), nullptr, -1), "");
}

TEST_F(FileUtilities, AFailedMoveKeepsTheTarget) {
    const std::string source = folder.path("missing");
    const std::string target = folder.write("target", "old");
    std::string message = "Note";
    EXPECT_FALSE(replaceFile(source, target, message));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(message, "Note (rename " + source + " to " + target +
                           " failed, return value: -1, errno: 2 [No such file or directory])");

    message.clear();
    // Fails at making the folder, as target is a file, so the message says nothing of a rename.
    // Once the folder can be made, the function also moves its second path to its third, as the
    // later call shows.
    EXPECT_FALSE(makeDirectory(target, source, target, message));
    EXPECT_EQ(message, " (createDirectory " + target +
                           " failed, return value: 17, errno: 17 [File exists])");
    EXPECT_TRUE(makeDirectory(folder.path("a/b"), target, folder.path("a/b/moved"), message));
    EXPECT_EQ(readFile(folder.path("a/b/moved")), "old");
}

TEST_F(FileUtilities, AMovedFileReachesTheDiskBeforeTheMoveAndItsNameAfter) {
    const std::string source = folder.write("new", "new");
    // Taken before the move: a rename keeps the inode, while the source path is gone afterwards.
    const std::uint64_t moved = inodeOf(source);
    const std::string target = folder.write("sub/target", "old");
    // Built after the set-up, so that only the calls made by replaceFile are listed.
    const WatchedCalls watched;
    std::string message;
    ASSERT_TRUE(replaceFile(source, target, message));

    const auto& calls = watched.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "fsync");
    EXPECT_EQ(calls[0].inode, moved);
    EXPECT_EQ(calls[1].name, "rename");
    EXPECT_TRUE(calls[2].ofFolder);
    EXPECT_EQ(calls[2].inode, inodeOf(folder.path("sub")));
}

TEST_F(FileUtilities, MovingAFolderGoesOnAfterAFailure) {
    // blocked is a file in from but a folder in to, so its rename fails, and other must still be
    // moved. nodes.dmp stays behind because the last argument names it.
    for (const char* name : {"from/blocked", "from/nodes.dmp", "from/other", "to/blocked/file"})
        folder.write(name, "");
    std::string message;
    EXPECT_FALSE(
        moveFolderContents(folder.path("from"), folder.path("to"), message, {"nodes.dmp"}));
    EXPECT_THAT(message, testing::EndsWith("[Is a directory])\n"));
    EXPECT_THAT(listDirectory(folder.path("from")), ElementsAre("blocked", "nodes.dmp"));
    EXPECT_THAT(listDirectory(folder.path("to")), ElementsAre("blocked", "other"));
}

TEST(FileNames, LoseTheirLastPartOrBecomeADigest) {
    EXPECT_EQ(Utilities::stripLastFolder("a/b\\c"), "a/b");
    EXPECT_EQ(Utilities::stripLastFolder("a/b/"), "a/b");
    EXPECT_EQ(Utilities::stripLastFolder("c"), "");
    EXPECT_EQ(Utilities::getMD5Sum("abc"), "saavbgb42jh3bvuwh56sryl7oi");
    EXPECT_EQ(Utilities::getMD5Sum(""), "");
}

TEST(CommandLine, IsSplitAtBlanksOutsideQuotes) {
    // The result is 0 for a line that splits, -1 for a quote left open, -2 for a quote that
    // touches other text and -3 for a line break outside quotes. An open quote outranks a touching
    // one: a" gives -1 although the quote follows a letter.
    const struct {
        const char* line;
        int result;
        std::vector<std::string> arguments;
    } cases[] = {
        {"prog\t-a \"two words\" \"\"", 0, {"prog", "-a", "two words", ""}},
        {"\"a\nb\" c", 0, {"a\nb", "c"}},
        {" \t", 0, {}},
        {"a \"b", -1, {}},
        {"a\"", -1, {}},
        {"a\"b\"", -2, {}},
        {"\"a\"b", -2, {}},
        {"\"a\"\"b\"", -2, {}},
        {"a b\nc", -3, {}},
    };
    for (const auto& c : cases) {
        // Starts filled, to show that the old contents go even when the line is refused.
        std::vector<std::string> arguments = {"old"};
        EXPECT_EQ(Utilities::parseCommandLineArgumentString(c.line, arguments), c.result) << c.line;
        EXPECT_EQ(arguments, c.arguments);
    }
}

} // namespace
