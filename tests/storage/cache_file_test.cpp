/*
 * Exercises the cache's byte streams and the container file that stores them by identifier. A
 * stream is filled, handed to an open container, which gives a new one its identifier, and reaches
 * its final place on disk when the container is saved. Later tests damage single bytes of a known
 * container, or limit the disk space, and check the error code and that earlier streams survive.
 * The known container serves both as the expected result of saving and as the source of the
 * damaged files.
 */
#include "kestrix/storage/cache_file.hpp"

#include "kestrix/storage/tiny_cdb.hpp"
#include "support/files.hpp"
#include "support/full_disk.hpp"

#include <gtest/gtest.h>

namespace zentavo {
namespace {

using namespace kestrix_test;
using namespace std::literals;

// Adds the bytes raw, without the length that precedes a string passed to add.
zv_cache_stream streamOf(std::string_view bytes) {
    zv_cache_stream stream;
    stream.addBytes(bytes.data(), bytes.size());
    return stream;
}

TEST(CacheStream, WritesLittleEndianValuesAndReadsThemBack) {
    zv_cache_stream stream;
    stream.add(-2);
    stream.add(true);
    stream.add(1.0);
    stream.add(std::uint64_t{1} << 32);
    stream.add("ab");
    // The boolean takes four bytes like an integer, and the string is a four-byte length followed
    // by its characters: 4 + 4 + 8 + 8 + 4 + 2 = 30 bytes. No types are stored, so the reads below
    // must follow the order of the writes.
    EXPECT_EQ(std::string(stream.getBuffer(), stream.getBufferLength()),
              "\xfe\xff\xff\xff\1\0\0\0\0\0\0\0\0\0\xf0\x3f\0\0\0\0\1\0\0\0\2\0\0\0ab"s);
    EXPECT_EQ(stream.getInt32(), -2);
    EXPECT_TRUE(stream.getBool());
    EXPECT_EQ(stream.getDouble(), 1.0);
    EXPECT_EQ(stream.getInt64(), 4294967296);
    EXPECT_EQ(stream.getString(), "ab");
    // Reading exactly up to the end does not count as reading past it.
    EXPECT_FALSE(stream.isOverExhausted());
}

TEST(CacheStream, TakesEverySixtyFourBitIntegerType) {
    zv_cache_stream stream;
    // long and long long are distinct types even where both have 64 bits, so an overload set that
    // covers only one of them would make some of these calls ambiguous.
    stream.add(-5LL);
    stream.add(5ULL);
    stream.add(std::int64_t{-6});
    stream.add(std::uint64_t{6});
    stream.add(-7L);
    stream.add(7UL);
    // Stops here if a value was stored in fewer than eight bytes, since the reads after it would
    // then be out of step.
    ASSERT_EQ(stream.getBufferLength(), 6 * 8U);
    EXPECT_EQ(stream.getInt64(), -5);
    EXPECT_EQ(stream.getUnsigned64(), 5U);
    EXPECT_EQ(stream.getInt64(), -6);
    EXPECT_EQ(stream.getUnsigned64(), 6U);
    EXPECT_EQ(stream.getInt64(), -7);
    EXPECT_EQ(stream.getUnsigned64(), 7U);
}

TEST(CacheStream, FlagsAReadPastTheEnd) {
    // The length claims ten characters, but only three follow.
    zv_cache_stream stream = streamOf("\x0a\0\0\0abc"sv);
    EXPECT_EQ(stream.getString(), "");
    EXPECT_TRUE(stream.isOverExhausted());
    // The four length bytes are consumed, while the characters that fell short stay unread.
    EXPECT_EQ(stream.getBytesAvailable(), 3U);
    // Three bytes are too few for an integer, so the read gives 0 and uses up what is left.
    EXPECT_EQ(stream.getInt32(), 0);
    EXPECT_EQ(stream.getBytesAvailable(), 0U);
}

TEST(CacheStream, AnEmptyOneIsSavedAsAnEmptyValue) {
    const TemporaryDirectory folder;
    zv_tinycdb file(folder.path("cache").c_str(), "1.0", nullptr);
    file.prepareToCreate();
    EXPECT_TRUE(zv_cache_stream().save(file, "key"));
    file.finishCreate();
    // The lookup gives an optional, so this holds only if the key is present with an empty value;
    // a missing key would not compare equal.
    EXPECT_EQ(file.findValue("key"), "");
}

/// A container with the stream "abc" under identifier 0.
const std::string kContainer = "\0\0\0\0PLNCACHE\x17\0\0\0\0\0\0\0"
                               "abc"
                               "\2\0\0\0\1\0\0\0\0\0\0\0"
                               "\0\0\0\0\0\0\0\0\x14\0\0\0\0\0\0\0\3\0\0\0"s;

TEST(CacheFile, KeepsStreamsAcrossSavingAndReopening) {
    const TemporaryDirectory folder;
    const std::string path = folder.path("cache");
    zv_cache_file file;
    zv_cache_stream first = streamOf("abc"), second = streamOf("second");
    ASSERT_TRUE(file.open(path, 0) && file.writeStream(first) && file.save());
    EXPECT_EQ(readFile(path), kContainer);
    // After a new container is saved, its streams cannot be read until it is closed and opened
    // again.
    EXPECT_FALSE(file.readStream(first));
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_KTX_CACHE_MODIFYCLOSED);
    file.close();

    // The first stream still carries identifier 0 from its own writing, which is what selects the
    // one to delete. The second gets 1, because a deleted identifier is not handed out again here.
    ASSERT_TRUE(file.open(path, 0) && file.deleteStream(first) && file.writeStream(second));
    EXPECT_EQ(second.getId(), 1);
    // A stream written and not yet saved reads back.
    zv_cache_stream back;
    back.setId(1);
    ASSERT_TRUE(file.readStream(back));
    EXPECT_EQ(std::string(back.getBuffer(), back.getBufferLength()), "second");
    // The stream already has identifier 1, so writing it again replaces the stored bytes instead
    // of adding another stream.
    second.addBytes("!", 1);
    ASSERT_TRUE(file.writeStream(second) && file.save());
    file.close();

    ASSERT_TRUE(file.open(path, zv_cache_file::OPEN_FLAG_READ_ONLY));
    first.setId(1);
    // Reading replaces what the stream held: the old "abc" does not stay in front of the new
    // bytes.
    ASSERT_TRUE(file.readStream(first));
    EXPECT_EQ(std::string(first.getBuffer(), first.getBufferLength()), "second!");
    first.setId(0);
    EXPECT_FALSE(file.readStream(first));
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_KTX_CACHE_STREAMNOTFOUND);
    EXPECT_FALSE(file.save());
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_KTX_CACHE_MODIFYREADONLYMODE);
}

// In the intact container, bytes 12 to 19 hold the index's offset, 23, and the header ends at byte
// 20, so an offset or stream position of 19 would fall inside it. The index starts with its
// version at byte 23 and the stream count at byte 27. A 20-byte entry follows from byte 35, with
// the position at byte 43 and the length at byte 51. Appending those 20 bytes and raising the
// count to 2 therefore repeats the same stream.
TEST(CacheFile, NamesWhatIsWrongWithADamagedFile) {
    const auto with = [](std::size_t position, char byte, std::string bytes = kContainer) {
        bytes[position] = byte;
        return bytes;
    };
    const std::pair<std::string, int> cases[] = {
        {"\0\0"s, zv_errs::ERR_KTX_CACHE_READFAILED},
        {with(0, 1), zv_errs::ERR_KTX_CACHE_INVALIDFORMAT},
        {with(4, 'X'), zv_errs::ERR_KTX_CACHE_SIGNATUREINVALID},
        {with(12, 19), zv_errs::ERR_KTX_CACHE_DATAOFFSETINVALID},
        {with(23, 3), zv_errs::ERR_KTX_CACHE_INVALIDVERSION},
        {with(34, '\x7f'), zv_errs::ERR_KTX_CACHE_INVALIDSTREAMID},
        {with(43, 19), zv_errs::ERR_KTX_CACHE_INVALIDSTREAMPOSITION},
        {with(27, 2, kContainer + kContainer.substr(35)), zv_errs::ERR_KTX_CACHE_DUPLICATESTREAMID},
        {with(54, '\x7f'), zv_errs::ERR_KTX_CACHE_READFAILED},
    };
    const TemporaryDirectory folder;
    for (const auto& [bytes, error] : cases) {
        zv_cache_file file;
        zv_cache_stream stream;
        stream.setId(0);
        // Some damage may show on opening and some only on reading, so either step may fail. Each
        // case has a new container object, so no error is left over from the one before.
        EXPECT_FALSE(file.open(folder.write("cache", bytes), 0) && file.readStream(stream));
        EXPECT_EQ(file.getLastError(), error);
    }
}

TEST(CacheFile, ReportsAFullDiskWhenTheGatheredStreamsAreWritten) {
    const TemporaryDirectory folder;
    const std::string path = folder.path("cache");
    zv_cache_file file;
    ASSERT_TRUE(file.open(path, 0));
    zv_cache_stream kept = streamOf("abc"), cut = streamOf("0123456789");
    ASSERT_TRUE(file.writeStream(kept) && file.save());
    // The results start out opposite to what is expected and are checked once the disk limit is
    // lifted.
    bool wrote = false, saved = true;
    {
        // The header, "abc" and the index take 55 bytes; the new stream would begin at byte 23.
        const FullDisk disk(28);
        // Succeeds although the disk is short, because a small stream is only gathered in memory;
        // the failure appears on saving.
        wrote = file.writeStream(cut);
        saved = file.save();
    }
    EXPECT_TRUE(wrote);
    EXPECT_FALSE(saved);
    // Room for 28 bytes lets five of the ten bytes from byte 23 on be written, hence a truncated
    // write and not a failed one.
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_KTX_CACHE_WRITETRUNCATED);

    // The stream that did not fit is forgotten; saving again keeps the one before.
    ASSERT_TRUE(file.save());
    file.close();
    ASSERT_TRUE(file.open(path, zv_cache_file::OPEN_FLAG_READ_ONLY));
    zv_cache_stream read;
    read.setId(kept.getId());
    ASSERT_TRUE(file.readStream(read));
    EXPECT_EQ(std::string(read.getBuffer(), read.getBufferLength()), "abc");
    // The stream object keeps its identifier, but the container no longer knows it.
    read.setId(cut.getId());
    EXPECT_FALSE(file.readStream(read));
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_KTX_CACHE_STREAMNOTFOUND);
}

TEST(CacheFile, AStreamWrittenAgainKeepsItsOldBytesWhenTheNewOnesDoNotReachTheFile) {
    const TemporaryDirectory folder;
    const std::string path = folder.path("cache");
    zv_cache_file file;
    zv_cache_stream kept = streamOf("abc");
    ASSERT_TRUE(file.open(path, 0) && file.writeStream(kept) && file.save());
    file.close();
    ASSERT_TRUE(file.open(path, 0));
    zv_cache_stream again = streamOf("abcdef"), large = streamOf(std::string(1 << 20, 'x'));
    // Sharing the identifier makes this a replacement of the stored "abc".
    again.setId(kept.getId());
    bool wroteAgain = false, wroteLarge = true, saved = true;
    {
        // The new bytes would begin at byte 23, where the index lies.
        const FullDisk disk(23);
        wroteAgain = file.writeStream(again);
        saved = file.save();
        // A megabyte is written at once, and a new stream that fails gets no identifier.
        wroteLarge = file.writeStream(large);
    }
    EXPECT_TRUE(wroteAgain);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(wroteLarge);
    // With room for 23 bytes, not one byte of the new data fits, unlike the partial write in the
    // test before.
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_KTX_CACHE_WRITEFAILED);
    EXPECT_EQ(large.getId(), -1);

    zv_cache_stream read;
    read.setId(kept.getId());
    // The identifier must lead back to the old bytes at 20 to 22, which the failed write never
    // touched.
    ASSERT_TRUE(file.readStream(read));
    EXPECT_EQ(std::string(read.getBuffer(), read.getBufferLength()), "abc");
    ASSERT_TRUE(file.save());
    file.close();
    // Saving again puts the index back at byte 23, so the file matches the original container byte
    // for byte.
    EXPECT_EQ(readFile(path), kContainer);
}

} // namespace
} // namespace zentavo
