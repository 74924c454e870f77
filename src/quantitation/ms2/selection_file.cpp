/*
 * Saves the peptides a user included in or excluded from a protein's ratios to a cdb key-value
 * file, and loads such files back. A saved file holds the identities of the search's results
 * files, one numbered record for each protein and ratio with a selection, and a counter of those
 * records. saveCdbFile builds it at a temporary path and commits it at the end. loadCdbFile
 * accepts it only for the same results files in the same order, while loadCdbFiles takes files
 * saved from single results files and renumbers their queries for the merged search.
 */
#include "kestrix/quantitation/ms2_quantitation.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "kestrix/system/progress_info.hpp"
#include "platform/file_replacement.hpp"

#include <algorithm>
#include <optional>

namespace zentavo {

namespace {

constexpr const char* kFormatVersion = "1.0";
constexpr const char* kResultsFilesKey = "DATFILE";
constexpr const char* kCounterKey = "counter";
constexpr const char* kSelectionKeyPrefix = "USR_RATIO:";
// Leads the counter and the selection records. The DATFILE record has no version and starts with
// the number of results files.
constexpr int kRecordVersion = 1;
constexpr const char* kInvalid = "cdb file is invalid";
constexpr const char* kNoResultsFiles = "cdb file is invalid, missing DATFILE key";
constexpr const char* kOtherSearch = "cdb file is invalid, does not match current search result";

// Records are numbered from 1, so the third is stored under "USR_RATIO:3".
std::string selectionKey(unsigned int number) {
    return kSelectionKeyPrefix + std::to_string(number);
}

/// The stream of a key's value, or none when it is absent, empty or cannot be read. Read rather
/// than taken from the file's mapping, which faults where the file is cut short while it is read.
std::optional<zv_cache_stream> streamOf(const zv_tinycdb& file, std::string_view key) {
    const std::string value = file.getValueFromKey(key);
    if (value.empty())
        return std::nullopt;
    zv_cache_stream stream;
    stream.addBytes(value.data(), value.size());
    return stream;
}

// Matches a saved file to a search: two results files are the same only if job, task and date all
// agree.
struct ResultsFileIdentity {
    int job = 0;
    std::string task;
    int date = 0;

    bool operator==(const ResultsFileIdentity&) const = default;
};

// `number` counts from 1. Where getResfile returns null, the task is empty and the date 0.
ResultsFileIdentity identityOf(const zv_vorlexresfilebase& file, int number) {
    const zv_vorlexresfilebase* part = file.getResfile(number);
    return {file.getJobNumber(number), part ? part->getUniqueTaskID() : "",
            part ? part->getDate() : 0};
}

// Reads the fields in the order saveResfileDetailsToCdb writes them. The caller must ask
// isOverExhausted before using the result.
ResultsFileIdentity readIdentity(zv_cache_stream& stream) {
    ResultsFileIdentity identity;
    identity.job = stream.getInt32();
    identity.task = stream.getString();
    identity.date = stream.getInt32();
    return identity;
}

/// The results file of the search, counted from 1, with that identity; 0 when none has.
int findResultsFile(const zv_vorlexresfilebase& file, const ResultsFileIdentity& identity) {
    // If two results files share the identity, the lower number is returned.
    for (int number = 1; number <= file.getNumberOfResfiles(); ++number)
        if (identityOf(file, number) == identity)
            return number;
    return 0;
}

// The record is the number of results files, then job, task and date of each in the search's own
// order, which loadCdbFile compares position by position.
void saveResfileDetailsToCdb(zv_tinycdb& cdb, const zv_vorlexresfilebase& file) {
    zv_cache_stream stream;
    const int count = file.getNumberOfResfiles();
    stream.add(count);
    for (int number = 1; number <= count; ++number) {
        const ResultsFileIdentity identity = identityOf(file, number);
        stream.add(identity.job);
        stream.add(identity.task);
        stream.add(identity.date);
    }
    stream.save(cdb, kResultsFilesKey);
}

/// The number of selection records; false when the record is missing, short or too long.
bool readCdbCounterData(const zv_tinycdb& cdb, unsigned int& count) {
    count = 0;
    auto stream = streamOf(cdb, kCounterKey);
    if (!stream)
        return false;
    bool ok = true;
    // With another record version the count stays 0, and anything after the version fails the
    // length test. A record of 1, 3 gives a count of 3; a record of 2, 3 is refused because the 3
    // is left unread.
    if (stream->getInt32() == kRecordVersion) {
        count = stream->getUnsigned32();
        ok = !stream->isOverExhausted();
    }
    return ok && stream->getBytesAvailable() == 0;
}

struct Selection {
    std::string accession;
    int db = 0;
    std::string ratioName;
    zv_peptide_quant_key_vector included;
    zv_peptide_quant_key_vector excluded;
};

// The layout is version, accession, database and ratio name, then query, rank and an included flag
// for each key up to the end. On false, `selection` may be partly filled and must be dropped.
bool readUserRatioStream(const zv_tinycdb& cdb, unsigned int number, Selection& selection) {
    auto stream = streamOf(cdb, selectionKey(number));
    if (!stream || stream->getInt32() != kRecordVersion)
        return false;
    selection.accession = stream->getString();
    selection.db = stream->getInt32();
    selection.ratioName = stream->getString();
    while (stream->getBytesAvailable() > 0 && !stream->isOverExhausted()) {
        const int query = stream->getInt32();
        const int rank = stream->getInt32();
        const bool included = stream->getBool();
        // A key cut short must not be pushed from incomplete values; the final test then refuses
        // the whole record.
        if (stream->isOverExhausted())
            break;
        (included ? selection.included : selection.excluded).push({query, rank});
    }
    return !stream->isOverExhausted() && stream->getBytesAvailable() == 0;
}

} // namespace

// Only sets the error, so the caller must still return false itself.
void zv_ms2quantitation::failLoad(const std::string& why) {
    getErrorHandler()->setError(zv_errs::ERR_KTX_MS2QUANTITATION_FAILEDINIT, why);
}

// Finds the entry for the accession, database and ratio name, then searches its keys one by one.
// No entry means that nothing is excluded there.
bool zv_ms2quantitation::isPeptideRatioUserExcluded(const zv_protein* protein,
                                                    const std::string& ratioName,
                                                    const zv_peptide_quant_key& key) const {
    const auto entry = userExcluded_.find({{protein->getAccession(), protein->getDB()}, ratioName});
    return entry != userExcluded_.end() &&
           std::ranges::find(entry->second.toVector(), key) != entry->second.toVector().end();
}

// False both here and from isPeptideRatioUserExcluded means that the key has no selection, and
// saveCdbFile leaves it out.
bool zv_ms2quantitation::isPeptideRatioUserIncluded(const zv_protein* protein,
                                                    const std::string& ratioName,
                                                    const zv_peptide_quant_key& key) const {
    const auto entry = userIncluded_.find({{protein->getAccession(), protein->getDB()}, ratioName});
    return entry != userIncluded_.end() &&
           std::ranges::find(entry->second.toVector(), key) != entry->second.toVector().end();
}

bool zv_ms2quantitation::saveCdbFile(const std::string& fileName) {
    if (!isValid())
        return false;
    // The old file stays until the new one is whole.
    kestrix_internal::FileReplacement replacement(fileName);
    if (!replacement || replacement.temporaryPath().empty())
        return false;
    zv_tinycdb cdb(replacement.temporaryPath().c_str(), kFormatVersion, nullptr);
    cdb.openIndexFile(false);
    if (!cdb.prepareToCreate() || !cdb.isValid())
        return false;
    auto& progress = const_cast<zv_progress_info&>(getProgressInfo());
    progress.clear("Exporting Quantitation cdb file", 1);
    progress.updateProgress(0, 1);
    const int hits = summary_->getNumberOfHits();
    zv_progress_info* subtask =
        progress.addSubtask("Exporting user protein peptide selections", hits);
    subtask->updateProgress(0, hits);

    saveResfileDetailsToCdb(cdb, summary_->getResfile());
    // Family members beyond the hit itself are visited only when the summary clusters proteins.
    const bool families = summary_->getFlags() & zv_vorlexresults::ZVRES_CLUSTER_PROTEINS;
    const zv_quant_method& method = getQuantitationMethod();
    // Both counts and names the records. It goes up only at the first selected key of a protein
    // and ratio, so the numbers run from 1 without gaps, as the loaders expect.
    unsigned int records = 0;
    // Turns false at the first selection record that cannot be saved, which ends the loops and
    // skips the counter and the commit.
    bool written = true;
    const auto saveProtein = [&](const zv_protein& protein) {
        const std::string& accession = protein.getAccession();
        const int db = protein.getDB();
        zv_peptide_quant_key_vector keys = getPeptideQuantKeys(accession, db);
        // The protein's peptide mapping may not be set up yet, so an empty answer leads to one
        // attempt at building it. A protein still without keys gets no record.
        if (keys.empty()) {
            initialiseProteinPeptideMapping(accession, db);
            keys = getPeptideQuantKeys(accession, db);
        }
        for (int r = 0; written && !keys.empty() && r < method.getNumberOfReportRatios(); ++r) {
            const std::string ratioName = method.getReportRatioByNumber(r)->getName();
            zv_cache_stream stream;
            for (const zv_peptide_quant_key& key : keys.toVector()) {
                int query = 0;
                int rank = 0;
                // Only a query and rank can be stored, so a key made from an identifier or opaque
                // text is passed over.
                if (!key.getQueryAndRank(query, rank))
                    continue;
                // Exclusion is asked first, so a key found in both maps is stored as excluded.
                const bool excluded = isPeptideRatioUserExcluded(&protein, ratioName, key);
                if (!excluded && !isPeptideRatioUserIncluded(&protein, ratioName, key))
                    continue;
                // The heading is written with the first selected key. If only the second and
                // fourth of five keys are selected, the record gets one heading and two entries;
                // if none is, the buffer stays empty and nothing is saved.
                if (stream.getBufferLength() == 0) {
                    ++records;
                    stream.add(kRecordVersion);
                    stream.add(accession);
                    stream.add(db);
                    stream.add(ratioName);
                }
                stream.add(query);
                stream.add(rank);
                stream.add(!excluded);
            }
            if (stream.getBufferLength() != 0)
                written = stream.save(cdb, selectionKey(records));
        }
    };
    // Hits count from 1. Member 0 is fetched with getHit, and family members from 1 are followed
    // until getNextFamilyProtein returns null.
    for (int hit = 1; written && hit <= hits; ++hit) {
        if (const zv_protein* protein = summary_->getHit(hit, 0))
            saveProtein(*protein);
        for (int member = 1; families && written; ++member) {
            const zv_protein* protein = summary_->getNextFamilyProtein(hit, member);
            if (!protein)
                break;
            saveProtein(*protein);
        }
        subtask->updateProgress(hit, hits);
        // A cancelled save returns before the counter and the commit are reached.
        if (subtask->isBreaking()) {
            subtask->updateBreak();
            progress.updateBreak();
            return false;
        }
    }
    // The counter comes last because the number of records is known only now. It is written even
    // when it is 0, since the loaders refuse a file without it.
    if (written) {
        zv_cache_stream counter;
        counter.add(kRecordVersion);
        counter.add(records);
        written = counter.save(cdb, kCounterKey);
    }
    // The order matters: the database is finished, then closed, and only then reopened as a plain
    // file for the commit. Closing also happens after a failure.
    written = written && cdb.finishCreate();
    cdb.closeIndexFile();
    subtask->updateComplete();
    // The database was made anew where the replacement kept its place: that new file is the one
    // to sync, with the old file's mode.
    written = written && replacement.reopenTemporary() && static_cast<bool>(replacement.commit());
    if (written)
        progress.updateComplete();
    else
        progress.updateFail();
    return written;
}

// The counter and the results files are checked before any selection is applied; the records are
// then applied one by one as they are read.
bool zv_ms2quantitation::loadCdbFile(const char* fileName) {
    if (!isValid())
        return false;
    if (!fileName) {
        failLoad(kInvalid);
        return false;
    }
    zv_tinycdb cdb(fileName, kFormatVersion, nullptr);
    if (!cdb.openIndexFile(false) || !cdb.isValid()) {
        appendErrors(cdb);
        failLoad(kInvalid);
        return false;
    }
    // Without its counter a file would load as if it held no selection.
    unsigned int count = 0;
    if (!readCdbCounterData(cdb, count)) {
        failLoad(kInvalid);
        return false;
    }
    auto details = streamOf(cdb, kResultsFilesKey);
    if (!details) {
        failLoad(kNoResultsFiles);
        failLoad(kInvalid);
        return false;
    }
    const zv_vorlexresfilebase& file = summary_->getResfile();
    // A record that ends right after the count holds no identities and is refused, as is a count
    // that differs from the search's.
    const int stored = details->getInt32();
    if (details->isOverExhausted() || details->getBytesAvailable() == 0 ||
        stored != file.getNumberOfResfiles()) {
        failLoad(kInvalid);
        return false;
    }
    // The keys are numbered as the queries of the search that saved them. Merged in another
    // order, the same files number them otherwise, and the file holds nothing to translate them
    // with, so each file must stand where it stood.
    for (int i = 0; i < stored; ++i) {
        // Saved position i, from 0, is compared with results file i + 1. A file saved with results
        // files A and B is refused by a search that merged B and A.
        const ResultsFileIdentity identity = readIdentity(*details);
        if (details->isOverExhausted()) {
            failLoad(kInvalid);
            return false;
        }
        if (!(identityOf(file, i + 1) == identity)) {
            failLoad(kOtherSearch);
            failLoad(kInvalid);
            return false;
        }
    }
    // Every number up to the count must have a record: with a count of 3, a missing "USR_RATIO:2"
    // fails the load.
    for (unsigned int number = 1; number <= count; ++number) {
        Selection selection;
        if (!readUserRatioStream(cdb, number, selection)) {
            failLoad(kInvalid);
            return false;
        }
        includeProteinPeptideRatioKeys(selection.accession, selection.db, selection.ratioName,
                                       selection.included);
        excludeProteinPeptideRatioKeys(selection.accession, selection.db, selection.ratioName,
                                       selection.excluded);
    }
    return true;
}

// Gathers the keys of all the files before applying any, so a file that fails leaves the
// selections as they were. Keys that several files hold for one protein and ratio are joined in
// one list.
bool zv_ms2quantitation::loadCdbFiles(const std::vector<std::string>& fileNames) {
    if (!isValid())
        return false;
    const zv_vorlexresfilebase& file = summary_->getResfile();
    std::map<ProteinRatioKey, std::vector<zv_peptide_quant_key>> included;
    std::map<ProteinRatioKey, std::vector<zv_peptide_quant_key>> excluded;
    std::set<ProteinRatioKey> seen;
    const auto loadOne = [&](const std::string& fileName) {
        zv_tinycdb cdb(fileName.c_str(), kFormatVersion, nullptr);
        unsigned int count = 0;
        if (!cdb.openIndexFile(false) || !cdb.isValid() || !readCdbCounterData(cdb, count))
            return false;
        auto details = streamOf(cdb, kResultsFilesKey);
        if (!details)
            return false;
        const int stored = details->getInt32();
        // One part number renumbers all the queries of a file, so it must come from a search of
        // exactly one results file.
        if (details->isOverExhausted() || details->getBytesAvailable() == 0 || stored != 1)
            return false;
        const ResultsFileIdentity identity = readIdentity(*details);
        if (details->isOverExhausted())
            return false;
        const int part = findResultsFile(file, identity);
        if (part == 0) {
            failLoad(kOtherSearch);
            return false;
        }
        // Replaces the query number with the merged search's and keeps the rank. If query 5 of
        // this results file is query 105 of the merged search, key (5, 1) becomes (105, 1).
        const auto translate = [&](const zv_peptide_quant_key_vector& keys,
                                   std::vector<zv_peptide_quant_key>& into) {
            for (const zv_peptide_quant_key& key : keys.toVector()) {
                int query = 0;
                int rank = 0;
                // A query that the results file does not have stands for no match here.
                if (!key.getQueryAndRank(query, rank))
                    continue;
                if (const int merged = file.getMultiFileQueryNumber(query, part); merged > 0)
                    into.emplace_back(merged, rank);
            }
        };
        for (unsigned int number = 1; number <= count; ++number) {
            Selection selection;
            if (!readUserRatioStream(cdb, number, selection))
                return false;
            if (selection.included.empty() && selection.excluded.empty())
                continue;
            const ProteinRatioKey id{{selection.accession, selection.db}, selection.ratioName};
            seen.insert(id);
            // The subscript creates the entry even if translate then adds nothing, so that protein
            // and ratio still gets a call with an empty list below.
            if (!selection.included.empty())
                translate(selection.included, included[id]);
            if (!selection.excluded.empty())
                translate(selection.excluded, excluded[id]);
        }
        return true;
    };
    for (const std::string& fileName : fileNames) {
        if (!loadOne(fileName)) {
            // loadOne may already have reported a mismatched search, so the general error is added
            // only while isValid still holds.
            if (isValid())
                failLoad(kInvalid);
            return false;
        }
    }
    // Each protein and ratio comes up once, however many files named it, with included keys
    // applied before excluded ones as in loadCdbFile.
    for (const ProteinRatioKey& id : seen) {
        const auto& [protein, ratioName] = id;
        if (const auto keys = included.find(id); keys != included.end())
            includeProteinPeptideRatioKeys(protein.first, protein.second, ratioName,
                                           zv_peptide_quant_key_vector(keys->second));
        if (const auto keys = excluded.find(id); keys != excluded.end())
            excludeProteinPeptideRatioKeys(protein.first, protein.second, ratioName,
                                           zv_peptide_quant_key_vector(keys->second));
    }
    return true;
}

} // namespace zentavo
