#include "kestrix/storage/tiny_cdb.hpp"

#include "platform/file.hpp"
#include "platform/little_endian.hpp"
#include "storage/cdb_reader.hpp"
#include "storage/cdb_writer.hpp"
#include "support/files.hpp"
#include "support/full_disk.hpp"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace zentavo {
namespace {

using namespace kestrix_internal;
using namespace kestrix_test;
using namespace std::literals;
using Records = std::vector<std::pair<std::string, std::string>>;

class ConstantDatabase : public testing::Test {
protected:
    /// A file with exactly these records, and no others.
    void writeBare(const Records& records) const {
        unlink(path.c_str());
        File file = File::open(path, O_RDWR | O_CREAT);
        CdbWriter writer(file);
        for (const auto& [key, value] : records)
            ASSERT_EQ(writer.add(key, value), 0);
        ASSERT_EQ(writer.finish(), 0);
    }

    zv_tinycdb index() const { return {path.c_str(), "1.0", nullptr}; }

    TemporaryDirectory folder;
    std::string path = folder.path("index.cdb");
};

TEST_F(ConstantDatabase, HasTheDocumentedBytes) {
    writeBare({{"a", "b"}});
    std::string expected;
    for (int table = 0; table < 256; ++table) {
        appendLittleEndian<std::uint64_t>(expected, table <= 196 ? 3082 : 3106);
        appendLittleEndian<std::uint32_t>(expected, table == 196 ? 2 : 0);
    }
    expected += "\1\0\0\0\1\0\0\0ab"s + std::string(12, '\0');
    for (const std::uint32_t word : {0x2b5c4, 3072, 0, 8, 4, 12, 3072, 4, 4, 4})
        appendLittleEndian(expected, word);
    EXPECT_EQ(readFile(path), expected + "\nCDBFILE2.00");
}

TEST_F(ConstantDatabase, ReadsTheClassicLayout) {
    std::string bytes;
    for (int table = 0; table < 256; ++table) {
        appendLittleEndian<std::uint32_t>(bytes, table <= 196 ? 2058 : 2074);
        appendLittleEndian<std::uint32_t>(bytes, table == 196 ? 2 : 0);
    }
    writeFile(path, bytes + "\1\0\0\0\1\0\0\0ab\0\0\0\0\0\0\0\0\xc4\xb5\2\0\0\x08\0\0"s);
    zv_tinycdb classic(path.c_str(), nullptr, nullptr);
    ASSERT_TRUE(classic.openIndexFile(false));
    EXPECT_EQ(classic.getValueFromKey("a"), "b");
}

TEST_F(ConstantDatabase, AgreesWithAMapOnManyRepeatedKeys) {
    // Asked after every record, and never until the end.
    for (const bool asksEachTime : {true, false}) {
        auto file = index();
        ASSERT_TRUE(file.prepareToCreate());
        std::map<std::string, std::vector<std::string>> model;
        for (int i = 0; i < 30'000; ++i) {
            const std::string key = "q\0"s + std::to_string(i % 7 == 0 ? 0 : i * 31 % 20'011);
            if (asksEachTime) {
                ASSERT_EQ(file.makeExists(key), model.contains(key) ? 1 : 0) << i;
            }
            ASSERT_TRUE(file.saveValueForKey(key, model[key].emplace_back(std::to_string(i))));
        }
        ASSERT_EQ(file.makeExists("q\0"s + "0"), 1);
        ASSERT_EQ(file.makeExists("q\0"s + "20011"), 0);
        ASSERT_TRUE(file.finishCreate());
        for (const auto& [key, values] : model) {
            ASSERT_EQ(file.getAllValuesFromKey(key), values);
            ASSERT_EQ(file.getValueFromKey(key, static_cast<int>(values.size()) - 1),
                      values.back());
            ASSERT_EQ(file.getValueFromKey(key, static_cast<int>(values.size())), "");
            ASSERT_EQ(file.getValueFromKey(key, -1), "");
        }
    }
}

TEST_F(ConstantDatabase, PutsEachRecordInTheFirstFreeSlotFromItsOwnHoweverManyShareIt) {
    // Thousands of records of one key, whose slots fill one stretch of their table, among others.
    // That table takes more than a quarter of a megabyte, more than the writer buffers.
    Records records;
    for (int i = 0; i < 36'000; ++i)
        records.emplace_back(i % 3 == 0 ? "same" : "k" + std::to_string(i), std::to_string(i));
    writeBare(records);

    // Each table as the classic layout fills it: in the order added, from the first slot on.
    struct Record {
        std::uint32_t hash;
        std::uint64_t position;
    };
    std::vector<std::vector<Record>> byTable(256);
    std::uint64_t position = 3072;
    for (const auto& [key, value] : records) {
        std::uint32_t hash = 5381;
        for (const char c : key)
            hash = (hash * 33) ^ static_cast<unsigned char>(c);
        byTable[hash % 256].push_back({hash, position});
        position += 8 + key.size() + value.size();
    }
    std::string expected;
    for (const auto& table : byTable) {
        std::vector<Record> slots(2 * table.size(), Record{0, 0});
        for (const Record& record : table) {
            std::size_t slot = record.hash / 256 % slots.size();
            while (slots[slot].position != 0)
                slot = (slot + 1) % slots.size();
            slots[slot] = record;
        }
        for (const Record& slot : slots) {
            appendLittleEndian(expected, slot.hash);
            appendLittleEndian(expected, slot.position);
        }
    }
    EXPECT_EQ(readFile(path).substr(position, expected.size()), expected);
}

TEST_F(ConstantDatabase, ReportsAFullDiskWhileItsTablesAreWritten) {
    // Tables larger than the writer buffers, and the disk full at points between their start and
    // their end: the build fails, and leaves no file that opens.
    constexpr int kRecords = 36'000;
    std::uint64_t endOfRecords = 3072;
    for (int i = 0; i < kRecords; ++i)
        endOfRecords +=
            8 + (i % 3 == 0 ? 4 : 1 + std::to_string(i).size()) + std::to_string(i).size();
    for (const std::uint64_t room :
         {endOfRecords, endOfRecords + 200'000, endOfRecords + 600'000}) {
        unlink(path.c_str());
        File file = File::open(path, O_RDWR | O_CREAT);
        CdbWriter writer(file);
        for (int i = 0; i < kRecords; ++i)
            ASSERT_EQ(writer.add(i % 3 == 0 ? "same" : "k" + std::to_string(i), std::to_string(i)),
                      0);
        {
            const FullDisk disk(room);
            EXPECT_EQ(writer.finish(), -1) << room;
        }
        EXPECT_FALSE(index().openIndexFile(false)) << room;
    }
}

TEST_F(ConstantDatabase, FindsRecordsWhateverTheGapsBetweenThem) {
    // Gaps around the sizes at which a record's distance from the one before takes another byte.
    const std::size_t sizes[] = {0, 1, 119, 120, 16'375, 16'376, 2'097'143, 2'097'144, 3'000'000};
    Records records;
    for (int round = 0; round < 3; ++round) {
        for (const std::size_t size : sizes)
            records.emplace_back("k" + std::to_string(records.size()),
                                 std::string(size, static_cast<char>('a' + round)));
    }
    writeBare(records);
    zv_tinycdb file(path.c_str(), nullptr, nullptr);
    ASSERT_TRUE(file.openIndexFile(false));
    for (const auto& [key, value] : records)
        ASSERT_EQ(file.getValueFromKey(key), value) << key;
}

TEST_F(ConstantDatabase, WritesTheSameBytesWhenItsSlotsWaitInASpillFile) {
    // Enough records for every table to fill several of its largest blocks of slots; a question
    // about a key late on keeps one table's blocks in memory from then on, after some have
    // gone to the spill file.
    constexpr int kRecords = 1'200'000;
    const auto write = [&](const std::string& name, File spill, int askAt) {
        File file = File::open(folder.path(name), O_RDWR | O_CREAT);
        CdbWriter writer(file, std::move(spill));
        for (int i = 0; i < kRecords; ++i) {
            if (i == askAt) {
                EXPECT_EQ(writer.exists("k" + std::to_string(i / 2)), 1);
                EXPECT_EQ(writer.exists("absent"), 0);
            }
            if (writer.add("k" + std::to_string(i), std::to_string(i % 977)) != 0) {
                ADD_FAILURE() << "record " << i << " was not added";
                return -1;
            }
        }
        return writer.finish();
    };
    const auto spillFile = [&] { return File::open(folder.path(""), O_TMPFILE | O_RDWR, 0600); };
    ASSERT_TRUE(spillFile()) << "the test's folder cannot hold unnamed files";
    ASSERT_EQ(write("memory.cdb", File(), -1), 0);
    const std::string expected = readFile(folder.path("memory.cdb"));
    std::filesystem::remove(folder.path("memory.cdb"));
    // A spill file that takes no writes, as on a full disk, leaves the slots in memory.
    writeFile(folder.path("readOnly"), "");
    const struct {
        const char* name;
        std::function<File()> spill;
        int askAt;
    } builds[] = {
        {"spilled.cdb", spillFile, -1},
        {"asked.cdb", spillFile, kRecords * 5 / 6},
        {"askedEarly.cdb", spillFile, 2'000},
        {"unwritable.cdb", [&] { return File::open(folder.path("readOnly"), O_RDONLY); }, -1},
    };
    // Each table is compared and removed before the next is written: together they would take
    // some hundreds of MB.
    for (const auto& [name, spill, askAt] : builds) {
        ASSERT_EQ(write(name, spill(), askAt), 0) << name;
        EXPECT_TRUE(readFile(folder.path(name)) == expected) << name;
        std::filesystem::remove(folder.path(name));
    }

    // Slots that cannot be read back make the build fail rather than give a wrong table.
    EXPECT_EQ(write("unreadable.cdb", File::open(folder.path(""), O_TMPFILE | O_WRONLY, 0600), -1),
              -1);
}

TEST_F(ConstantDatabase, KeepsItsSpillFileInTheFolderThatHoldsIt) {
    // On this system a backslash is part of a name: "sub\\index.cdb" lies in the test's folder,
    // beside a folder that is named "sub\\" and must not be used.
    const std::string unrelated = folder.path("sub\\");
    ASSERT_EQ(mkdir(unrelated.c_str(), 0700), 0);
    zv_tinycdb file(folder.path("sub\\index.cdb").c_str(), "1.0", nullptr);
    ASSERT_TRUE(file.prepareToCreate());

    // The writer's unnamed file shows among the process's open files as its folder and a number.
    std::vector<std::string> unnamed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.ends_with(" (deleted)") && target.find("/#") != std::string::npos)
            unnamed.push_back(target.substr(0, target.rfind("/#") + 1));
    }
    EXPECT_THAT(unnamed, testing::ElementsAre(folder.path("")));
    ASSERT_TRUE(file.saveValueForKey("key", "value"));
    EXPECT_TRUE(file.finishCreate());
    EXPECT_EQ(file.getValueFromKey("key"), "value");
}

TEST_F(ConstantDatabase, WalksTheKeysOfAPrefixInTheOrderOfTheFile) {
    // Keys that only begin like the prefix, one too long for a block, and values that span blocks.
    const std::string longKey = "Acc_" + std::string(70'000, '9');
    const Records records = {{"NumHits", "3"},
                             {"Acc_1", "a"},
                             {"Ac", "b"},
                             {"qp_1", std::string(100'000, 'c')},
                             {"Acc_2", ""},
                             {longKey, "d"},
                             {"Acc_", "e"},
                             {"xAcc_3", "f"},
                             {"Acc_3", std::string(70'000, 'g')},
                             {"Acc_4", "h"}};
    writeBare(records);
    zv_tinycdb file(path.c_str(), nullptr, nullptr);
    ASSERT_TRUE(file.openIndexFile(false));
    const CdbReader& reader = *readerOf(file);
    const auto recordOf = [&](const std::string& key) {
        return reader.recordOf(key, file.findValue(key).value());
    };
    std::vector<std::string> keys;
    const auto walk = [&](std::uint64_t first, std::uint64_t last) {
        keys.clear();
        return reader.walkRecords(first, last, "Acc_",
                                  [&](std::string_view key) { keys.emplace_back(key); });
    };

    ASSERT_TRUE(walk(recordOf("Acc_1"), recordOf("Acc_3")));
    EXPECT_THAT(keys, testing::ElementsAre("Acc_1", "Acc_2", "Acc_", "Acc_3"));
    ASSERT_TRUE(walk(recordOf("Acc_4"), recordOf("Acc_4")));
    EXPECT_THAT(keys, testing::ElementsAre("Acc_4"));
    // A walk must end where a record begins, and the records end before the tables.
    EXPECT_FALSE(walk(recordOf("Acc_1"), recordOf("Acc_3") + 1));
    EXPECT_FALSE(walk(recordOf("Acc_3"), recordOf("Acc_1")));
    EXPECT_FALSE(walk(recordOf("Acc_1") + 1, recordOf("Acc_3")));
    EXPECT_FALSE(walk(recordOf("Acc_1"), fileStatus(path)->size));

    // The file shrinks under the reader: the walk fails rather than reading past its end.
    const std::uint64_t first = recordOf("Acc_1");
    const std::uint64_t last = recordOf("Acc_4");
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(recordOf("Acc_3"))), 0);
    EXPECT_FALSE(walk(first, last));
}

TEST_F(ConstantDatabase, ReadsTheWholeRecordsOfAStretch) {
    writeBare({{"a", "1"}, {"bb", "22"}, {"c", std::string(100, '3')}, {"d", "4"}});
    zv_tinycdb file(path.c_str(), nullptr, nullptr);
    ASSERT_TRUE(file.openIndexFile(false));
    const CdbReader& reader = *readerOf(file);
    const std::uint64_t first = reader.recordOf("a", file.findValue("a").value());
    const struct {
        std::size_t span;
        Records expected;
    } cases[] = {
        {9, {}},
        {10, {{"a", "1"}}},
        {22, {{"a", "1"}, {"bb", "22"}}},
        {500, {{"a", "1"}, {"bb", "22"}, {"c", std::string(100, '3')}, {"d", "4"}}},
    };
    for (const auto& c : cases) {
        std::string block;
        Records records;
        ASSERT_TRUE(reader.readRecords(
            first, c.span, block, [&](auto key, auto value) { records.emplace_back(key, value); }));
        EXPECT_EQ(records, c.expected) << c.span;
    }
    std::string block;
    EXPECT_FALSE(reader.readRecords(fileStatus(path)->size, 100, block, [](auto, auto) {}));
}

TEST_F(ConstantDatabase, AFileThatShrinksUnderItsReaderReadsAsDamaged) {
    // Large enough that its lookups read the file rather than the mapping.
    Records records;
    for (int i = 0; i < 300; ++i)
        records.emplace_back("k" + std::to_string(i), std::string(1000, 'v'));
    writeBare(records);
    const std::int64_t size = fileStatus(path)->size;
    // Cut early and halfway among the records; the tables are lost.
    for (const std::int64_t end : {std::int64_t{4000}, size / 2}) {
        writeBare(records);
        zv_tinycdb file(path.c_str(), nullptr, nullptr);
        ASSERT_TRUE(file.openIndexFile(false));
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(end)), 0);
        int found = 0;
        for (int i = 0; i < 20; ++i)
            found += file.getValueFromKey(records[i].first) == records[i].second ? 1 : 0;
        EXPECT_LT(found, 20) << end;
    }
}

TEST_F(ConstantDatabase, AFileCutShortAfterManyLookupsReadsAsDamagedAndNeverFaults) {
    // A few pages, so that the lookups before the cut far outnumber them.
    Records records;
    for (int i = 0; i < 40; ++i)
        records.emplace_back("k" + std::to_string(i),
                             std::string(300, static_cast<char>('a' + i % 26)));
    records.emplace_back("n", "\x07");
    const std::int64_t cuts[] = {0, 1, 3000, 9000};
    for (const std::int64_t end : cuts) {
        writeBare(records);
        const std::int64_t size = fileStatus(path)->size;
        ASSERT_GT(size, 2 * 4096);
        zv_tinycdb file(path.c_str(), nullptr, nullptr);
        ASSERT_TRUE(file.openIndexFile(false));
        for (int round = 0; round < 10; ++round) {
            for (const auto& [key, value] : records)
                ASSERT_EQ(file.getValueFromKey(key), value);
        }
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(end)), 0);
        // The tables stood at the end, so that nothing is found any more: the lookups come up
        // empty rather than fault on the pages that have gone.
        for (const auto& [key, value] : records)
            EXPECT_EQ(file.getValueFromKey(key), "") << end << key;
        EXPECT_EQ(file.getIntFromKey("n"), 0) << end;
        EXPECT_THAT(file.getAllValuesFromKey("k1"), testing::IsEmpty()) << end;
    }
}

// A lookup finds the first record of a key, and a read of the records around a later one would
// take that one: a reader asks first whether any key has two.
TEST_F(ConstantDatabase, TellsWhetherItsTablesListAKeyTwice) {
    static_assert(cdbHash("bC") == cdbHash("cb"));
    // Enough keys that every table holds many, with the slots of one hash far apart.
    Records many;
    for (int key = 0; key < 3000; ++key)
        many.emplace_back("q" + std::to_string(key) + "_p1", "1");
    Records manyOneTwice = many;
    manyOneTwice.push_back(many[1234]);
    const struct {
        Records records;
        std::optional<bool> listsAKeyTwice;
    } cases[] = {
        {{}, false},
        {{{"a", "1"}, {"b", "2"}}, false},
        {{{"bC", "1"}, {"cb", "1"}, {"b", "2"}}, false},
        {{{"a", "1"}, {"b", "2"}, {"a", "1"}}, true},
        {{{"bC", "1"}, {"cb", "2"}, {"bC", "3"}}, true},
        {{{"", ""}, {"", "2"}}, true},
        {many, false},
        {manyOneTwice, true},
    };
    for (const auto& c : cases) {
        writeBare(c.records);
        CdbReader reader;
        ASSERT_EQ(reader.init(File::openForReading(path)), CdbReader::kReady);
        EXPECT_EQ(reader.listsAKeyTwice(), c.listsAKeyTwice)
            << (c.records.size() < 10 ? testing::PrintToString(c.records)
                                      : std::to_string(c.records.size()) + " records");
    }

    // Slots of one hash that point past the records, and a table that runs past the end. The two
    // records fill one table of four slots, which ends where the trailer begins.
    constexpr std::size_t kSlot = 12;
    constexpr std::size_t kTrailer = 40;
    const std::uint32_t table = cdbTableOf(cdbHash("bC"));
    const std::function<void(std::string&)> damages[] = {
        [](std::string& bytes) {
            for (std::size_t slot = bytes.size() - kTrailer - 4 * kSlot;
                 slot < bytes.size() - kTrailer; slot += kSlot)
                bytes[slot + 4 + 4] = '\x7f';
        },
        [&](std::string& bytes) { bytes[table * kSlot + 8 + 3] = '\x7f'; },
    };
    for (const auto& damage : damages) {
        writeBare({{"bC", "1"}, {"cb", "2"}});
        std::string bytes = readFile(path);
        damage(bytes);
        unlink(path.c_str());
        writeFile(path, bytes);
        CdbReader reader;
        ASSERT_EQ(reader.init(File::openForReading(path)), CdbReader::kReady);
        EXPECT_EQ(reader.listsAKeyTwice(), std::nullopt);
    }
}

// The record of one of two keys with the same hash claims more bytes than the records hold.
TEST_F(ConstantDatabase, NotesDamageThatALookupMeetsAndStillFindsTheOtherKeysOfItsHash) {
    static_assert(cdbHash("bC") == cdbHash("cb"));
    writeBare({{"bC", "1"}, {"cb", "2"}});
    {
        CdbReader reader;
        ASSERT_EQ(reader.init(File::openForReading(path)), CdbReader::kReady);
        EXPECT_EQ(reader.findCopy("bC"), "1");
        EXPECT_EQ(reader.findCopy("cb"), "2");
        EXPECT_FALSE(reader.hasMetDamage());
    }
    std::string bytes = readFile(path);
    constexpr std::size_t kFirstValueLength = 3072 + 4;
    bytes.replace(kFirstValueLength, 4, "\xff\xff\xff\x7f");
    unlink(path.c_str());
    writeFile(path, bytes);
    CdbReader reader;
    ASSERT_EQ(reader.init(File::openForReading(path)), CdbReader::kReady);
    // The slots of both keys start at that of the record stored first.
    EXPECT_EQ(reader.findCopy("cb"), "2");
    EXPECT_TRUE(reader.hasMetDamage());
    EXPECT_EQ(reader.findCopy("bC"), std::nullopt);
}

TEST_F(ConstantDatabase, StoresNumbersInTheFewestBytes) {
    auto file = index();
    file.prepareToCreate();
    file.saveIntForKey("zero", 0);
    file.saveIntForKey("negative", -1);
    file.saveFileOffsetForKey("offset", 0x01'0000'1234);
    file.finishCreate();
    EXPECT_EQ(file.getValueFromKey("zero"), "\0"s);
    EXPECT_EQ(file.getValueFromKey("offset"), "\x34\x12\0\0\1"s);
    EXPECT_EQ(file.getIntFromKey("negative"), -1);
    EXPECT_EQ(file.getFileOffsetFromKey("offset"), 0x01'0000'1234);
    bool found = true;
    EXPECT_EQ(file.getIntFromKey("absent", found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(file.getIntFromKey("offset"), 0x1234);
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_INVALID_CDB_FILE);
}

TEST_F(ConstantDatabase, StoresEmptyKeysAndValuesThatPointNowhere) {
    // A default view has no bytes behind it at all, which a copy of its bytes must allow for.
    auto file = index();
    ASSERT_TRUE(file.prepareToCreate());
    ASSERT_TRUE(file.saveValueForKey("nothing", std::string_view()));
    ASSERT_TRUE(file.saveValueForKey(std::string_view(), "no key"));
    ASSERT_TRUE(file.finishCreate());
    EXPECT_EQ(file.findValue("nothing"), ""sv);
    EXPECT_EQ(file.getValueFromKey(""), "no key");
}

TEST_F(ConstantDatabase, OpensOnlyWhenCompleteAndCurrent) {
    const std::string source = folder.write("source", "12345");
    const utimbuf times{1420453230, 1420453230};
    utime(source.c_str(), &times);
    const std::pair version{"=0.2", "1.0"}, size{"=0.4", "5"};
    const std::pair date{"=0.5", "Mon Jan 05 10:20:30 2015"};
    const std::pair hourOff{"=0.5", "Mon Jan  5 11:20:30 2015"};
    const struct {
        Records records;
        int ifRecreating, otherwise;
    } cases[] = {
        {{version, size, date}, 0, 0},
        {{version, size, hourOff}, 0, 0},
        {{version, size, hourOff, {"=0.6", "1"}}, 0x35, 0x36},
        {{version, {"=0.4", "6"}, date}, 0x35, 0x36},
        {{{"=0.2", "0.9"}, size, date}, 0x2d, 0x2e},
        {{size, date}, 0x2f, 0x30},
        {{{"=0.3", "2Gb"}}, 0x2c, 0x2a},
        {{{"=0.3", "256TB"}}, 0x2a, 0x2a},
    };
    for (const auto& c : cases) {
        writeBare(c.records);
        for (const bool recreating : {true, false}) {
            zv_tinycdb file(path.c_str(), "1.0", source.c_str());
            const int expected = recreating ? c.ifRecreating : c.otherwise;
            EXPECT_EQ(file.openIndexFile(recreating), expected == 0);
            EXPECT_EQ(file.getLastError(), expected);
            EXPECT_EQ(file.isPossibleToCreate(), expected != zv_errs::ERR_CDB_TOO_LARGE);
        }
    }
}

TEST_F(ConstantDatabase, IsLeftAloneWhileSomeoneBuildsIt) {
    auto builder = index(), reader = index(), rival = index();
    ASSERT_TRUE(builder.prepareToCreate());
    builder.saveValueForKey("key", "value");
    EXPECT_FALSE(reader.openIndexFile(true));
    EXPECT_EQ(reader.getLastError(), zv_errs::ERR_CDB_BEING_CREATED);
    EXPECT_FALSE(reader.isPossibleToCreate());
    EXPECT_FALSE(rival.prepareToCreate());
    ASSERT_TRUE(builder.finishCreate());

    // Rebuilding replaces the file, so the one that is mapped stays whole.
    EXPECT_TRUE(index().prepareToCreate());
    EXPECT_EQ(builder.getValueFromKey("key"), "value");
}

TEST_F(ConstantDatabase, NeverOpensAfterLosingRecords) {
    auto file = index();
    file.prepareToCreate();
    {
        const FullDisk disk(10'000);
        EXPECT_FALSE(file.saveValueForKey("large", std::string(1'000'000, 'x')));
    }
    EXPECT_FALSE(file.finishCreate());
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_WRITE_CDB_FILE);
    EXPECT_FALSE(index().openIndexFile(false));

    file.prepareToCreate();
    file.closeIndexFile();
    EXPECT_FALSE(file.saveValueForKey("key", "value"));
    EXPECT_FALSE(file.finishCreate());
    EXPECT_FALSE(index().openIndexFile(false));
}

TEST_F(ConstantDatabase, AnInterruptedBuildIsIncompleteRatherThanDamaged) {
    {
        auto interrupted = index();
        ASSERT_TRUE(interrupted.prepareToCreate());
        ASSERT_TRUE(interrupted.saveValueForKey("key", std::string(10'000, 'x')));
    }
    for (const char* version : {"1.0", ""}) {
        zv_tinycdb file(path.c_str(), version, nullptr);
        EXPECT_FALSE(file.openIndexFile(true)) << version;
        EXPECT_EQ(file.getLastError(), zv_errs::ERR_CDB_INCOMPLETE_RETRY) << version;
    }
}

TEST_F(ConstantDatabase, SurvivesDamageToAnyByteAfterTheHeader) {
    writeBare({{"a", "b"}});
    const std::string intact = readFile(path);
    for (std::size_t position = 196 * 12; position < intact.size(); ++position) {
        std::string damaged = intact;
        damaged[position] = '\xff';
        writeFile(path, damaged);
        zv_tinycdb file(path.c_str(), nullptr, nullptr);
        if (file.openIndexFile(false))
            EXPECT_THAT(file.getValueFromKey("a"), testing::AnyOf("", "b", "\xff")) << position;
        else
            EXPECT_EQ(file.getLastError(), zv_errs::ERR_FAIL_CDB_INIT);
    }
}

} // namespace
} // namespace zentavo
