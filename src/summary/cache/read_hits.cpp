// Reads the values of one hit or one protein.

#include "results/text/text_results_access.hpp"
#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cdb_cache.hpp"
#include "summary/engine/results_engine.hpp"

#include <optional>

namespace kestrix_internal {

namespace key = cache_key;

namespace {

/// "3-1" as (3, 1); a missing number is -1.
std::optional<std::pair<int, int>> readIndexedMatch(std::string_view item) {
    // A part that is absent and a part that is not a number are told apart: 3 alone gives (3, -1),
    // while 3-x and 3-1-2 give nothing.
    const auto parts = split(trim(item), '-');
    const auto numberAt = [&](std::size_t i) {
        return i < parts.size() ? parseInteger(parts[i]) : -1;
    };
    const auto query = numberAt(0);
    const auto rank = numberAt(1);
    if (parts.size() > 2 || !query || !rank)
        return std::nullopt;
    return std::pair(*query, *rank);
}

/// False, adding nothing, for a malformed entry.
bool addIndexEntry(std::string_view entry, FindIndex& index) {
    // Takes the text before the first semicolon and leaves the matches in the entry, so a second
    // semicolon found there marks it as malformed. For example, Methyl;3-1,4-2 files the matches
    // (3, 1) and (4, 2) under Methyl.
    const std::string_view text = trim(takeField(entry, ';'));
    if (contains(entry, ';'))
        return false;
    // Collected apart from the index, so that a bad item late in the entry leaves nothing of it
    // behind.
    FindIndex::mapped_type matches;
    for (const std::string_view item : split(trim(entry), ',')) {
        const auto match = readIndexedMatch(item);
        if (!match)
            return false;
        matches.insert(matches.end(), *match);
    }
    // If the text is in the index already, the matches filed first stay and these are dropped; the
    // entry still counts as accepted.
    index.try_emplace(std::string(text), std::move(matches));
    return true;
}

} // namespace

int zv_peptidesumcdb::getNumHits() const {
    // Relaxed order is enough because the number stands alone and guards no other data. Threads
    // that get here together before it is known may each read the cache, and they store the same
    // number.
    if (const int known = numHits_.load(std::memory_order_relaxed); known != kNumHitsUnread)
        return known;
    bool found = false;
    const int stored = getIntFromKey(key::kNumHits, found);
    // A cache that lacks the count, or stores the number that stands for none read yet, is read
    // each time.
    if (found)
        numHits_.store(stored, std::memory_order_relaxed);
    return stored;
}

int zv_peptidesumcdb::getNumFamilyMembers() const {
    return getIntFromKey(key::kNumFamilyMembers);
}

void zv_peptidesumcdb::getTop50Scores(double* scores) const {
    if (!scores)
        return;
    const std::string stored = valueOf(key::kTopProteinScores);
    TokenReader reader(stored);
    // The caller must provide room for as many scores as TopProteinScores holds. Reading stops at
    // the first score that is missing or unreadable, and the places from there on keep what the
    // caller had in them.
    for (double& score : std::span(scores, std::tuple_size_v<TopProteinScores>)) {
        if (!reader.read(score))
            return;
    }
}

AccessionSet zv_peptidesumcdb::getAccessions(int hit, std::string& firstAccession,
                                             int& firstDb) const {
    ProteinKeyList proteins;
    readAccessionList(valueWithNeighbours(textOf(key::kHitAccessions, hit)), proteins);
    firstAccession.clear();
    AccessionSet accessions;
    for (auto& [database, accession] : proteins) {
        // The first accession that is not empty is picked in the order of the stored list. It is
        // copied before the move below empties the string. If there is none, firstAccession comes
        // back empty and firstDb keeps its old value.
        if (firstAccession.empty() && !accession.empty()) {
            firstAccession = accession;
            firstDb = database;
        }
        accessions.emplace(std::move(accession), database);
    }
    return accessions;
}

QueryRankList zv_peptidesumcdb::getQpList(int hit, bool ignored) const {
    return readPairList(
        valueWithNeighbours(textOf(ignored ? key::kHitIgnored : key::kHitMatches, hit)));
}

// The ignored matches follow the others, and nothing in the result marks where they begin.
QueryRankList zv_peptidesumcdb::getAllQpList(int hit) const {
    QueryRankList matches = getQpList(hit, /*ignored=*/false);
    const QueryRankList ignored = getQpList(hit, /*ignored=*/true);
    matches.insert(matches.end(), ignored.begin(), ignored.end());
    return matches;
}

// The database and the accession make up the key; the protein id is not used.
QueryRankList zv_peptidesumcdb::getQPlistForAccession(int db, const std::string& accession,
                                                      bool ignored,
                                                      std::int64_t /*proteinId*/) const {
    QueryRankList matches = readPairList(proteinRecordOf(textOf(
        ignored ? key::kProteinIgnored : key::kProteinMatches, QuotedAccession{db, accession})));
    // The protein's matches are loaded next, and each looks first at a few slots that are seldom
    // in the processor's cache: they are fetched now, while the matches before it are read.
    if (!ignored) {
        for (const auto& [query, rank] : matches)
            TextResultsAccess::prefetchQuery(resfile_, query);
    }
    return matches;
}

std::vector<std::pair<bool, bool>> zv_peptidesumcdb::getBoldAndCheckbox(int hit) const {
    std::vector<std::pair<bool, bool>> marks;
    const std::string stored = valueOf(textOf(key::kBoldAndCheckbox, hit));
    TokenReader reader(stored);
    // A mark is set by exactly 1, and any other number reads as false: 1, 0, 1, 1 gives (true,
    // false) and (true, true).
    for (int bold = 0, checkbox = 0; reader.read(bold, checkbox);)
        marks.emplace_back(bold == 1, checkbox == 1);
    return marks;
}

std::string zv_peptidesumcdb::getProteinMarks(const std::string& accession, int db) const {
    return getValueFromKey(textOf(key::kMarks, QuotedAccession{db, accession}));
}

QueryRankList zv_peptidesumcdb::getUnlistedMatches(const std::string& accession, int db) const {
    return readPairList(valueOf(textOf(key::kUnlisted, QuotedAccession{db, accession})));
}

// Returns true whether or not any group is stored, so a caller has to look at the lists to tell.
// The four records share one quoted accession and differ in their prefix.
bool zv_peptidesumcdb::getInferenceGroups(const std::string& accession, int db,
                                          ProteinKeyList& family, ProteinKeyList& sameSet,
                                          ProteinKeyList& subSet, ProteinKeyList& allSubSet) const {
    const QuotedAccession protein{db, accession};
    readAccessionList(proteinRecordOf(textOf(key::kFamily, protein)), family);
    readAccessionList(proteinRecordOf(textOf(key::kSameSets, protein)), sameSet);
    readAccessionList(proteinRecordOf(textOf(key::kSubsets, protein)), subSet);
    readAccessionList(proteinRecordOf(textOf(key::kAllSubsets, protein)), allSubSet);
    return true;
}

// The two lists come back through the parameters, while the result is a copy of the protein's own
// record, left as text for the caller to read.
std::string zv_peptidesumcdb::getProteinRelations(const std::string& accession, int db,
                                                  ProteinKeyList& superset,
                                                  ProteinKeyList& components) const {
    const QuotedAccession protein{db, accession};
    readAccessionList(proteinRecordOf(textOf(key::kSupersets, protein)), superset);
    readAccessionList(proteinRecordOf(textOf(key::kComponents, protein)), components);
    return std::string(proteinRecordOf(textOf(key::kProtein, protein)));
}

bool zv_peptidesumcdb::getProteinHitTree(int /*hit*/, std::string accession, int db,
                                         std::vector<int>& left, std::vector<int>& right,
                                         std::vector<double>& distance, int method) const {
    left.clear();
    right.clear();
    distance.clear();
    const std::string stored =
        valueOf(textOf(key::treePrefix(method), QuotedAccession{db, accession}));
    TokenReader reader(stored);
    int leftNode = 0;
    int rightNode = 0;
    // Each round reads one join of the tree, its two nodes and the distance between them, and adds
    // one element to each list. The three lists thus keep the same length, and one index describes
    // one join. A protein without a stored tree gives empty lists, and the result is still true.
    for (Exact between{}; reader.read(leftNode, rightNode, between);) {
        left.push_back(leftNode);
        right.push_back(rightNode);
        distance.push_back(between.value);
    }
    return true;
}

int zv_peptidesumcdb::getFamilyData(const zv_vorlexresultsbase* summary, int hit, int query,
                                    int rank, std::vector<int>& dbs,
                                    std::vector<std::string>& accessions,
                                    std::vector<std::int64_t>& /*proteinIds*/,
                                    std::vector<int>& dupeStatus) const {
    // Each stored pair is a member number and its status. Member 0 is the protein of the hit
    // itself, and other numbers are passed on to find a further protein of its family. A member
    // that the summary does not have is skipped together with its status, which keeps the three
    // lists in step.
    for (const auto& [member, status] : readPairList(valueOf(key::familyData(hit, query, rank)))) {
        if (const zv_protein* protein =
                member == 0 ? summary->getHit(hit) : summary->getNextFamilyProtein(hit, member)) {
            dbs.push_back(protein->getDB());
            accessions.push_back(protein->getAccession());
            dupeStatus.push_back(status);
        }
    }
    // The lists are added to and not cleared, so this is the number of members found when the
    // caller passes them in empty.
    return static_cast<int>(dbs.size());
}

// Indexes for finding matches

bool zv_peptidesumcdb::loadFindIndex(int hit, const FindIndexKeys& keys, FindIndex& index) const {
    // Entries are numbered from 0 to count - 1. A malformed entry is passed over and the loop goes
    // on, while an absent one ends it. The result is true if at least one entry was accepted.
    const int count = getIntFromKey(keys.count(hit));
    bool anyAccepted = false;
    for (int number = 0; number < count; ++number) {
        const auto entry = copyOfValue(keys.entry(hit, number));
        anyAccepted |= addIndexEntry(entry.value_or(""), index);
        // A damaged count could be in the billions.
        if (!entry)
            break;
    }
    return anyAccepted;
}

// This and the two methods after it differ only in the set of keys they hand to loadFindIndex(),
// so a change to how entries are read reaches all three.
bool zv_peptidesumcdb::getErrTolDeltaQPs(int hit, FindIndex& index) const {
    return loadFindIndex(hit, key::kErrTolDeltas, index);
}

bool zv_peptidesumcdb::getVarModNameQPs(int hit, FindIndex& index) const {
    return loadFindIndex(hit, key::kVarModNames, index);
}

bool zv_peptidesumcdb::getSlModNameQPs(int hit, FindIndex& index) const {
    return loadFindIndex(hit, key::kLibraryModNames, index);
}

double zv_peptidesumcdb::getErrTolDeltaMaxTol(int hit) const {
    return toDouble(valueOf(textOf(key::kMaxTolerance, hit)));
}

} // namespace kestrix_internal
