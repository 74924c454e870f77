#include "kestrix/logging/error_list.hpp"
#include "results/text/source_file.hpp"
#include "support/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kestrix_internal {
namespace {

using zentavo::zv_errs;

constexpr std::int64_t kMiB = 1 << 20;
/// What Linux maps around a faulting page of a file by default.
constexpr std::int64_t kFaultAround = 64 << 10;
/// Far enough apart that no two reads share what a fault maps around them.
constexpr std::int64_t kFarApart = 2 * kFaultAround;

/// What this process holds of the mapping that starts at `start`, from the kernel's own account.
std::int64_t residentBytesOf(std::string_view mapping) {
    std::ifstream maps("/proc/self/smaps");
    const auto start = reinterpret_cast<std::uintptr_t>(mapping.data());
    bool inMapping = false;
    for (std::string line; std::getline(maps, line);) {
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
            inMapping = from <= start && start < to;
        } else if (inMapping && line.starts_with("Rss:")) {
            std::istringstream value(line.substr(4));
            std::int64_t kilobytes = 0;
            value >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return -1;
}

struct MappedFile {
    /// Written a piece at a time: what the kernel keeps of a file in one block, as a large write
    /// makes it, it may map whole.
    explicit MappedFile(std::int64_t size) {
        File file = File::open(path, O_WRONLY | O_CREAT | O_TRUNC);
        const std::string piece(static_cast<std::size_t>(kFaultAround), 'x');
        for (std::int64_t written = 0; written < size; written += kFaultAround)
            EXPECT_TRUE(file.writeAll(piece));
    }

    kestrix_test::TemporaryDirectory directory;
    std::string path = directory.path("results.dat");
    zv_errs errors;
};

/// Reads one byte at each of `count` offsets `step` apart from `first`, noting each read first.
void touch(const SourceFile& source, std::int64_t first, std::int64_t step, int count) {
    const auto* mapped = reinterpret_cast<const volatile char*>(source.mapping().data());
    for (int i = 0; i < count; ++i) {
        const std::int64_t offset = first + i * step;
        source.noteRead({offset, offset + 1});
        static_cast<void>(mapped[offset]);
    }
}

TEST(SourceFile, ScatteredShortReadsKeepTheMappedPagesWithinTheBudget) {
    // Every short read far from the others maps a whole piece around its page, so reading one
    // byte in every 128 KB of 128 MB would hold 64 MB of the mapping if each counted as a page.
    const std::int64_t size = 128 * kMiB;
    MappedFile file(size);
    SourceFile source(File::openForReading(file.path), file.path, file.errors);
    ASSERT_TRUE(source.map());
    touch(source, 0, kFarApart, static_cast<int>(size / kFarApart));
    EXPECT_LE(residentBytesOf(source.mapping()), 20 * kMiB);
}

TEST(SourceFile, ReadingOnePlaceAgainAndAgainKeepsTheOtherPagesMapped) {
    MappedFile file(4 * kMiB);
    SourceFile source(File::openForReading(file.path), file.path, file.errors);
    ASSERT_TRUE(source.map());
    touch(source, kMiB, 0, 1);
    // Far more reads than the budget holds, had each counted.
    touch(source, 2 * kMiB, 0, 100'000);
    EXPECT_GT(residentBytesOf(source.mapping()), kFaultAround);
}

// Reads of the mapping ask whether the file has changed only once a clock tick, and a page past a
// new end ends the process when it is touched. A read from the file that comes up short has
// already seen the change.
TEST(SourceFile, AReadThatFindsTheFileCutShortKeepsTheMappingFromBeingRead) {
    MappedFile file(4 * kFaultAround);
    SourceFile source(File::openForReading(file.path), file.path, file.errors);
    ASSERT_TRUE(source.map());
    ASSERT_TRUE(source.isUnchanged(/*now=*/true));
    ASSERT_EQ(::truncate(file.path.c_str(), kFaultAround), 0);
    std::string buffer;
    EXPECT_TRUE(source.read({2 * kFaultAround, 2 * kFaultAround + 100}, buffer).empty());
    EXPECT_FALSE(source.isUnchanged());
    EXPECT_EQ(file.errors.getLastError(), zv_errs::ERR_READINGFILE);
}

} // namespace
} // namespace kestrix_internal
