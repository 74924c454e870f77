/*
 * Reads a UniGene cluster file and answers lookups by cluster ID and by accession, either from a
 * cdb index on disk or from memory. open() uses an existing index if it can, otherwise writes one
 * in a single pass over the source, and failing that reads the whole source into memory. The entry
 * constructor parses one record from the stream and, as it goes, registers the record's accessions
 * with its owner in clustersByAccession_. From then on index_ decides where answers come from:
 * while it is set, entries are fetched from it on demand and kept, and once it is null the
 * in-memory maps are the sole source.
 */
#include "kestrix/server_config/unigene.hpp"

#include "kestrix/storage/tiny_cdb.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "platform/file.hpp"
#include "platform/numbers.hpp"
#include "platform/paths.hpp"
#include "platform/time_text.hpp"
#include "server_config/list_access.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// The rest of a longer line is read as the next one.
constexpr int kMaxLineLength = 9999;
constexpr std::size_t kMaxCacheFolderLength = 1023;
constexpr const char* kIndexVersion = "1.0";

// The keys of the index. The last is followed by an accession, the others by the ID of a cluster.
constexpr std::string_view kTitleKey = "TI_";
constexpr std::string_view kGeneKey = "GE_";
constexpr std::string_view kCytoBandKey = "CY_";
constexpr std::string_view kLocusLinkKey = "LO_";
constexpr std::string_view kExpressKey = "EX_";
constexpr std::string_view kChromosomeKey = "CH_";
constexpr std::string_view kNumAccessionsKey = "NA_";
constexpr std::string_view kFileOffsetKey = "FO_";
constexpr std::string_view kAccessionKey = "AC_";

struct CloseStream {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

// On Linux, fopen can open a directory for reading and fail only at the first read, so directories
// are refused up front. The "e" keeps the descriptor from being inherited by programs that this
// process starts.
Stream openUniGeneFile(const std::string& path, zv_errs& errors) {
    Stream stream(directoryExists(path) ? nullptr : std::fopen(path.c_str(), "re"));
    if (!stream)
        errors.setError(zv_errs::ERR_NO_UNIGENE_FILE, path);
    return stream;
}

// The end-of-file flag is set only once a read has run into the end. After the last "//" line a
// loop therefore goes round once more and builds an entry without accessions, which callers must
// drop.
bool hasMore(std::FILE* stream) {
    return !std::feof(stream) && !std::ferror(stream);
}

/// The value of a line such as "TITLE   Alpha protein".
std::optional<std::string_view> getString(std::string_view line, std::string_view keyword) {
    // The blank after the keyword is required, so a longer word that merely begins with the
    // keyword does not match.
    if (!consumePrefix(line, keyword) || line.empty() || !contains(kBlanks, line.front()))
        return std::nullopt;
    return trimLeft(line, kBlanks);
}

/// The identifier after a label such as "ACC=", without its version.
std::optional<std::string_view> getIdentifier(std::string_view line, std::string_view label) {
    const std::size_t at = line.find(label);
    if (at == std::string_view::npos)
        return std::nullopt;
    line.remove_prefix(at + label.size());
    // With the label "ACC=", the line "ACC=BC012345.1; NID=g27" gives "BC012345". If neither a dot
    // nor a semicolon follows, the rest of the line is taken.
    return line.substr(0, line.find_first_of(".;"));
}

/// Creates the folder of the index and returns the index's path; nothing if there can be none.
std::optional<std::string> prepareIndexPath(const std::string& folderPattern,
                                            const std::string& source, std::int64_t sourceTime,
                                            zv_errs& errors) {
    if (folderPattern.empty())
        return std::nullopt;
    // The pattern is filled in with the modification time of the source, not the current time, so
    // a pattern with date fields leads to another folder once the source has changed.
    const std::string folder =
        formatTime(folderPattern, *CTimeUtils().gmtime(sourceTime), kMaxCacheFolderLength);
    if (folder.empty()) {
        errors.setError(zv_errs::ERR_FAIL_MK_CACHE_DIR, folderPattern, errno);
        return std::nullopt;
    }
    std::string failedFolder;
    if (const int error = zv_fileutilities::createDirectory(folder, failedFolder); error != 0) {
        errors.setError(zv_errs::ERR_FAIL_MK_CACHE_DIR, failedFolder, error);
        return std::nullopt;
    }
    // Folder "/cache" and source "/data/Hs.data" give "/cache/Hs.data.cdb".
    return concat(folder, '/', fileNameOf(source), ".cdb");
}

bool saveEntry(zv_tinycdb& index, const zv_unigene_entry& entry) {
    const std::string id = entry.getID();
    // Stops at the first value that cannot be written; the caller then gives up the whole index.
    // loadEntry must read the same keys with the same types.
    return index.saveValueForKey(concat(kTitleKey, id), entry.getTitle()) &&
           index.saveValueForKey(concat(kGeneKey, id), entry.getGene()) &&
           index.saveValueForKey(concat(kCytoBandKey, id), entry.getCytoBand()) &&
           index.saveValueForKey(concat(kLocusLinkKey, id), entry.getLocusLink()) &&
           index.saveValueForKey(concat(kExpressKey, id), entry.getExpress()) &&
           index.saveIntForKey(concat(kChromosomeKey, id),
                               static_cast<int>(entry.getChromosome())) &&
           index.saveIntForKey(concat(kNumAccessionsKey, id), entry.getNumAccessions()) &&
           index.saveFileOffsetForKey(concat(kFileOffsetKey, id), entry.getFileOffset());
}

/// Null if the index has no title, gene, cytoband or locus for the ID.
std::unique_ptr<zv_unigene_entry> loadEntry(const zv_tinycdb& index, const std::string& id) {
    const auto text = [&](std::string_view key) { return index.getValueFromKey(concat(key, id)); };
    const std::string title = text(kTitleKey);
    const std::string gene = text(kGeneKey);
    const std::string cytoBand = text(kCytoBandKey);
    const std::string locusLink = text(kLocusLinkKey);
    if (title.empty() && gene.empty() && cytoBand.empty() && locusLink.empty())
        return nullptr;
    return std::make_unique<zv_unigene_entry>(
        id, title, gene, cytoBand, locusLink, text(kExpressKey),
        index.getIntFromKey(concat(kChromosomeKey, id)),
        index.getIntFromKey(concat(kNumAccessionsKey, id)),
        index.getFileOffsetFromKey(concat(kFileOffsetKey, id)));
}

} // namespace

// Takes one record, from the current position through its "//" line or to the end of the file. The
// offset is noted before the first read, so it points at the start of the record. The owner's
// accession map receives this object's address, so the object must stay where it is for as long as
// that map refers to it.
zv_unigene_entry::zv_unigene_entry(std::FILE* file, zv_unigene& owner)
    : fileOffset_(::ftello(file)) {
    std::array<char, kMaxLineLength + 1> buffer;
    while (std::fgets(buffer.data(), buffer.size(), file) != nullptr) {
        std::string_view text = buffer.data();
        const std::string_view line = takeLine(text);
        if (contains(line.substr(0, 2), '/'))
            break;
        readField(line, owner);
    }
}

zv_unigene_entry::zv_unigene_entry(std::string id, std::string title, std::string gene,
                                   std::string cytoBand, std::string locusLink, std::string express,
                                   long chromosome, int numAccessions, std::int64_t fileOffset)
    : id_(std::move(id)), title_(std::move(title)), gene_(std::move(gene)),
      cytoBand_(std::move(cytoBand)), locusLink_(std::move(locusLink)),
      express_(std::move(express)), chromosome_(static_cast<std::int32_t>(chromosome)),
      numAccessions_(numAccessions), fileOffset_(fileOffset) {}

void zv_unigene_entry::readField(std::string_view line, zv_unigene& owner) {
    static constexpr std::pair<std::string_view, std::string zv_unigene_entry::*> kTextFields[] = {
        {"ID", &zv_unigene_entry::id_},
        {"TITLE", &zv_unigene_entry::title_},
        {"GENE", &zv_unigene_entry::gene_},
        {"CYTOBAND", &zv_unigene_entry::cytoBand_},
        {"LOCUSLINK", &zv_unigene_entry::locusLink_},
        {"EXPRESS", &zv_unigene_entry::express_},
    };

    // "SEQUENCE ACC=BC1.1; NID=g27" registers "gi|27" and "BC1" but counts as one sequence. A line
    // that lacks either label is neither registered nor counted, so an entry with a count of 0 has
    // left no pointer to itself with the owner.
    if (consumePrefix(line, "SEQUENCE")) {
        const std::string_view accession = getIdentifier(line, "ACC=").value_or("");
        const auto giNumber = getIdentifier(line, "NID=g");
        if (!accession.empty() && giNumber) {
            owner.addAccessionUnigenePair(this, concat("gi|", *giNumber));
            owner.addAccessionUnigenePair(this, std::string(accession));
            ++numAccessions_;
        }
    } else if (consumePrefix(line, "CHROMOSOME")) {
        chromosome_ = toInt(line);
    } else {
        // A field that occurs again replaces the earlier value, and lines with other keywords are
        // ignored.
        for (const auto& [keyword, member] : kTextFields) {
            if (const auto value = getString(line, keyword))
                this->*member = *value;
        }
    }
}

zv_unigene::zv_unigene(const zv_vorlexresfilebase& resultsFile, const char* fileName)
    : resultsFile_(&resultsFile), fileName_(viewOf(fileName)) {}

zv_unigene::~zv_unigene() = default;

// Repeated mentions are kept in the order read, since getUnigeneForAccession picks among them by
// position.
void zv_unigene::addAccessionUnigenePair(const zv_unigene_entry* entry, std::string accession) {
    clustersByAccession_[std::move(accession)].push_back(entry);
}

zv_unigene_dat::~zv_unigene_dat() = default;

void zv_unigene_dat::open(const std::string& cacheDirectoryPattern, zv_errs& errors) {
    const auto status = fileStatus(fileName_);
    if (!status)
        return errors.setError(zv_errs::ERR_NO_UNIGENE_FILE, fileName_);

    if (const auto path =
            prepareIndexPath(cacheDirectoryPattern, fileName_, status->modificationTime, errors)) {
        index_ = std::make_unique<zv_tinycdb>(path->c_str(), kIndexVersion, fileName_.c_str());
        // With a usable index the source is not read here at all; findEntry loads entries when
        // they are asked for.
        if (index_->openIndexFile(/*mayRecreate=*/true))
            return;
        // A missing index is the normal state before the first build, so it is not reported. Other
        // failures are, and the code still goes on to the source.
        if (index_->getLastError() != zv_errs::ERR_MISSING_CDB_FILE)
            errors.appendErrors(*index_->getErrorHandler());
    }

    const Stream file = openUniGeneFile(fileName_, errors);
    if (file && index_ && index_->isPossibleToCreate() && buildIndex(file.get(), errors))
        return;
    // Lookups test index_, so it has to be null before memory can answer them.
    index_.reset();
    if (file)
        readIntoMemory(file.get(), errors);
}

/// An index that lacks any record is removed, not finished: later runs would trust it.
bool zv_unigene_dat::buildIndex(std::FILE* file, zv_errs& errors) {
    const bool started = index_->prepareToCreate();
    if (started && writeRecords(file) && index_->finishCreate() && index_->isOpenForReading())
        return true;

    // The messages belong to the index object, which the caller discards after a failure, so they
    // are copied now.
    errors.appendErrors(*index_->getErrorHandler());
    if (started)
        std::remove(index_->getIndexFileName().c_str());
    return false;
}

bool zv_unigene_dat::writeRecords(std::FILE* file) {
    while (hasMore(file)) {
        const zv_unigene_entry entry(file, *this);
        // Empties the map for every record, before anything can fail. The pointers in it refer to
        // a local entry that is about to go, and a later readIntoMemory must not find them there.
        const auto accessions = std::exchange(clustersByAccession_, {});
        if (entry.getNumAccessions() > 0 && !saveEntry(*index_, entry))
            return false;

        const std::string id = entry.getID();
        for (const auto& [accession, mentions] : accessions) {
            // Writes one record per mention under the same key, so that an accession listed twice
            // can be asked for by occurrence, as it can in memory.
            for (std::size_t i = 0; i < mentions.size(); ++i) {
                if (!index_->saveValueForKey(concat(kAccessionKey, accession), id))
                    return false;
            }
        }
    }
    // A read error ends the loop just as the end of the file does; reporting it as failure keeps a
    // partial index from being finished.
    return !std::ferror(file);
}

void zv_unigene_dat::readIntoMemory(std::FILE* file, zv_errs& errors) {
    // A failed buildIndex leaves the stream part-way or at its end. Rewinding also clears the
    // end-of-file and error flags, without which hasMore would stop at once.
    if (std::ftell(file) > 0)
        std::rewind(file);
    while (hasMore(file)) {
        auto entry = std::make_unique<zv_unigene_entry>(file, *this);
        // Entries without accessions can be destroyed here because nothing points to them.
        if (entry->getNumAccessions() > 0)
            hold(std::move(entry));
    }
    if (std::ferror(file))
        errors.setError(zv_errs::ERR_NO_UNIGENE_FILE, fileName_);
}

// If the ID is already known, the map keeps the first entry, but the new one is still owned, since
// clustersByAccession_ may point to it. Moving the unique_ptr does not move the entry, so pointers
// handed out earlier stay valid.
const zv_unigene_entry* zv_unigene_dat::hold(std::unique_ptr<zv_unigene_entry> entry) {
    entriesById_.emplace(entry->getID(), entry.get());
    return entries_.emplace_back(std::move(entry)).get();
}

const zv_unigene_entry* zv_unigene_dat::findEntry(const char* id) {
    const std::string key(viewOf(id));
    if (const auto held = entriesById_.find(key); held != entriesById_.end())
        return held->second;
    auto entry = index_ ? loadEntry(*index_, key) : nullptr;
    // Numbers that cannot match the source mean a damaged index. The source is then read into
    // memory and the ID looked up once more there.
    if (entry && !fitsTheFile(*entry)) {
        replaceDamagedIndex(concat(kNumAccessionsKey, key));
        const auto read = entriesById_.find(key);
        return read != entriesById_.end() ? read->second : nullptr;
    }
    return entry ? hold(std::move(entry)) : nullptr;
}

// An entry counts at least one sequence, and each takes a line of the file.
bool zv_unigene_dat::fitsTheFile(const zv_unigene_entry& entry) const {
    // In a source of 1000 bytes, an offset of 999 passes and 1000 does not.
    const std::int64_t size = fileStatus(fileName_).value_or(FileStatus()).size;
    return entry.getNumAccessions() >= 1 && entry.getNumAccessions() <= size &&
           entry.getFileOffset() >= 0 && entry.getFileOffset() < size;
}

void zv_unigene_dat::replaceDamagedIndex(const std::string& key) {
    zv_errs& errors = *errors_;
    // The message needs the index's file name, so it is recorded before the index is dropped.
    errors.setError(zv_errs::ERR_INVALID_CDB_FILE, index_->getIndexFileName(), key);
    // The next use builds it again; this one reads the whole file.
    std::remove(index_->getIndexFileName().c_str());
    index_.reset();
    if (const Stream file = openUniGeneFile(fileName_, errors))
        readIntoMemory(file.get(), errors);
}

std::string zv_unigene_dat::getUnigeneForAccession(std::string accession, int index) {
    // Callers count from 1, and 0 or less means the first: index 2 gives occurrence 1. An
    // accession with fewer mentions in memory gives an empty string.
    const int occurrence = std::max(index, 1) - 1;
    if (index_)
        return index_->getValueFromKey(concat(kAccessionKey, accession), occurrence);
    const auto clusters = clustersByAccession_.find(accession);
    if (clusters == clustersByAccession_.end() || !hasIndex(clusters->second, occurrence))
        return {};
    return clusters->second[occurrence]->getID();
}

} // namespace zentavo
