// Damaged constant databases, cache containers and compressed data.

#include "kestrix/storage/cache_file.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "kestrix/system/zip.hpp"
#include "storage/cdb_reader.hpp"
#include "support/files.hpp"
#include "targets.hpp"

namespace kestrix_test {
namespace {

using namespace zentavo;

enum Format { kConstantDatabase, kContainer, kCompressed, kNumFormats };

constexpr const char* kKeys[] = {"key", "key", "number", "offset"};
constexpr int kNumStreams = 3;

/// What the summary caches read of a database past its lookups: its records in blocks, the
/// records between two that lookups found, and whether its tables list a key twice.
void readRecords(const kestrix_internal::CdbReader& reader) {
    constexpr std::size_t kBlock = 4096;
    reader.listsAKeyTwice();
    reader.listedRecords();
    std::string block;
    for (std::uint64_t position = reader.firstRecord(); position < reader.endOfRecords();) {
        std::uint64_t consumed = 0;
        const bool read = reader.readRecords(
            position, kBlock, block, [&](std::string_view, std::string_view value) {
                consumed = static_cast<std::uint64_t>(value.data() + value.size() - block.data());
            });
        if (!read || consumed == 0)
            break;
        position += consumed;
    }
    kestrix_internal::CdbFindCursor first;
    kestrix_internal::CdbFindCursor last;
    std::string_view firstValue;
    std::string_view lastValue;
    if (reader.findFirst(first, kKeys[0]) == 1 && reader.findNext(first, firstValue) == 1 &&
        reader.findFirst(last, kKeys[2]) == 1 && reader.findNext(last, lastValue) == 1) {
        reader.copyOf(first, firstValue);
        reader.walkRecords(reader.recordOf(kKeys[0], firstValue),
                           reader.recordOf(kKeys[2], lastValue), "k", [](std::string_view) {});
        char byte = 0;
        reader.readPartOf(lastValue, 0, &byte, 1);
    }
}

void readConstantDatabase(const std::string& path) {
    zv_tinycdb database(path.c_str(), "1.0", nullptr);
    database.openIndexFile(/*mayRecreate=*/false);
    for (const char* key : kKeys) {
        database.getAllValuesFromKey(key);
        database.getValueFromKey(key, 1);
        database.getIntFromKey(key);
        database.getFileOffsetFromKey(key);
    }
    if (const kestrix_internal::CdbReader* reader = kestrix_internal::readerOf(database))
        readRecords(*reader);
}

void readContainer(const std::string& path) {
    zv_cache_file container;
    container.open(path, zv_cache_file::OPEN_FLAG_READ_ONLY);
    for (int id = 0; id < kNumStreams; ++id) {
        zv_cache_stream stream;
        stream.setId(id);
        container.readStream(stream);
        stream.getString();
        stream.getDouble();
    }
}

void decompress(const std::string& data) {
    zv_zip(/*decompress=*/true, data).getUnZipped();
    zv_zip stream(/*decompress=*/true);
    stream.decompressMore(data);
    while (!stream.decompressMore("").empty()) {
    }
}

/// A letter for the format, and the data.
void run(std::string_view input) {
    static const TemporaryDirectory directory;
    const std::size_t format = takeChoice(input, kNumFormats);
    if (format == kConstantDatabase)
        readConstantDatabase(directory.write("database", input));
    else if (format == kContainer)
        readContainer(directory.write("container", input));
    else
        decompress(std::string(input));
}

Inputs seeds() {
    const TemporaryDirectory directory;
    zv_tinycdb database(directory.path("database").c_str(), "1.0", nullptr);
    database.prepareToCreate();
    for (const char* key : kKeys)
        database.saveIntForKey(key, 70'000);
    // Two keys of one hash.
    database.saveValueForKey("bC", "1");
    database.saveValueForKey("cb", "2");
    database.finishCreate();

    zv_cache_file container;
    container.open(directory.path("container"), 0);
    for (int id = 0; id < kNumStreams; ++id) {
        zv_cache_stream stream;
        stream.add("text");
        stream.add(1.5);
        container.writeStream(stream);
    }
    container.save();

    const std::string plain = "the same words, the same words, the same words";
    zv_zip gzip(/*decompress=*/false);
    std::string stream = gzip.compressMore(plain);
    stream += gzip.compressMore("");

    return {letterFor(kConstantDatabase) + readFile(directory.path("database")),
            letterFor(kContainer) + readFile(directory.path("container")),
            letterFor(kCompressed) + zv_zip(/*decompress=*/false, plain).getZipped(),
            letterFor(kCompressed) + stream};
}

} // namespace

const FuzzTarget kStorage{"storage", run, seeds};

} // namespace kestrix_test
