// What the SQL summary cache gives of the relations between proteins: the families, same-sets
// and subsets of a protein, the clustering tree of a hit, and the proteins of a match.

#include <algorithm>
#include <set>
#include <span>
#include <tuple>
#include <utility>

#include "kestrix/results/results_database.hpp"
#include "platform/text.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

namespace {

using KeySet = std::set<std::int64_t>;

/// `column` IN the keys, with the values to bind appended to `values`; an empty set as a false
/// condition, so that nothing is selected. As many values are bound as the smallest of a few list
/// sizes that holds the keys, so that the statement is prepared once for each size rather than for
/// each protein: the list is filled up with its first key, which IN counts once. Keys are numbers
/// of our own, so more than the largest size stand in the text as literals.
std::string inCondition(std::string_view column, const KeySet& keys,
                        std::vector<SqlValue>& values) {
    constexpr std::size_t kKeyListSizes[] = {4, 16, 64, 256};
    if (keys.empty())
        return "0";
    std::string condition = std::string(column) + " IN(";
    const auto size =
        std::ranges::find_if(kKeyListSizes, [&](std::size_t fits) { return fits >= keys.size(); });
    if (size == std::end(kKeyListSizes)) {
        const char* separator = "";
        for (const std::int64_t key : keys) {
            condition.append(separator).append(std::to_string(key));
            separator = ",";
        }
        return condition + ')';
    }
    for (std::size_t n = 0; n < *size; ++n)
        condition += n == 0 ? "?" : ",?";
    for (const std::int64_t key : keys)
        values.emplace_back(key);
    values.insert(values.end(), *size - keys.size(), SqlValue(*keys.begin()));
    return condition + ')';
}

/// (protein key, related protein key), in the order of the statement.
using Relations = std::vector<std::pair<std::int64_t, std::int64_t>>;

/// Groups loaded with statements of their own before every group's rows are read in one pass:
/// more than the hits that a reader of the first page of a summary shows.
constexpr std::size_t kMostGroupsReadAlone = 128;

constexpr std::string_view kMasterHitStatement =
    "SELECT cached_protein_inference__master_accessions.hit_id "
    "FROM cached_protein_inference__master_accessions "
    "WHERE (((cached_protein_inference__master_accessions.params_id=?) AND "
    "(cached_protein_inference__master_accessions.db_id=?)) AND "
    "(cached_protein_inference__master_accessions.accession_str=?))";

constexpr std::string_view kFirstProteinStatement =
    "SELECT cached_protein_inference__accessions.protein_id "
    "FROM cached_protein_inference__accessions "
    "WHERE (((cached_protein_inference__accessions.params_id=?) AND "
    "(cached_protein_inference__accessions.hit_id=?)) AND "
    "(cached_protein_inference__accessions.protein_index=0))";

/// The first hit that names the protein as its master, as the statement finds it through the
/// key's index; -1 for none.
std::int64_t storedMasterHit(const StoredGroups& stored, const std::string& accession, int db) {
    const auto found = std::ranges::lower_bound(
        stored.masterHits, std::tie(db, accession), {}, [](const StoredGroups::MasterHit& master) {
            return std::tie(master.database, master.accession);
        });
    return found != stored.masterHits.end() && found->database == db &&
                   found->accession == accession
               ? found->hit
               : -1;
}

/// How a statement of a load orders the relations of several proteins.
enum class RelationOrder { byMember, byProteinThenMember };

/// The relations of the proteins `keys` as the statement of a load gives them: for each key in
/// ascending order, its list in member order, then, ordered by member alone, the lists merged.
Relations storedRelations(std::span<const StoredGroups::Relation> table, const KeySet& keys,
                          RelationOrder order) {
    std::vector<StoredGroups::Relation> rows;
    for (const std::int64_t key : keys) {
        const auto ofKey =
            std::ranges::equal_range(table, key, {}, &StoredGroups::Relation::protein);
        rows.insert(rows.end(), ofKey.begin(), ofKey.end());
    }
    if (order == RelationOrder::byMember)
        std::ranges::stable_sort(rows, {}, &StoredGroups::Relation::member);
    Relations relations;
    relations.reserve(rows.size());
    for (const StoredGroups::Relation& row : rows)
        relations.emplace_back(row.protein, row.related);
    return relations;
}

} // namespace

void zv_peptidesumsql::recordInAccessionIndex(std::int64_t key, const DbAccession& protein) const {
    readCaches().accessionIndex[protein.first][protein.second] = key;
}

void zv_peptidesumsql::loadInferenceGroups(const std::string& accession, int db) const {
    SqlReadCaches& caches = readCaches();
    if (caches.groupsLoaded) {
        const auto database = caches.accessionIndex.find(db);
        if (database != caches.accessionIndex.end() && database->second.contains(accession))
            return;
    }
    caches.accessionIndex.clear();
    caches.groups.clear();
    // A walk over every hit loads the groups of each, with several statements apiece, where one
    // pass of each table reads them all: it is made once more groups were loaded than a reader
    // of the first hits needs.
    if (!caches.storedGroups && !caches.noStoredGroups &&
        caches.groupsReadAlone >= kMostGroupsReadAlone)
        readStoredGroups();
    if (!caches.storedGroups)
        ++caches.groupsReadAlone;
    const StoredGroups* const stored = caches.storedGroups ? &*caches.storedGroups : nullptr;

    const std::int64_t masterHit =
        stored ? storedMasterHit(*stored, accession, db)
               : connection_->selectInteger(kMasterHitStatement, {paramsId_, db, accession}, -1);
    std::int64_t ignoredKey = kNoProteinId;
    const std::int64_t hit =
        masterHit != -1 ? masterHit : findHitOfAccession(accession, db, ignoredKey);
    std::int64_t key = kNoProteinId;
    if (!stored) {
        key = connection_->selectInteger(kFirstProteinStatement, {paramsId_, hit}, kNoProteinId);
    } else if (const auto first = std::ranges::lower_bound(
                   stored->firstProteins, hit, {}, &std::pair<std::int64_t, std::int64_t>::first);
               first != stored->firstProteins.end() && first->first == hit) {
        key = first->second;
    }
    caches.accessionIndex[db][accession] = key;

    InferenceGroups& groups = caches.groups;
    const auto addRelated = [&](const Relations& relations, auto& lists, KeySet* reached) {
        for (const auto& [protein, related] : relations) {
            const DbAccession relative = lookupProtein(related);
            recordInAccessionIndex(related, relative);
            lists[protein].push_back(relative);
            if (reached)
                reached->insert(related);
        }
    };

    // All rows are fetched before any protein is looked up: a look-up may attach a results
    // database, and SQLite cannot detach another one while a statement still reads. A malformed
    // record spoils the groups of the protein loaded alone, which keep the rows read before it.
    // A failure of another kind stops the connection, as that of any statement does.
    const auto readRelations = [&](const std::string& statement, std::span<const SqlValue> values,
                                   std::string_view table, const auto& relationOf) {
        const auto fetch = [&](SqlRows& rows) {
            Relations relations;
            for (; rows; rows.next())
                relations.push_back(relationOf(rows));
            return relations;
        };
        auto rows = connection_->runWithUnrecorded(statement, values);
        Relations relations = fetch(rows);
        if (rows.failed() && !rows.failedOnDamage()) {
            rows = connection_->runWith(statement, values);
            relations = fetch(rows);
        } else if (rows.failedOnDamage()) {
            warnOfUnreadableRow(
                concat("the groups of protein ", std::to_string(key), " in ", table));
        }
        return relations;
    };

    KeySet proteins{key};
    Relations families;
    if (stored) {
        families = storedRelations(stored->families, proteins, RelationOrder::byMember);
    } else {
        const SqlValue values[] = {paramsId_, key};
        families =
            readRelations("SELECT cached_protein_inference__protein_families.family_protein_id "
                          "FROM cached_protein_inference__protein_families "
                          "WHERE ((cached_protein_inference__protein_families.params_id=?) AND "
                          "(cached_protein_inference__protein_families.protein_id=?)) "
                          "ORDER BY cached_protein_inference__protein_families.member_id ASC",
                          values, "cached_protein_inference__protein_families",
                          [key](const SqlRows& row) { return std::pair(key, row.integer(0)); });
    }
    addRelated(families, groups.family, &proteins);

    const auto relationsOf = [&](std::string_view table, std::string_view column,
                                 const KeySet& keys, std::string_view order) {
        const std::string name(table);
        std::vector<SqlValue> values{paramsId_};
        const std::string condition = inCondition(name + ".protein_id", keys, values);
        return readRelations("SELECT " + name + ".protein_id, " + name + '.' + std::string(column) +
                                 " FROM " + name + " WHERE ((" + name + ".params_id=?) AND (" +
                                 condition + ")) ORDER BY " + std::string(order),
                             values, table, [](const SqlRows& row) {
                                 return std::pair(row.integer(0), row.integer(1));
                             });
    };
    const auto sameSetsOf = [&](const KeySet& keys, RelationOrder order) {
        if (stored)
            return storedRelations(stored->sameSets, keys, order);
        return relationsOf("cached_protein_inference__protein_sameset", "sameset_protein_id", keys,
                           order == RelationOrder::byMember
                               ? "cached_protein_inference__protein_sameset.member_id ASC"
                               : "cached_protein_inference__protein_sameset.protein_id ASC, "
                                 "cached_protein_inference__protein_sameset.member_id ASC");
    };
    addRelated(sameSetsOf(proteins, RelationOrder::byMember), groups.sameSet, nullptr);
    KeySet subsets;
    addRelated(stored ? storedRelations(stored->subSets, proteins, RelationOrder::byMember)
                      : relationsOf("cached_protein_inference__protein_subset", "subset_protein_id",
                                    proteins,
                                    "cached_protein_inference__protein_subset.member_id ASC"),
               groups.subSet, &subsets);
    addRelated(stored ? storedRelations(stored->allSubSets, proteins, RelationOrder::byMember)
                      : relationsOf("cached_protein_inference__protein_all_subset",
                                    "all_subset_protein_id", proteins,
                                    "cached_protein_inference__protein_all_subset.member_id ASC"),
               groups.allSubSet, &subsets);
    addRelated(sameSetsOf(subsets, RelationOrder::byProteinThenMember), groups.sameSet, nullptr);
    caches.groupsLoaded = true;
}

bool zv_peptidesumsql::readStoredGroups() const {
    SqlReadCaches& caches = readCaches();
    StoredGroups stored;
    // Each statement reads the set's rows through the index of the table's key. A key stored as
    // anything but an integer, in a damaged cache, is compared by the statements of a single load
    // in ways that a look-up by number does not repeat: such tables are left to those statements.
    // So are they where a statement fails, as on a malformed record of a group that no question
    // may ask for.
    bool asNumbers = true;
    auto masters =
        connection_->runUnrecorded("SELECT masters.db_id, masters.accession_str, masters.hit_id, "
                                   "typeof(masters.accession_str)='text' "
                                   "FROM cached_protein_inference__master_accessions AS masters "
                                   "WHERE (masters.params_id=?)",
                                   {paramsId_});
    for (; masters && asNumbers; masters.next()) {
        const std::optional<std::int64_t> database = masters.wholeNumber(0);
        const std::optional<std::int64_t> hit = masters.wholeNumber(2);
        asNumbers = database && hit && masters.boolean(3);
        // No question names a database beyond an int.
        if (!asNumbers || !std::in_range<int>(*database))
            continue;
        stored.masterHits.push_back({static_cast<int>(*database), masters.text(1), *hit});
    }
    std::ranges::sort(stored.masterHits, {}, [](const StoredGroups::MasterHit& master) {
        return std::tie(master.database, master.accession, master.hit);
    });
    bool failed = masters.failed();
    // Done with before the next statement runs.
    masters = SqlRows();
    auto leads = failed ? SqlRows()
                        : connection_->runUnrecorded(
                              "SELECT accessions.hit_id, accessions.protein_id "
                              "FROM cached_protein_inference__accessions AS accessions "
                              "WHERE ((accessions.params_id=?) AND (accessions.protein_index=0))",
                              {paramsId_});
    for (; leads && asNumbers; leads.next()) {
        const std::optional<std::int64_t> hit = leads.wholeNumber(0);
        asNumbers = hit.has_value();
        if (asNumbers)
            stored.firstProteins.emplace_back(*hit,
                                              leads.isNull(1) ? kNoProteinId : leads.integer(1));
    }
    failed = failed || leads.failed();
    leads = SqlRows();
    // The key allows one first protein to a hit.
    std::ranges::stable_sort(stored.firstProteins, {},
                             &std::pair<std::int64_t, std::int64_t>::first);
    const auto readRelations = [&](std::string_view table, std::string_view column,
                                   std::vector<StoredGroups::Relation>& relations) {
        if (failed)
            return;
        const std::string statement =
            concat("SELECT stored.protein_id, stored.member_id, stored.", column, " FROM ", table,
                   " AS stored WHERE (stored.params_id=?)");
        auto rows = connection_->runUnrecorded(statement, {paramsId_});
        for (; rows && asNumbers; rows.next()) {
            const std::optional<std::int64_t> protein = rows.wholeNumber(0);
            const std::optional<std::int64_t> member = rows.wholeNumber(1);
            asNumbers = protein && member;
            if (asNumbers)
                relations.push_back({*protein, *member, rows.integer(2)});
        }
        failed = rows.failed();
        std::ranges::stable_sort(relations, {}, [](const StoredGroups::Relation& relation) {
            return std::pair(relation.protein, relation.member);
        });
    };
    readRelations("cached_protein_inference__protein_families", "family_protein_id",
                  stored.families);
    readRelations("cached_protein_inference__protein_sameset", "sameset_protein_id",
                  stored.sameSets);
    readRelations("cached_protein_inference__protein_subset", "subset_protein_id", stored.subSets);
    readRelations("cached_protein_inference__protein_all_subset", "all_subset_protein_id",
                  stored.allSubSets);
    if (!asNumbers || failed || !connection_->ok()) {
        caches.noStoredGroups = true;
        return false;
    }
    caches.storedGroups = std::move(stored);
    return true;
}

bool zv_peptidesumsql::getInferenceGroups(const std::string& accession, int db,
                                          ProteinKeyList& family, ProteinKeyList& sameSet,
                                          ProteinKeyList& subSet, ProteinKeyList& allSubSet) const {
    const std::lock_guard lock(mutex_);
    loadInferenceGroups(accession, db);
    const SqlReadCaches& caches = readCaches();
    const std::int64_t key = caches.accessionIndex.at(db).at(accession);
    const auto copyOf = [&](const auto& lists) {
        const auto found = lists.find(key);
        return found == lists.end() ? ProteinKeyList() : found->second;
    };
    family = copyOf(caches.groups.family);
    sameSet = copyOf(caches.groups.sameSet);
    subSet = copyOf(caches.groups.subSet);
    allSubSet = copyOf(caches.groups.allSubSet);
    return true;
}

bool zv_peptidesumsql::getProteinHitTree(int hit, std::string /*accession*/, int /*db*/,
                                         std::vector<int>& left, std::vector<int>& right,
                                         std::vector<double>& distance, int method) const {
    left.clear();
    right.clear();
    distance.clear();
    const std::lock_guard lock(mutex_);
    for (auto rows = connection_->run(
             "SELECT cached_protein_inference__protein_hit_tree.\"left\", "
             "cached_protein_inference__protein_hit_tree.\"right\", "
             "cached_protein_inference__protein_hit_tree.distance "
             "FROM cached_protein_inference__protein_hit_tree "
             "INNER JOIN cached_protein_inference__accessions ON "
             "((cached_protein_inference__protein_hit_tree.params_id="
             "cached_protein_inference__accessions.params_id) AND "
             "(cached_protein_inference__protein_hit_tree.protein_id="
             "cached_protein_inference__accessions.protein_id)) "
             "WHERE ((((cached_protein_inference__protein_hit_tree.params_id=?) AND "
             "(cached_protein_inference__protein_hit_tree.tree_cluster_method=?)) AND "
             "(cached_protein_inference__accessions.hit_id=?)) AND "
             "(cached_protein_inference__accessions.protein_index=0)) "
             "ORDER BY cached_protein_inference__protein_hit_tree.rowid ASC",
             {paramsId_, method, hit});
         rows; rows.next()) {
        left.push_back(static_cast<int>(rows.integer(0)));
        right.push_back(static_cast<int>(rows.integer(1)));
        distance.push_back(rows.real(2));
    }
    return true;
}

std::string zv_peptidesumsql::getProteinsForQP(int query, int rank, bool quoted) const {
    const std::string_view quote = quoted ? "\"" : "";
    const std::string_view separator = quoted ? " " : "  ";
    // A match of an appended results file is named by the hits and proteins of its own file:
    // the same local query number in another file is another spectrum.
    int localQuery = query;
    int fileId = 1;
    if (!resultsFile_.getSrcQueryAndFileIdForMultiFile(query, localQuery, fileId) ||
        localQuery < 1) {
        localQuery = query;
        fileId = 1;
    }
    // The results database is read, so the list of attached files must not change meanwhile.
    const std::lock_guard lock(mutex_);
    const std::string schema = attachedSchema(fileId - 1);
    if (schema.empty())
        return {};
    std::string text;
    for (auto rows = connection_->run(
             "SELECT hit.hit_id, protein.accession_str "
             "FROM cached_protein_inference__q_p_list "
             "INNER JOIN " +
                 schema +
                 ".pmf_hit__proteins AS hit ON "
                 "(cached_protein_inference__q_p_list.hit_id=hit.hit_id) "
                 "INNER JOIN " +
                 schema +
                 ".protein__data AS protein ON (protein.protein_id=hit.protein_id) "
                 "WHERE (((((cached_protein_inference__q_p_list.params_id=?) AND "
                 "(protein.is_decoy=?)) AND (cached_protein_inference__q_p_list.query_shift=?)) "
                 "AND (cached_protein_inference__q_p_list.local_q=?)) AND "
                 "(cached_protein_inference__q_p_list.p=?)) "
                 "ORDER BY cached_protein_inference__q_p_list.rowid ASC, hit.rowid ASC",
             {paramsId_, decoy_, query - localQuery, localQuery, rank});
         rows; rows.next()) {
        text.append(std::to_string(rows.integer(0)))
            .append(":")
            .append(quote)
            .append(rows.textView(1))
            .append(quote)
            .append(separator);
    }
    return text;
}

} // namespace kestrix_internal
