#include "sql/sound_pages_note.hpp"
#include "support/files.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;

constexpr std::time_t kAnHour = 3600;

timespec now() {
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

/// Sets the modification time of the file at `path` to `modified`; its change time moves to now.
void setModified(const std::string& path, const timespec& modified) {
    const std::array<timespec, 2> times{modified, modified};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0);
}

/// A database file last written an hour ago.
class SoundPagesNote : public testing::Test {
protected:
    void SetUp() override {
        writeFile(path_, std::string(8192, 'a'));
        setModified(path_, {now().tv_sec - kAnHour, 123456789});
    }

    FileStamp stamp() const {
        const std::optional<FileStamp> stamp = fileStampOf(path_);
        EXPECT_TRUE(stamp.has_value());
        return stamp.value_or(FileStamp{});
    }

    TemporaryDirectory directory_;
    std::string path_ = directory_.path("cache.sdb");
};

TEST_F(SoundPagesNote, SaysSoundOnlyTheFileAsItWasNoted) {
    EXPECT_FALSE(isNotedSound(path_, stamp()));
    const timespec began = now();
    noteSound(path_, stamp(), began);
    EXPECT_TRUE(std::filesystem::exists(soundPagesNoteName(path_)));
    EXPECT_TRUE(isNotedSound(path_, stamp()));

    const FileStamp noted = stamp();
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"a byte written", [&] { writeFile(path_, "b" + std::string(8191, 'a')); }},
        // Only the change time tells this one from the file that was noted.
        {"a byte written, and the modification time set back",
         [&] {
             writeFile(path_, "b" + std::string(8191, 'a'));
             setModified(path_, noted.modified);
         }},
        {"cut short, with the modification time set back",
         [&] {
             std::filesystem::resize_file(path_, 4096);
             setModified(path_, noted.modified);
         }},
        {"another file renamed in its place",
         [&] {
             const std::string other = directory_.path("other.sdb");
             writeFile(other, std::string(8192, 'a'));
             setModified(other, noted.modified);
             std::filesystem::rename(other, path_);
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        writeFile(path_, std::string(8192, 'a'));
        setModified(path_, noted.modified);
        noteSound(path_, stamp(), now());
        ASSERT_TRUE(isNotedSound(path_, stamp()));
        change.change();
        EXPECT_FALSE(isNotedSound(path_, stamp()));
    }
}

TEST_F(SoundPagesNote, IsNotMadeForAFileWrittenJustBeforeTheLook) {
    // A write in the same tick of the file system's clock would leave this stamp as it is.
    writeFile(path_, std::string(8192, 'a'));
    noteSound(path_, stamp(), now());
    EXPECT_FALSE(std::filesystem::exists(soundPagesNoteName(path_)));
    EXPECT_FALSE(isNotedSound(path_, stamp()));
    // Nor for one that the look began within a second of its last write.
    setModified(path_, {now().tv_sec - kAnHour, 0});
    noteSound(path_, stamp(), {stamp().modified.tv_sec + 1, 0});
    EXPECT_FALSE(isNotedSound(path_, stamp()));
    // Nor for a stamp taken of another file than the one that the name now leads to.
    const FileStamp looked = stamp();
    const std::string other = directory_.path("other.sdb");
    writeFile(other, std::string(8192, 'a'));
    std::filesystem::rename(other, path_);
    noteSound(path_, looked, now());
    EXPECT_FALSE(std::filesystem::exists(soundPagesNoteName(path_)));
}

TEST_F(SoundPagesNote, ThatIsDamagedOrAnothersOrGoneSaysNothingSound) {
    noteSound(path_, stamp(), now());
    ASSERT_TRUE(isNotedSound(path_, stamp()));
    const std::string note = readFile(soundPagesNoteName(path_));
    const struct {
        const char* name;
        std::string content;
    } notes[] = {
        {"empty", ""},
        {"cut short", note.substr(0, note.size() - 3) + "\n"},
        {"without its line end", note.substr(0, note.size() - 1)},
        {"followed by more", note + note},
        {"of another format", "sound-pages-0" + note.substr(note.find(' '))},
        {"long", std::string(4096, '1')},
    };
    for (const auto& damaged : notes) {
        SCOPED_TRACE(damaged.name);
        writeFile(soundPagesNoteName(path_), damaged.content);
        EXPECT_FALSE(isNotedSound(path_, stamp()));
    }
    // The note of one file says nothing of another beside it.
    const std::string other = directory_.path("other.sdb");
    writeFile(other, std::string(8192, 'a'));
    setModified(other, stamp().modified);
    writeFile(soundPagesNoteName(other), note);
    EXPECT_FALSE(isNotedSound(other, fileStampOf(other).value()));

    writeFile(soundPagesNoteName(path_), note);
    ASSERT_TRUE(isNotedSound(path_, stamp()));
    forgetSound(path_);
    EXPECT_FALSE(std::filesystem::exists(soundPagesNoteName(path_)));
    EXPECT_FALSE(isNotedSound(path_, stamp()));
}

} // namespace
} // namespace kestrix_test
