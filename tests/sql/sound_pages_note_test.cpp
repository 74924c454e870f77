#include "sql/sound_pages_note.hpp"
#include "support/files.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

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

/// The start of a look at the pages taken well after anything that the test did to the files.
timespec aLookLater() {
    constexpr std::time_t kLater = 10;
    return {now().tv_sec + kLater, 0};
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
    /// Writes the file out, as the connection that reads a database does before its note.
    const SyncFile syncFile_ = [this] {
        const int file = ::open(path_.c_str(), O_RDONLY);
        const bool synced = file >= 0 && ::fsync(file) == 0;
        if (file >= 0)
            ::close(file);
        return synced;
    };
};

TEST_F(SoundPagesNote, SaysSoundOnlyTheFileAsItWasNoted) {
    EXPECT_FALSE(isNotedSound(path_, stamp()));
    noteSound(path_, stamp(), aLookLater(), syncFile_);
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
        noteSound(path_, stamp(), aLookLater(), syncFile_);
        ASSERT_TRUE(isNotedSound(path_, stamp()));
        change.change();
        EXPECT_FALSE(isNotedSound(path_, stamp()));
    }
}

TEST_F(SoundPagesNote, IsNotMadeForAFileWrittenJustBeforeTheLook) {
    // A write in the same tick of the file system's clock would leave this stamp as it is.
    writeFile(path_, std::string(8192, 'a'));
    noteSound(path_, stamp(), now(), syncFile_);
    EXPECT_FALSE(std::filesystem::exists(soundPagesNoteName(path_)));
    EXPECT_FALSE(isNotedSound(path_, stamp()));
    // Nor for one that the look began within a second of its last write.
    setModified(path_, {now().tv_sec - kAnHour, 0});
    noteSound(path_, stamp(), {stamp().changed.tv_sec + 1, 0}, syncFile_);
    EXPECT_FALSE(isNotedSound(path_, stamp()));
    // Nor for one whose modification time has just been set back: its change time is of this
    // tick, and a write followed by another such setting in the same tick would leave the whole
    // stamp as it is.
    noteSound(path_, stamp(), now(), syncFile_);
    EXPECT_FALSE(std::filesystem::exists(soundPagesNoteName(path_)));
    // Nor for a stamp taken of another file than the one that the name now leads to.
    const FileStamp looked = stamp();
    const std::string other = directory_.path("other.sdb");
    writeFile(other, std::string(8192, 'a'));
    std::filesystem::rename(other, path_);
    noteSound(path_, looked, aLookLater(), syncFile_);
    EXPECT_FALSE(std::filesystem::exists(soundPagesNoteName(path_)));
}

// The note's name leads nowhere else: what stands there is never read through or written
// through, whatever it leads to, and gives way to the note.
TEST_F(SoundPagesNote, IsReadAndWrittenOnlyUnderItsOwnName) {
    noteSound(path_, stamp(), aLookLater(), syncFile_);
    const std::string note = readFile(soundPagesNoteName(path_));
    ASSERT_TRUE(isNotedSound(path_, stamp()));
    const std::string elsewhere = directory_.path("elsewhere");
    const struct {
        const char* name;
        std::function<void(const std::string&)> put;
        std::string left;
    } kinds[] = {
        {"a link to another file",
         [&](const std::string& at) {
             writeFile(elsewhere, "another's");
             std::filesystem::create_symlink(elsewhere, at);
         },
         "another's"},
        {"a link to the note's text",
         [&](const std::string& at) {
             writeFile(elsewhere, note);
             std::filesystem::create_symlink(elsewhere, at);
         },
         note},
        {"a link that leads nowhere yet",
         [&](const std::string& at) {
             std::filesystem::remove(elsewhere);
             std::filesystem::create_symlink(elsewhere, at);
         },
         ""},
        {"a pipe", [&](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, ""},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string at = soundPagesNoteName(path_);
        std::filesystem::remove(at);
        kind.put(at);
        EXPECT_FALSE(isNotedSound(path_, stamp()));
        noteSound(path_, stamp(), aLookLater(), syncFile_);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(at)));
        EXPECT_EQ(readFile(at), note);
        EXPECT_TRUE(isNotedSound(path_, stamp()));
        if (kind.left.empty())
            EXPECT_FALSE(std::filesystem::exists(elsewhere));
        else
            EXPECT_EQ(readFile(elsewhere), kind.left);
    }
}

TEST_F(SoundPagesNote, ThatIsDamagedOrAnothersOrGoneSaysNothingSound) {
    noteSound(path_, stamp(), aLookLater(), syncFile_);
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

TEST_F(SoundPagesNote, HoldsForTheStartOfTheSystemInWhichItWasMadeOrAfterASync) {
    noteSound(path_, stamp(), aLookLater(), syncFile_);
    ASSERT_TRUE(isNotedSound(path_, stamp()));
    const std::string note = readFile(soundPagesNoteName(path_));
    // The word after the format says in which start of the system the note was made.
    const std::size_t madeIn = note.find(' ') + 1;
    const std::size_t numbers = note.find(' ', madeIn);
    ASSERT_NE(numbers, std::string::npos);
    const std::string word = note.substr(madeIn, numbers - madeIn);
    const auto withWord = [&](const std::string& other) {
        return note.substr(0, madeIn) + other + note.substr(numbers);
    };
    if (word != "synced") {
        const std::string start = readFile("/proc/sys/kernel/random/boot_id");
        EXPECT_EQ(word + "\n", start);
        // Made in another start, the note speaks for pages that a crash may have lost.
        writeFile(soundPagesNoteName(path_), withWord("00000000-0000-4000-8000-000000000000"));
        EXPECT_FALSE(isNotedSound(path_, stamp()));
    }
    writeFile(soundPagesNoteName(path_), withWord("synced"));
    EXPECT_TRUE(isNotedSound(path_, stamp()));
    writeFile(soundPagesNoteName(path_), withWord(""));
    EXPECT_FALSE(isNotedSound(path_, stamp()));
}

// The note of agreeing counts speaks for the one subject that it names, of the file as it was
// noted, and the two kinds of note never speak for each other.
TEST_F(SoundPagesNote, OfAgreeingCountsSpeaksForItsSubjectAlone) {
    EXPECT_FALSE(isNotedAgreeing(path_, stamp(), 0));
    noteAgreeing(path_, stamp(), aLookLater(), 3, syncFile_);
    EXPECT_TRUE(std::filesystem::exists(agreeingCountsNoteName(path_)));
    EXPECT_NE(agreeingCountsNoteName(path_), soundPagesNoteName(path_));
    EXPECT_TRUE(isNotedAgreeing(path_, stamp(), 3));
    for (const std::int64_t other : {0, 2, 30, -3})
        EXPECT_FALSE(isNotedAgreeing(path_, stamp(), other)) << other;
    EXPECT_FALSE(isNotedSound(path_, stamp()));
    // Noting another subject replaces it.
    noteAgreeing(path_, stamp(), aLookLater(), 4, syncFile_);
    EXPECT_TRUE(isNotedAgreeing(path_, stamp(), 4));
    EXPECT_FALSE(isNotedAgreeing(path_, stamp(), 3));

    // A note of sound pages under the other's name, or the other way round, says nothing.
    noteSound(path_, stamp(), aLookLater(), syncFile_);
    const std::string sound = readFile(soundPagesNoteName(path_));
    const std::string counts = readFile(agreeingCountsNoteName(path_));
    writeFile(agreeingCountsNoteName(path_), sound);
    EXPECT_FALSE(isNotedAgreeing(path_, stamp(), 4));
    writeFile(soundPagesNoteName(path_), counts);
    EXPECT_FALSE(isNotedSound(path_, stamp()));

    // Made on the terms of the note of sound pages: not for a file written just before the look,
    // and not once the file has changed.
    forgetAgreeing(path_);
    EXPECT_FALSE(std::filesystem::exists(agreeingCountsNoteName(path_)));
    writeFile(path_, std::string(8192, 'a'));
    noteAgreeing(path_, stamp(), now(), 4, syncFile_);
    EXPECT_FALSE(std::filesystem::exists(agreeingCountsNoteName(path_)));
    setModified(path_, {now().tv_sec - kAnHour, 0});
    noteAgreeing(path_, stamp(), aLookLater(), 4, syncFile_);
    ASSERT_TRUE(isNotedAgreeing(path_, stamp(), 4));
    writeFile(path_, "b" + std::string(8191, 'a'));
    EXPECT_FALSE(isNotedAgreeing(path_, stamp(), 4));
}

// Readers built before the note of agreeing counts compare the note of sound pages as text: it
// stays the format word, the start of the system and the seven numbers of the stamp.
TEST_F(SoundPagesNote, OfSoundPagesKeepsItsText) {
    noteSound(path_, stamp(), aLookLater(), syncFile_);
    const FileStamp noted = stamp();
    const std::string note = readFile(soundPagesNoteName(path_));
    const std::string numbers =
        " " + std::to_string(noted.device) + " " + std::to_string(noted.inode) + " " +
        std::to_string(noted.size) + " " + std::to_string(noted.modified.tv_sec) + " " +
        std::to_string(noted.modified.tv_nsec) + " " + std::to_string(noted.changed.tv_sec) + " " +
        std::to_string(noted.changed.tv_nsec) + "\n";
    ASSERT_TRUE(note.starts_with("sound-pages-1 ")) << note;
    EXPECT_TRUE(note.ends_with(numbers)) << note;
    const std::string start = note.substr(14, note.size() - 14 - numbers.size());
    EXPECT_EQ(start.find(' '), std::string::npos) << note;
}

} // namespace
} // namespace kestrix_test
