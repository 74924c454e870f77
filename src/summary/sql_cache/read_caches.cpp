// The protein look-ups that every reader of the SQL summary cache shares, and the bookkeeping of
// the rows it keeps.

#include "summary/sql_cache/read_caches.hpp"

#include <algorithm>

#include "summary/sql_cache/peptide_summary_sql.hpp"

#include "kestrix/results/results_database.hpp"
#include "kestrix/server_config/database_type.hpp"
#include "platform/text.hpp"
#include "sql/shared_connection.hpp"

namespace kestrix_internal {

namespace {

/// Far more proteins than a summary shows; only a damaged cache names more.
constexpr std::size_t kMostProteinRefs = std::size_t{1} << 20;

} // namespace

bool AllProteinMatches::add(std::int64_t protein, std::int64_t query, std::int64_t rank,
                            bool ignored) {
    const std::uint64_t rankCode = zigzag(rank);
    if (rankCode >> 63 != 0)
        return false;
    const std::size_t match = ranks_.size();
    if (!last_ || protein != lastProtein_) {
        const auto [entry, added] = proteins_.try_emplace(protein, match, match);
        if (!added)
            return false;
        lastProtein_ = protein;
        last_ = &entry->second;
    }
    queries_.push_back(zigzag(query));
    ranks_.push_back(rankCode << 1 | (ignored ? 1 : 0));
    last_->second = match + 1;
    return true;
}

void AllProteinMatches::finish() {
    queries_.shrinkToFit();
    ranks_.shrinkToFit();
    // Keys further on than this, which only a damaged cache stores, are kept in the map.
    const std::int64_t mostPlaces = 2 * static_cast<std::int64_t>(proteins_.size()) + 1024;
    const bool close = std::ranges::all_of(proteins_, [&](const auto& protein) {
        return protein.first >= 0 && protein.first < mostPlaces;
    });
    if (!close || proteins_.empty())
        return;
    std::int64_t last = 0;
    for (const auto& [protein, matches] : proteins_)
        last = std::max(last, protein);
    byKey_.assign(static_cast<std::size_t>(last) + 1, {0, 0});
    for (const auto& [protein, matches] : proteins_)
        byKey_[static_cast<std::size_t>(protein)] = matches;
    placedByKey_ = true;
    last_ = nullptr;
    decltype(proteins_)().swap(proteins_);
}

const std::pair<std::size_t, std::size_t>*
AllProteinMatches::matchesOf(std::int64_t protein) const {
    if (placedByKey_) {
        return protein >= 0 && static_cast<std::uint64_t>(protein) < byKey_.size()
                   ? &byKey_[static_cast<std::size_t>(protein)]
                   : nullptr;
    }
    const auto found = proteins_.find(protein);
    return found == proteins_.end() ? nullptr : &found->second;
}

void SqlReadCaches::useParamsId(int id) {
    if (id == paramsId)
        return;
    clearRows();
    paramsId = id;
}

void SqlReadCaches::clearRows() {
    accessionIndex.clear();
    groups.clear();
    groupsLoaded = false;
    groupsReadAlone = 0;
    storedGroups.reset();
    noStoredGroups = false;
    accessions.clear();
    boldAndCheckbox.clear();
    familyData.clear();
    ignoredQueries.clear();
    allProteinMatches.reset();
    proteinsReadAlone = 0;
    storedProteins.reset();
    noStoredProteins = false;
    proteinRowsReadAlone = 0;
    proteinMatchPages.reset();
    proteinMatchPagesConnection.reset();
    noProteinMatchPages = false;
    noProteinMatchesPass = false;
    familyProteins.reset();
    memberPages.reset();
    memberPagesConnection.reset();
    noMemberPages = false;
    noFamilyProteins = false;
    qpLists.clear();
    qpInfo.clear();
    qpInfoPending.clear();
    qpInfoPendingKeys.clear();
    sharedAllQPinfo.store(nullptr, std::memory_order_release);
    allQPinfo.reset();
    qpInfoBatched = 0;
    noQPinfoPass = false;
    qpInfoPages.reset();
    qpInfoPagesConnection.reset();
    noQPinfoPages = false;
    lastQPinfo.reset();
    hitsOfProteins.reset();
    leadingHits.clear();
    leadingHitsEnd = 0;
    leadingHitsHold = true;
    hasHitsBelowFirst.reset();
    misc.reset();
    generalStats.reset();
    hitCounts.reset();
}

std::string zv_peptidesumsql::resultsTable(int fileIndex, std::string_view table) const {
    const std::string schema = attachedSchema(fileIndex);
    return schema.empty() ? schema : schema + '.' + std::string(table);
}

void SqlReadCaches::keepAllQPinfo(AllQPinfo all, bool share) {
    sharedAllQPinfo.store(nullptr, std::memory_order_release);
    allQPinfo = std::make_shared<const AllQPinfo>(std::move(all));
    if (!share)
        return;
    sharedAllQPinfoKept.push_back(allQPinfo);
    sharedAllQPinfo.store(allQPinfo.get(), std::memory_order_release);
}

SqlReadCaches& zv_peptidesumsql::readCaches() const {
    readCaches_.useParamsId(paramsId_);
    return readCaches_;
}

DbAccession zv_peptidesumsql::lookupProtein(std::int64_t key) const {
    SqlReadCaches& caches = readCaches();
    if (const auto found = caches.proteinRefs.find(key); found != caches.proteinRefs.end())
        return found->second.protein;

    DbAccession protein{-1, std::string()};
    int storedDatabase = -1;
    // Without its results database (one that cannot be attached) no protein is known.
    const std::string table = key >= 0 ? resultsTable(fileIndexOfKey(key), "protein__data") : "";
    if (!table.empty()) {
        auto rows = connection_->run("SELECT protein.db_id, protein.accession_str FROM " + table +
                                         " AS protein WHERE ((protein.is_decoy=?) AND "
                                         "(protein.protein_id=?))",
                                     {decoy_, proteinIdOfKey(key)});
        if (rows) {
            int database = static_cast<int>(rows.integer(0));
            storedDatabase = database;
            if (resultsFile_.getDatabaseType(database) == zentavo::SLREF) {
                // The summary names such proteins by the spectral library that they serve.
                const auto library = referenceToLibrary_.find(database);
                database = library == referenceToLibrary_.end() ? 0 : library->second;
            }
            protein = {database, rows.text(1)};
        }
    }
    // Every protein of a summary is asked for again and again; a bound keeps a damaged cache
    // that names millions of keys from growing this without end.
    if (caches.proteinRefs.size() >= kMostProteinRefs)
        caches.proteinRefs.clear();
    caches.proteinRefs.emplace(key, SqlReadCaches::ProteinRef{protein, storedDatabase});
    return protein;
}

void zv_peptidesumsql::recordLeadingHits(std::int64_t firstHit, std::int64_t lastHit,
                                         std::span<const std::pair<int, std::int64_t>> rows) const {
    SqlReadCaches& caches = readCaches();
    if (!caches.leadingHitsHold || firstHit != caches.leadingHitsEnd + 1)
        return;
    for (const auto& [hit, key] : rows) {
        const auto found = caches.proteinRefs.find(key);
        // A protein that its results database lacks is in no answer; one forgotten meanwhile
        // leaves a gap.
        if (found == caches.proteinRefs.end()) {
            caches.leadingHitsHold = false;
            return;
        }
        if (found->second.storedDatabase == -1)
            continue;
        const auto [entry, added] = caches.leadingHits[found->second.storedDatabase].try_emplace(
            found->second.protein.second, hit, key);
        // Which of the two the pass would give depends on the order of their rows.
        if (!added && entry->second.first == hit && entry->second.second != key)
            caches.leadingHitsHold = false;
    }
    caches.leadingHitsEnd = lastHit;
}

std::optional<std::pair<int, std::int64_t>>
zv_peptidesumsql::findInLeadingHits(const std::string& accession, int storedDatabase) const {
    SqlReadCaches& caches = readCaches();
    // A protein that several files hold is found in the first file, whatever its hit.
    if (caches.hitsOfProteins || resultsFile_.getNumberOfResfiles() != 1 ||
        caches.leadingHitsEnd == 0)
        return std::nullopt;
    if (!caches.hasHitsBelowFirst)
        caches.hasHitsBelowFirst =
            connection_->selectInteger(
                "SELECT count(1) FROM cached_protein_inference__accessions "
                "WHERE ((cached_protein_inference__accessions.params_id=?) AND "
                "(cached_protein_inference__accessions.hit_id<1))",
                {paramsId_}, 1) != 0;
    if (*caches.hasHitsBelowFirst || !caches.leadingHitsHold)
        return std::nullopt;
    const auto proteins = caches.leadingHits.find(storedDatabase);
    if (proteins == caches.leadingHits.end())
        return std::nullopt;
    const auto found = proteins->second.find(accession);
    if (found == proteins->second.end())
        return std::nullopt;
    return found->second;
}

const HitsOfProteins& zv_peptidesumsql::loadHitsOfProteins() const {
    SqlReadCaches& caches = readCaches();
    if (caches.hitsOfProteins)
        return *caches.hitsOfProteins;
    // One pass over the proteins of every hit answers every later question. A protein that
    // several files hold is found in the first; one of several hits, in the first hit.
    HitsOfProteins& hits = caches.hitsOfProteins.emplace();
    for (int file = 0; file < resultsFile_.getNumberOfResfiles(); ++file) {
        const std::string table = resultsTable(file, "protein__data");
        if (table.empty())
            continue;
        const std::int64_t firstKey = packCacheKey(file, 0);
        const std::string select =
            "SELECT cached_protein_inference__accessions.hit_id, "
            "cached_protein_inference__accessions.protein_id, protein.db_id, "
            "protein.accession_str FROM cached_protein_inference__accessions "
            "INNER JOIN " +
            table +
            " AS protein ON (protein.protein_id="
            "(cached_protein_inference__accessions.protein_id-?)) "
            "WHERE ((((cached_protein_inference__accessions.params_id=?) AND "
            "(cached_protein_inference__accessions.protein_id>=?)) AND "
            "(cached_protein_inference__accessions.protein_id<=?)) AND "
            "(protein.is_decoy=?))";
        constexpr std::string_view kOrder =
            " ORDER BY cached_protein_inference__accessions.hit_id ASC, "
            "cached_protein_inference__accessions.rowid ASC";
        const SqlValue values[] = {firstKey, paramsId_, firstKey, firstKey + kProteinIdMask,
                                   decoy_};
        const auto take = [](SqlRows& rows, HitsOfProteins& into) {
            for (; rows; rows.next()) {
                // A hit stored as no whole number, in a damaged cache, is none that a block of
                // hits or a statement for one hit finds.
                if (const std::optional<std::int64_t> hit = rows.wholeNumber(0))
                    into[static_cast<int>(rows.integer(2))].try_emplace(
                        rows.text(3), static_cast<int>(*hit), rows.integer(1));
            }
        };
        HitsOfProteins ofFile;
        const std::string pass = concat(select, kOrder);
        auto rows = connection_->runWithUnrecorded(pass, values);
        take(rows, ofFile);
        if (rows.failed() && !rows.failedOnDamage()) {
            // A failure of another kind stops the connection, as that of any statement does.
            ofFile.clear();
            rows = connection_->runWith(pass, values);
            take(rows, ofFile);
        } else if (rows.failedOnDamage()) {
            // A malformed record spoils the hit that it belongs to alone: each hit is read by
            // itself, in the order of the pass, which its index lists without reading a record.
            ofFile.clear();
            rows = SqlRows();
            readHitsOfProteinsByHit(
                concat(select, " AND (cached_protein_inference__accessions.hit_id=?)", kOrder),
                values, take, ofFile);
        }
        for (auto& [database, proteins] : ofFile)
            hits[database].merge(proteins);
    }
    return hits;
}

template <class Take>
void zv_peptidesumsql::readHitsOfProteinsByHit(const std::string& ofHitStatement,
                                               std::span<const SqlValue> values, const Take& take,
                                               HitsOfProteins& hits) const {
    constexpr std::string_view kHits =
        "SELECT DISTINCT accessions.hit_id FROM cached_protein_inference__accessions AS "
        "accessions WHERE (accessions.params_id=?) ORDER BY accessions.hit_id ASC";
    std::vector<std::int64_t> hitIds;
    const auto listHits = [&hitIds](SqlRows& ids) {
        for (; ids; ids.next()) {
            if (const std::optional<std::int64_t> hit = ids.wholeNumber(0))
                hitIds.push_back(*hit);
        }
    };
    auto ids = readTellingDamage(kHits, {paramsId_}, listHits, [&hitIds] { hitIds.clear(); });
    if (ids.failedOnDamage()) {
        // The hits listed before the malformed entry are read; those after it are not known.
        warnOfUnreadableRow(concat("the hits of parameter set ", std::to_string(paramsId_),
                                   " in cached_protein_inference__accessions"));
    }
    ids = SqlRows();
    std::vector<SqlValue> withHit(values.begin(), values.end());
    withHit.push_back(nullptr);
    for (const std::int64_t hit : hitIds) {
        withHit.back() = hit;
        HitsOfProteins ofHit;
        auto rows = connection_->runWithUnrecorded(ofHitStatement, withHit);
        take(rows, ofHit);
        if (rows.failedOnDamage()) {
            warnOfUnreadableRow(concat("the proteins of hit ", std::to_string(hit),
                                       " in cached_protein_inference__accessions"));
            continue;
        }
        if (rows.failed()) {
            ofHit.clear();
            rows = connection_->runWith(ofHitStatement, withHit);
            take(rows, ofHit);
            if (!connection_->ok())
                return;
        }
        for (auto& [database, proteins] : ofHit)
            hits[database].merge(proteins);
    }
}

int zv_peptidesumsql::findHitOfAccession(const std::string& accession, int database,
                                         std::int64_t& key) const {
    key = kNoProteinId;
    const auto reference = libraryToReference_.find(database);
    const int searchedFirst = reference == libraryToReference_.end() ? database : reference->second;
    if (const auto leading = findInLeadingHits(accession, searchedFirst)) {
        key = leading->second;
        return leading->first;
    }
    const HitsOfProteins& hits = loadHitsOfProteins();
    // The proteins of a spectral library stand under its reference database, or under its own,
    // as the summary looks them up.
    for (const int searched : {searchedFirst, database}) {
        const auto proteins = hits.find(searched);
        if (proteins == hits.end())
            continue;
        if (const auto found = proteins->second.find(accession); found != proteins->second.end()) {
            key = found->second.second;
            return found->second.first;
        }
    }
    return -1;
}

} // namespace kestrix_internal
