// What the SQL summary cache gives of the relations between proteins: the families, same-sets
// and subsets of a protein, the clustering tree of a hit, and the proteins of a match.

#include <algorithm>
#include <set>
#include <utility>

#include "kestrix/results/results_database.hpp"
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

/// All rows are fetched before any protein is looked up: a look-up may attach a results
/// database, and SQLite cannot detach another one while a statement still reads.
Relations fetchRelations(SqlRows rows) {
    Relations relations;
    for (; rows; rows.next())
        relations.emplace_back(rows.integer(0), rows.integer(1));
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

    const std::int64_t masterHit = connection_->selectInteger(
        "SELECT cached_protein_inference__master_accessions.hit_id "
        "FROM cached_protein_inference__master_accessions "
        "WHERE (((cached_protein_inference__master_accessions.params_id=?) AND "
        "(cached_protein_inference__master_accessions.db_id=?)) AND "
        "(cached_protein_inference__master_accessions.accession_str=?))",
        {paramsId_, db, accession}, -1);
    std::int64_t ignoredKey = kNoProteinId;
    const std::int64_t hit =
        masterHit != -1 ? masterHit : findHitOfAccession(accession, db, ignoredKey);
    const std::int64_t key =
        connection_->selectInteger("SELECT cached_protein_inference__accessions.protein_id "
                                   "FROM cached_protein_inference__accessions "
                                   "WHERE (((cached_protein_inference__accessions.params_id=?) AND "
                                   "(cached_protein_inference__accessions.hit_id=?)) AND "
                                   "(cached_protein_inference__accessions.protein_index=0))",
                                   {paramsId_, hit}, kNoProteinId);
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

    KeySet proteins{key};
    Relations families;
    for (auto rows =
             connection_->run("SELECT cached_protein_inference__protein_families.family_protein_id "
                              "FROM cached_protein_inference__protein_families "
                              "WHERE ((cached_protein_inference__protein_families.params_id=?) AND "
                              "(cached_protein_inference__protein_families.protein_id=?)) "
                              "ORDER BY cached_protein_inference__protein_families.member_id ASC",
                              {paramsId_, key});
         rows; rows.next())
        families.emplace_back(key, rows.integer(0));
    addRelated(families, groups.family, &proteins);

    const auto relationsOf = [&](std::string_view table, std::string_view column,
                                 const KeySet& keys, std::string_view order) {
        const std::string name(table);
        std::vector<SqlValue> values{paramsId_};
        const std::string condition = inCondition(name + ".protein_id", keys, values);
        return fetchRelations(connection_->runWith(
            "SELECT " + name + ".protein_id, " + name + '.' + std::string(column) + " FROM " +
                name + " WHERE ((" + name + ".params_id=?) AND (" + condition + ")) ORDER BY " +
                std::string(order),
            values));
    };
    addRelated(relationsOf("cached_protein_inference__protein_sameset", "sameset_protein_id",
                           proteins, "cached_protein_inference__protein_sameset.member_id ASC"),
               groups.sameSet, nullptr);
    KeySet subsets;
    addRelated(relationsOf("cached_protein_inference__protein_subset", "subset_protein_id",
                           proteins, "cached_protein_inference__protein_subset.member_id ASC"),
               groups.subSet, &subsets);
    addRelated(relationsOf("cached_protein_inference__protein_all_subset", "all_subset_protein_id",
                           proteins, "cached_protein_inference__protein_all_subset.member_id ASC"),
               groups.allSubSet, &subsets);
    addRelated(relationsOf("cached_protein_inference__protein_sameset", "sameset_protein_id",
                           subsets,
                           "cached_protein_inference__protein_sameset.protein_id ASC, "
                           "cached_protein_inference__protein_sameset.member_id ASC"),
               groups.sameSet, nullptr);
    caches.groupsLoaded = true;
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
