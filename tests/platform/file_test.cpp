/*
 * Checks the reading and saving of files in a real temporary folder. A save writes a temporary and
 * renames it over its target on commit, so the tests look at the target's content, the error
 * numbers and the count of entries in the folder to see that nothing half done shows or stays
 * behind. Child processes that end in mid-save, and threads that save at once, test how leftovers
 * are told from temporaries still in use.
 */
#include "platform/file.hpp"
#include "platform/file_replacement.hpp"
#include "support/files.hpp"
#include "support/full_disk.hpp"
#include "support/system_calls.hpp"

#include <atomic>
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace {

using namespace kestrix_internal;
using namespace kestrix_test;
namespace fs = std::filesystem;

class Files : public testing::Test {
protected:
    long entryCount() const { return std::distance(fs::directory_iterator(folder.path()), {}); }

    const TemporaryDirectory folder;
    // Declared after folder because members are initialised in that order and this one writes into
    // it. The content is 11 bytes long, which the offsets in the reading test count on.
    const std::string path = folder.write("file", "old content");
};

TEST_F(Files, ReadingStopsAtTheEnd) {
    const File file = File::openForReading(path);
    std::string buffer(8, '-');
    // Offset 8 leaves 3 of the 11 bytes, so the last five characters of the buffer must stay as
    // they were.
    EXPECT_EQ(file.readAt(8, buffer.data(), 8), 3);
    EXPECT_EQ(buffer, "ent-----");
    // Bytes 3 to 10 are exactly the 8 asked for; from offset 4 only 7 are left.
    EXPECT_TRUE(file.readExactlyAt(3, buffer.data(), 8));
    EXPECT_FALSE(file.readExactlyAt(4, buffer.data(), 8));
    EXPECT_EQ(file.readAt(-1, buffer.data(), 8), -1);
}

TEST_F(Files, WholeFilesAreReadEvenWithoutAKnownSize) {
    EXPECT_EQ(readWholeFile(path), "old content");
    // The system gives the size of this file as 0, so a reader that relied on the size would
    // return nothing.
    EXPECT_TRUE(readWholeFile("/proc/self/smaps").value().ends_with('\n'));
    EXPECT_EQ(readWholeFile(folder.path()), std::nullopt);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(readWholeFile(folder.path("missing")), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Files, ReplacementShowsOnlyOnCommitAndKeepsModeAndLinks) {
    fs::permissions(path, fs::perms(0640));
    fs::create_symlink("file", folder.path("link"));
    const std::string large(1 << 20, 'x');

    // Opened through the link: the new content must land in the file it points to, and the link
    // must stay a link.
    FileReplacement replacement(folder.path("link"));
    for (const std::string_view piece : {std::string_view("<"), std::string_view(large), {">"}})
        EXPECT_TRUE(replacement.write(piece));
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_TRUE(replacement.commit());

    EXPECT_TRUE(readFile(path) == "<" + large + ">");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    EXPECT_TRUE(fs::is_symlink(folder.path("link")));
    EXPECT_EQ(entryCount(), 2);
}

TEST_F(Files, AnAbandonedReplacementLeavesNoTrace) {
    // The unnamed object is destroyed at the end of this statement, without a commit.
    FileReplacement(path).write("new");
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(entryCount(), 1);
}

TEST_F(Files, AFailedWriteKeepsTheOldFile) {
    SaveResult result;
    {
        // The text has 11 bytes and the limit is 4, so opening succeeds and the write fails. The
        // block confines the limit to the save.
        const FullDisk disk(/*maxFileSize=*/4);
        result = saveWholeFile(path, "new content");
    }
    EXPECT_EQ(result.errorNumber, EFBIG);
    EXPECT_FALSE(result.failedToOpen);
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(entryCount(), 1);
}

TEST_F(Files, AReplacementReachesTheDiskBeforeItsRenameAndItsNameAfter) {
    const WatchedCalls watched;
    ASSERT_TRUE(saveWholeFile(path, "new content"));
    // A rename keeps the inode, so the target now has that of the temporary, and the first fsync
    // can be matched to it. Content not yet on disk at the rename could leave an empty or partial
    // file after a crash; the folder's fsync makes the new name last.
    const std::uint64_t newFile = inodeOf(path);

    const auto& calls = watched.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "fsync");
    EXPECT_FALSE(calls[0].ofFolder);
    EXPECT_EQ(calls[0].inode, newFile);
    EXPECT_EQ(calls[1].name, "rename");
    EXPECT_EQ(calls[2].name, "fsync");
    EXPECT_TRUE(calls[2].ofFolder);
    EXPECT_EQ(calls[2].inode, inodeOf(folder.path()));
}

TEST_F(Files, TemporariesCannotBeForeseen) {
    std::set<std::string> names;
    // Holds all 50 at once, uncommitted, so that clearing them at the end also shows that their
    // temporaries go.
    std::vector<std::unique_ptr<FileReplacement>> replacements;
    // Random letters may spell the process number by chance, but not in every name.
    std::size_t namesWithTheProcessNumber = 0;
    for (int i = 0; i < 50; ++i) {
        auto& replacement = replacements.emplace_back(std::make_unique<FileReplacement>(path));
        const std::string name = fs::path(replacement->temporaryPath()).filename();
        // The digest of the target's name, then the letters that nobody can foresee.
        EXPECT_THAT(name, testing::MatchesRegex("\\.kestrix-[0-9a-z]{10}-[0-9a-z]{16}\\.tmp"));
        if (name.find(std::to_string(::getpid())) != std::string::npos)
            ++namesWithTheProcessNumber;
        names.insert(name);
    }
    EXPECT_LT(namesWithTheProcessNumber, replacements.size() / 2);
    EXPECT_EQ(names.size(), replacements.size());
    replacements.clear();
    EXPECT_EQ(entryCount(), 1);
}

/// The temporary that a save of `target` leaves when it is killed halfway, with the journal that
/// SQLite would have kept beside it.
std::string temporaryOfAKilledSave(const std::string& target) {
    // Carries the temporary's path to the parent, as the child's memory is its own after the fork.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "";
    const pid_t child = ::fork();
    if (child == 0) {
        FileReplacement replacement(target);
        replacement.write(std::string(300000, 'x'));
        const std::string temporary = replacement.temporaryPath();
        writeFile(temporary + "-journal", "journal");
        static_cast<void>(::write(pipeEnds[1], temporary.data(), temporary.size()));
        // Killed: no destructor runs.
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string temporary(4096, '\0');
    // Returns 0 instead of waiting for ever if the child ends without writing, because the parent
    // has closed its own writing end. The path is then empty.
    const ssize_t length = ::read(pipeEnds[0], temporary.data(), temporary.size());
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    temporary.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return temporary;
}

TEST_F(Files, ASaveRemovesWhatKilledSavesOfItsTargetLeftAndNothingElse) {
    const std::string other = folder.write("other", "other content");
    const std::string killed = temporaryOfAKilledSave(path);
    const std::string killedOther = temporaryOfAKilledSave(other);
    ASSERT_TRUE(fs::exists(killed));
    ASSERT_TRUE(fs::exists(killed + "-journal"));
    ASSERT_TRUE(fs::exists(killedOther));
    // Still held by this process during the save below, unlike the two temporaries above, whose
    // processes have ended.
    FileReplacement underWay(path);
    ASSERT_TRUE(underWay.write("under way"));
    // Shares the prefix and ending of a temporary's name, but not the digest and letters between
    // them.
    const std::string someoneElses = folder.write(".kestrix-unrelated.tmp", "theirs");

    ASSERT_TRUE(saveWholeFile(path, "new content"));
    EXPECT_EQ(readFile(path), "new content");
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(killed + "-journal"));
    EXPECT_TRUE(fs::exists(underWay.temporaryPath()));
    EXPECT_TRUE(fs::exists(killedOther));
    EXPECT_TRUE(fs::exists(killedOther + "-journal"));
    EXPECT_TRUE(fs::exists(someoneElses));

    // The save under way is not disturbed, and one of the other target clears its own.
    ASSERT_TRUE(underWay.commit());
    EXPECT_EQ(readFile(path), "under way");
    ASSERT_TRUE(saveWholeFile(other, "new other"));
    EXPECT_FALSE(fs::exists(killedOther));
    EXPECT_FALSE(fs::exists(killedOther + "-journal"));
    EXPECT_EQ(entryCount(), 3);
}

TEST_F(Files, SavesOfOneTargetAtOnceNeverRemoveEachOthersTemporaries) {
    // Each save clears what it takes for left behind, right up to the moments when another save
    // has closed its temporary to rename it.
    constexpr int kSaves = 400;
    std::atomic<int> failed = 0;
    auto saveRepeatedly = [&](char content) {
        for (int i = 0; i < kSaves; ++i)
            if (!saveWholeFile(path, std::string(64, content)))
                ++failed;
    };
    std::thread first(saveRepeatedly, 'a');
    std::thread second(saveRepeatedly, 'b');
    first.join();
    second.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(entryCount(), 1);
}

TEST_F(Files, APrivateTemporaryIsAloneInAFolderOfItsOwn) {
    // This name is already taken, so the private file can have it only inside a folder of its own.
    const std::string foreseeable = folder.write("out.vxq.sql_tmp", "someone else's");
    std::string temporary;
    {
        const PrivateTemporaryFile file(folder.path("out.vxq"), "out.vxq.sql_tmp");
        temporary = file.path();
        const fs::path inside = fs::path(temporary).parent_path();
        EXPECT_EQ(inside.parent_path(), fs::path(folder.path()));
        EXPECT_EQ(fs::status(inside).permissions(), fs::perms::owner_all);
        EXPECT_NE(temporary, foreseeable);
        writeFile(temporary, "script");
    }
    EXPECT_FALSE(fs::exists(fs::path(temporary).parent_path()));
    EXPECT_EQ(readFile(foreseeable), "someone else's");
    EXPECT_EQ(entryCount(), 2);

    // No folder can be made where the parent is missing: the path comes back empty and errno keeps
    // the reason.
    const PrivateTemporaryFile impossible(folder.path("missing/out.vxq"), "x");
    EXPECT_EQ(impossible.path(), "");
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Files, SavingReportsWhyItCannotStart) {
    const std::pair<std::string, int> cases[] = {
        {folder.path("no/file"), ENOENT}, {"", ENOENT}, {folder.path(), EISDIR}};
    for (const auto& [target, errorNumber] : cases) {
        const SaveResult result = saveWholeFile(target, "text");
        EXPECT_EQ(result.errorNumber, errorNumber) << target;
        EXPECT_TRUE(result.failedToOpen);
    }
}

} // namespace
