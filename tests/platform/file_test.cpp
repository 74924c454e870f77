#include "platform/file.hpp"
#include "platform/file_replacement.hpp"
#include "support/files.hpp"
#include "support/full_disk.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kestrix_internal;
using namespace kestrix_test;
namespace fs = std::filesystem;

class Files : public testing::Test {
protected:
    long entryCount() const { return std::distance(fs::directory_iterator(folder.path()), {}); }

    const TemporaryDirectory folder;
    const std::string path = folder.write("file", "old content");
};

TEST_F(Files, ReadingStopsAtTheEnd) {
    const File file = File::openForReading(path);
    std::string buffer(8, '-');
    EXPECT_EQ(file.readAt(8, buffer.data(), 8), 3);
    EXPECT_EQ(buffer, "ent-----");
    EXPECT_TRUE(file.readExactlyAt(3, buffer.data(), 8));
    EXPECT_FALSE(file.readExactlyAt(4, buffer.data(), 8));
    EXPECT_EQ(file.readAt(-1, buffer.data(), 8), -1);
}

TEST_F(Files, WholeFilesAreReadEvenWithoutAKnownSize) {
    EXPECT_EQ(readWholeFile(path), "old content");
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
    FileReplacement(path).write("new");
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(entryCount(), 1);
}

TEST_F(Files, AFailedWriteKeepsTheOldFile) {
    SaveResult result;
    {
        const FullDisk disk(/*maxFileSize=*/4);
        result = saveWholeFile(path, "new content");
    }
    EXPECT_EQ(result.errorNumber, EFBIG);
    EXPECT_FALSE(result.failedToOpen);
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(entryCount(), 1);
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
