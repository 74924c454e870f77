// The constant-database results of a precursor quantitation, and opening stored results.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/hit_records.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/ratio.hpp"
#include "kestrix/storage/cache_file.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "ms1/quantitation/ratio_names.hpp"
#include "platform/file_replacement.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include <unistd.h>

namespace zentavo {

namespace {

// Given to the database both when saving and when loading, so the two stay in step through this
// one constant. It is separate from kRecordVersion, which stands at the head of the single
// records.
constexpr const char* kFormatVersion = "1";
constexpr int kRecordVersion = 1;
constexpr const char* kCounterKey = "counter";
constexpr const char* kHitPrefix = "HIT:";
constexpr const char* kStatusKey = "PEPTIDE_STATUSES";
constexpr const char* kFixesKey = "BUGS_FIXED";
// The fewest bytes of one entry of a record's counted list.
constexpr std::size_t kIdBytes = 4;
// Four numbers of 4 bytes, the same four that saveStatusRecord reserves for each status. The text
// of a component comes on top, so this is a lower bound.
constexpr std::size_t kStatusBytes = 16;
// 36 bytes: 4 for a ratio name even when it is empty, 8 each for the value and the standard
// deviation, and 4 each for the sample size and the three flags. A field added to the hit record
// must be added here too.
constexpr std::size_t kHitRatioBytes = 4 + 8 + 8 + 4 * 4;

/// A record of a constant database, read as a stream, and whether it read whole.
class StoredRecord {
public:
    // Reads the whole value at once. An empty value counts as a missing record. The database and
    // the error list are held by reference and must outlive this object.
    StoredRecord(const zv_tinycdb& cdb, std::string key, zv_errs& errors)
        : cdb_(cdb), key_(std::move(key)), errors_(errors) {
        const std::string value = cdb.getValueFromKey(key_);
        found_ = !value.empty();
        stream_.addBytes(value.data(), value.size());
    }

    bool found() const { return found_; }
    zv_cache_stream& stream() { return stream_; }

    /// False, with the reason recorded, for a missing record or one of another version.
    bool open() {
        if (!found_) {
            errors_.setError(zv_errs::ERR_KTX_MS1QUANT_CDB_MISSING_KEY, cdb_.getIndexFileName(),
                             key_);
            return false;
        }
        // The version is the first number of the record, so open() must come before any other
        // read; after it the stream stands at the first real field.
        const int version = stream_.getInt32();
        if (version != kRecordVersion) {
            errors_.setError(zv_errs::ERR_KTX_MS1QUANT_CDB_VERSION, cdb_.getIndexFileName(),
                             kRecordVersion, version, key_);
            return false;
        }
        return true;
    }

    /// Whether a count can be believed: the rest of the record holds that many entries.
    bool holds(int count, std::size_t bytesEach) {
        // The sign is tested before the cast, which would turn a negative count into a huge one,
        // and the product is formed in 64 bits so that it cannot overflow. For example, 3 ids need
        // 12 bytes and are refused when 8 are left.
        if (count >= 0 &&
            static_cast<std::uint64_t>(count) * bytesEach <= stream_.getBytesAvailable())
            return true;
        return fail();
    }

    /// Whether the record was read to its last byte and no further.
    bool close() {
        // Catches both a record that is too short and one with bytes left over, so the single
        // reads before it need no checks of their own.
        if (stream_.isOverExhausted() || stream_.getBytesAvailable() != 0)
            return fail();
        return true;
    }

    // Returns false in every case, so that holds() and close() can record the error and return in
    // one statement.
    bool fail() {
        errors_.setError(zv_errs::ERR_KTX_MS1QUANT_CDB_BYTES, cdb_.getIndexFileName(), key_,
                         static_cast<int>(stream_.getBytesAvailable()),
                         static_cast<int>(stream_.isOverExhausted()));
        return false;
    }

private:
    const zv_tinycdb& cdb_;
    std::string key_;
    zv_errs& errors_;
    zv_cache_stream stream_;
    bool found_ = false;
};

// The number is the position in the list of hits, from 1, and not the hit number of the protein:
// the first entry is stored under HIT:1 whatever its hit number.
std::string hitKey(int n) {
    return kHitPrefix + std::to_string(n);
}

} // namespace

bool zv_ms1quantitation::saveStatusRecord(zv_tinycdb& cdb) const {
    zv_cache_stream statuses;
    // The largest record of the file: room made at once keeps it from growing to twice its size.
    constexpr std::size_t kNumbersOfStatus = 4;
    // Two numbers for the version and the count, then 16 bytes a status, then the component texts.
    // For 1000 statuses that is 8 + 16000 bytes plus the texts.
    statuses.reserve(2 * sizeof(std::int32_t) +
                     peptideStatuses.size() * kNumbersOfStatus * sizeof(std::int32_t) +
                     peptideStatuses.componentBytes());
    statuses.add(kRecordVersion);
    // Must equal the number of statuses visited below, since the loader reads exactly this many
    // and then expects the end of the record.
    statuses.add(static_cast<int>(peptideStatuses.size()));
    peptideStatuses.visit(sortedStatuses(), [&](const zv_ms1quant_peptide_status_body& status) {
        status.saveToCacheStream(statuses);
    });
    return statuses.save(cdb, kStatusKey);
}

// Writes the counter record, the statuses, one record for each match that is not empty, one for
// each hit, and then the optional parts. It stops at the first failure and leaves it to
// saveCdbFile to collect the errors and drop the files.
bool zv_ms1quantitation::saveCdbRecords(zv_tinycdb& cdb,
                                        const std::shared_ptr<zv_cache_file>& cache) {
    zv_cache_stream counter;
    counter.add(kRecordVersion);
    counter.add(nextMatchId);
    counter.add(static_cast<int>(matches.size()));
    // An empty match is written as -1, so that the ids still agree with the count before them;
    // loadCdbRecords skips negative ids.
    for (const auto& [key, match] : matches)
        counter.add(match.isEmpty() ? -1 : match.getBody()->keyId);
    // Only the number of hits is kept here. The loader counts from 1 up to it to form the keys of
    // the hit records.
    counter.add(static_cast<int>(hits.size()));
    if (!counter.save(cdb, kCounterKey))
        return false;
    // The statuses go first: their record is the largest, and its memory is free again before
    // the matches fill the container file.
    if (!saveStatusRecord(cdb))
        return false;

    for (const auto& [key, match] : matches) {
        zv_ms1quant_match stored = match;
        // Empty matches get no record, in keeping with their -1 in the counter. The match also
        // receives the container file.
        if (!stored.isEmpty() && !stored.getBody()->saveToCdb(cdb, cache, true))
            return false;
    }

    const std::vector<std::string> names = kestrix_internal::reportRatioNames(*this);
    for (std::size_t n = 0; n < hits.size(); ++n) {
        const auto& [hitNumber, member] = hits[n];
        // A hit whose protein is not found still gets a record, with an empty accession, database
        // -1 and no ratios. Leaving it out would break the run of keys that the loader walks
        // through.
        const zv_protein* protein = summary_->getHit(hitNumber, member);
        zv_cache_stream record;
        record.add(kRecordVersion);
        record.add(hitNumber);
        record.add(member);
        record.add(protein != nullptr ? protein->getAccession() : std::string());
        record.add(protein != nullptr ? protein->getDB() : -1);
        const std::vector<zv_ms1quant_match> owned = getMatchesForHit(hitNumber, member);
        record.add(static_cast<int>(owned.size()));
        for (const zv_ms1quant_match& match : owned)
            record.add(match.getBody()->keyId);
        // The count and the loop below depend on the same test of the protein; if they came apart,
        // the record would fail its length check on loading.
        record.add(protein != nullptr ? static_cast<int>(names.size()) : 0);
        for (std::size_t r = 0; protein != nullptr && r < names.size(); ++r) {
            // The ratio is worked out here from the matches of the hit. The fields must be added
            // in the order in which loadHitRecord reads them.
            const zv_ms1quant_hit_ratio_body ratio(proteinRatioOfHit(*protein, names[r], owned));
            record.add(ratio.ratioName);
            record.add(ratio.value);
            record.add(ratio.standardDeviation);
            record.add(ratio.sampleSize);
            record.add(ratio.significant);
            record.add(ratio.valid);
            record.add(ratio.logNormal);
        }
        if (!record.save(cdb, hitKey(static_cast<int>(n) + 1)))
            return false;
    }

    if (haveAverageResults && !averageResults.getBody().saveToCdb(cdb))
        return false;
    // Stored as a bare value without a version number, unlike the stream records, so it must not
    // be read through StoredRecord::open().
    if (!cdb.saveValueForKey(kFixesKey, fixesApplied))
        return false;
    // No record is written while the alignment has no data.
    if (timeAlignment.getStatus() != zv_ms1quant_time_align::ST_TA_NO_DATA &&
        !timeAlignment.body().saveToCdb(cdb))
        return false;
    return true;
}

// Writes both files under temporary paths and commits them only when everything has been written,
// so any failure before that returns without reaching a commit.
bool zv_ms1quantitation::saveCdbFile(const std::string& cdbFile, const std::string& cacheFile) {
    kestrix_internal::FileReplacement cdbReplacement(cdbFile);
    kestrix_internal::FileReplacement cacheReplacement(cacheFile);
    if (!cdbReplacement || !cacheReplacement || cdbReplacement.temporaryPath().empty() ||
        cacheReplacement.temporaryPath().empty())
        return false;
    // The container writes its own header, so it is made anew in the place kept for it.
    ::unlink(cacheReplacement.temporaryPath().c_str());
    const auto cache = std::make_shared<zv_cache_file>();
    if (!cache->open(cacheReplacement.temporaryPath(), 0)) {
        getErrorHandler()->appendErrors(*cache->getErrorHandler());
        return false;
    }
    zv_tinycdb cdb(cdbReplacement.temporaryPath().c_str(), kFormatVersion, nullptr);
    // The order matters: the matches are handed the container while the records are written, so it
    // can be saved only afterwards, and the database has to be finished before it is committed.
    // The first failing step skips the rest.
    bool saved =
        cdb.prepareToCreate() && saveCdbRecords(cdb, cache) && cdb.finishCreate() && cache->save();
    if (!saved) {
        getErrorHandler()->appendErrors(*cdb.getErrorHandler());
        getErrorHandler()->appendErrors(*cache->getErrorHandler());
        return false;
    }
    // Both files were made anew where the replacements had kept their places, so those take the
    // new files before they sync them and give them the old files' modes. The chromatograms read
    // their points through the open file from now on.
    saved = cdbReplacement.reopenTemporary() && cacheReplacement.reopenTemporary() &&
            static_cast<bool>(cacheReplacement.commit()) &&
            static_cast<bool>(cdbReplacement.commit());
    return saved;
}

// Reads one hit in the field order of saveCdbRecords. The references it resolves are gathered in
// the map, which the caller passes on to the matches.
bool zv_ms1quantitation::loadHitRecord(const zv_tinycdb& cdb, int n, HitRefMap& changed) {
    StoredRecord record(cdb, hitKey(n), *getErrorHandler());
    if (!record.open())
        return false;
    zv_cache_stream& stream = record.stream();
    zv_ms1quant_hit_body hit(*this);
    hit.hitNumber = stream.getInt32();
    hit.memberNumber = stream.getInt32();
    hit.accession = stream.getString();
    hit.db = stream.getInt32();
    const int matchCount = stream.getInt32();
    // Tested before the loop, so that a damaged count cannot make the list grow far beyond what
    // the record holds.
    if (!record.holds(matchCount, kIdBytes))
        return false;
    for (int i = 0; i < matchCount; ++i)
        hit.matchIds.push_back(stream.getInt32());
    const int ratioCount = stream.getInt32();
    if (!record.holds(ratioCount, kHitRatioBytes))
        return false;
    for (int r = 0; r < ratioCount; ++r) {
        // The protein ratios are computed afresh from the matches; the stored ones are read
        // only to check the record.
        zv_ms1quant_hit_ratio_body ratio;
        ratio.ratioName = stream.getString();
        ratio.value = stream.getDouble();
        ratio.standardDeviation = stream.getDouble();
        ratio.sampleSize = stream.getUnsigned32();
        ratio.significant = stream.getBool();
        ratio.valid = stream.getBool();
        ratio.logNormal = stream.getBool();
    }
    if (!record.close())
        return false;
    // Done only after the record has been read whole, so a damaged one adds no hit and no entry to
    // the map.
    hit.resolveHitReference(changed, *getErrorHandler());
    // A hit that resolves to no protein in this summary is left out, but the load goes on.
    if (hit.protein != nullptr)
        addHit(*hit.protein);
    return true;
}

// A match with a key already present replaces the earlier one. The flag marks the existing order
// of the matches as out of date.
void zv_ms1quantitation::storeLoadedMatch(const zv_ms1quant_match& match) {
    matches.insert_or_assign(match.getKey(), match);
    matchOrderStale_ = true;
}

// Everything cleared here is derived from the matches, so it can be rebuilt at any time, including
// after a load that stopped halfway.
void zv_ms1quantitation::rebuildGroups() {
    ++groupsVersion_;
    groups.clear();
    groupOrder.clear();
    matchesByText.clear();
    for (const auto& [key, match] : matches) {
        std::string groupText;
        std::string matchText;
        getKeyStrings(match.getDataSourceId(), match.getPeptideString(),
                      match.getLabelFreeVarMods(), match.getChargeState(), groupText, matchText);
        addGroupKey(groupText, key, true);
        // When two matches give the same text, the one visited later takes the place of the
        // earlier one.
        matchesByText.insert_or_assign(matchText, match);
    }
}

// Reads the counter first, since it holds the ids and the number of hits that lead to the other
// records. A failure returns at once and keeps what was loaded up to then; loadCdbFile turns that
// into an error.
bool zv_ms1quantitation::loadCdbRecords(zv_tinycdb& cdb) {
    StoredRecord counter(cdb, kCounterKey, *getErrorHandler());
    if (!counter.open())
        return false;
    zv_cache_stream& stream = counter.stream();
    const int storedNextId = stream.getInt32();
    const int matchCount = stream.getInt32();
    if (!counter.holds(matchCount, kIdBytes))
        return false;
    std::vector<int> ids;
    for (int i = 0; i < matchCount; ++i)
        ids.push_back(stream.getInt32());
    // Not checked with holds(), because the hits lie in records of their own: a count that is too
    // high ends at the first missing key.
    const int hitCount = stream.getInt32();
    if (!counter.close())
        return false;
    // A match added later takes the id after the highest, so no stored id may be the last one.
    if (std::ranges::find(ids, std::numeric_limits<int>::max()) != ids.end()) {
        getErrorHandler()->setError(zv_errs::ERR_INVALID_CDB_FILE, cdb.getIndexFileName(),
                                    std::string(kCounterKey) + ": a match id of " +
                                        std::to_string(std::numeric_limits<int>::max()) +
                                        ", which leaves no id for the next match");
        return false;
    }

    // Filled by the hits and then used by the matches, so the hits must be loaded first.
    HitRefMap changed;
    for (int n = 1; n <= hitCount; ++n) {
        if (!loadHitRecord(cdb, n, changed))
            return false;
    }
    for (const int id : ids) {
        // The -1 of a match that was empty when saved: there is no record to read.
        if (id < 0)
            continue;
        auto* body = new zv_ms1quant_match_body(*this);
        const zv_ms1quant_match match(body);
        if (!body->loadFromCdb(cdb, static_cast<std::uint64_t>(id), cacheFile, changed))
            return false;
        // Reached only when its record has loaded, so a match that failed does not enter the
        // collection.
        storeLoadedMatch(match);
    }
    // Loaded keys must not meet the keys of matches added later.
    nextMatchId =
        std::max({nextMatchId, storedNextId, ids.empty() ? 0 : *std::ranges::max_element(ids) + 1});

    StoredRecord statuses(cdb, kStatusKey, *getErrorHandler());
    if (!statuses.open())
        return false;
    const int statusCount = statuses.stream().getInt32();
    if (!statuses.holds(statusCount, kStatusBytes))
        return false;
    for (int i = 0; i < statusCount; ++i) {
        zv_ms1quant_peptide_status_body status;
        status.loadFromCacheStream(statuses.stream());
        peptideStatuses.assign(status.query, status.rank, status.component, status.status);
    }
    // Statuses were assigned in the order of the record, so any sorted order made earlier no
    // longer holds.
    statusOrderStale_ = true;
    if (!statuses.close())
        return false;

    zv_ms1quant_average_results_body average;
    bool found = false;
    // Absence and failure are told apart: the result is false only for a failed read, while the
    // flag says whether there were average results at all.
    if (!average.loadFromCdb(cdb, found))
        return false;
    if (found) {
        averageResults = zv_ms1quant_average_results(average);
        haveAverageResults = true;
    }
    // Only found() is asked of the record, and the text is then fetched directly. Without the key
    // the current value stays as it is.
    if (StoredRecord fixes(cdb, kFixesKey, *getErrorHandler()); fixes.found())
        fixesApplied = cdb.getValueFromKey(kFixesKey);
    return timeAlignment.body().loadFromCdb(cdb);
}

bool zv_ms1quantitation::loadCdbFile(const std::string& cdbFile, const std::string& cacheFile) {
    const bool loaded = guardedLoad([&] {
        zv_tinycdb cdb(cdbFile.c_str(), kFormatVersion, nullptr);
        if (!cdb.openIndexFile(false)) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_MS1QUANT_CDB_MISSING_KEY, cdbFile,
                                        kCounterKey);
            getErrorHandler()->appendErrors(*cdb.getErrorHandler());
            return false;
        }
        auto cache = std::make_shared<zv_cache_file>();
        if (!cache->open(cacheFile, zv_cache_file::OPEN_FLAG_READ_ONLY)) {
            getErrorHandler()->appendErrors(*cache->getErrorHandler());
            return false;
        }
        // Must be set before the records are read, because loadCdbRecords hands this member to
        // each match. The parameter of the same name is the path, hence the explicit this.
        this->cacheFile = cache;
        return loadCdbRecords(cdb);
    });
    // Runs after a failed load too, so that the groups agree with whatever matches were read.
    rebuildGroups();
    // The reasons are the files' own warnings: the last is repeated in an error, for the
    // quantitation is not what was saved.
    if (!loaded)
        getErrorHandler()->setError(zv_errs::ERR_KTX_MS1QUANTITATION_FAILEDINIT,
                                    "cannot load the results of " + cdbFile + " and " + cacheFile +
                                        ": " + getErrorHandler()->getErrorText());
    return loaded;
}

// Turns a standard exception into a recorded error and false, so callers handle it like any other
// failed load. Exceptions of other types pass through.
bool zv_ms1quantitation::guardedLoad(const std::function<bool()>& load) {
    try {
        return load();
    } catch (const std::exception& error) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_MS1QUANTITATION_FAILEDINIT, error.what());
        return false;
    }
}

std::unique_ptr<zv_ms1quantitation> zv_ms1quantitation::openQuantitationCdbResults(
    const zv_peptidesummary& summary, const zv_quant_method& method, const std::string& cdbFile,
    const std::string& cacheFile, const zv_quant_method* resultsMethod) {
    return openResults(summary, method, resultsMethod, [&](zv_ms1quantitation& quantitation) {
        // The result is dropped on purpose of the signature, which returns nothing: a failed load
        // shows only in the error handler of the quantitation.
        quantitation.loadCdbFile(cdbFile, cacheFile);
    });
}

// Always returns an object, even when the settings are refused or the load fails, so callers must
// look at its error handler and not test for null.
std::unique_ptr<zv_ms1quantitation>
zv_ms1quantitation::openResults(const zv_peptidesummary& summary, const zv_quant_method& method,
                                const zv_quant_method* resultsMethod,
                                const std::function<void(zv_ms1quantitation&)>& load) {
    auto quantitation = std::make_unique<zv_ms1quantitation>(summary, method);
    // The new quantitation serves as the target, so the reason for a refusal travels with the
    // object returned. Nothing has been loaded into it then.
    if (resultsMethod != nullptr && !canHandleSettings(resultsMethod, &method, quantitation.get()))
        return quantitation;
    load(*quantitation);
    // Has to follow the load, as it works on what was loaded, and it runs whether or not the load
    // succeeded.
    quantitation->applyThresholdsAndComplete();
    return quantitation;
}

} // namespace zentavo
