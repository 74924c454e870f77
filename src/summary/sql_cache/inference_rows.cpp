// The rows of the protein inference of a summary: each hit's proteins, matches, flags, family and
// tree, and each protein's figures and relatives.

#include "summary/sql_cache/inference_rows.hpp"
#include "kestrix/results/results_file.hpp"
#include "summary/cache/cache_text.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/inference/family_holdings.hpp"
#include "summary/inference/family_tree.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/records/protein_marks.hpp"
#include "summary/records/protein_state.hpp"
#include "summary/sql_cache/schema.hpp"
#include "summary/sql_cache/summary_rows.hpp"
#include "summary/tree_linkage.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>
#include <new>
#include <numeric>
#include <span>
#include <string>
#include <tuple>

namespace kestrix_internal {
namespace {

// The position of a method here is also the position of its tree in writeTrees(), which reads the
// method's number back from this list when it writes the nodes.
constexpr std::array kTreeMethods = {
    zv_vorlexresults::TCM_PAIRWISE_SINGLE,
    zv_vorlexresults::TCM_PAIRWISE_MAXIMUM,
    zv_vorlexresults::TCM_PAIRWISE_AVERAGE,
};

constexpr auto kDistinctUnique = static_cast<zv_protein::DISTINCT_PEPTIDE_FLAGS>(
    zv_protein::DPF_SEQUENCE | zv_protein::DPF_UNIQUE);

/// The hits' progress runs from 0 to 50 percent; the rest of the write takes the other half.
constexpr int kProgressShare = 2;

/// The fifteen tables, each with the columns that it is given after `params_id`.
enum InferenceTable : std::size_t {
    kAccessions,
    kMasterAccessions,
    kQueryRankList,
    kBoldAndCheckbox,
    kProteinMatches,
    kFamilyMembers,
    kHitTree,
    kProteinData,
    kSupersets,
    kComponents,
    kFamilies,
    kSameSets,
    kSubsets,
    kAllSubsets,
    kProteinMarks,
};

// The entries stand in the order of the InferenceTable enumerators, which serve as indexes into
// the statements made from this list. A table added, removed or moved in one place must be changed
// alike in the other, or rows go to the wrong table. The values of each add() call are positional
// too, and follow the column order given here.
constexpr std::pair<std::string_view, std::string_view> kInferenceTables[] = {
    {"cached_protein_inference__accessions", "hit_id,protein_index,protein_id"},
    {"cached_protein_inference__master_accessions", "db_id,accession_str,hit_id"},
    // The hits' matches have no score or intensity here: the two columns are left NULL.
    {"cached_protein_inference__q_p_list", "hit_id,query_shift,local_q,p,ignored"},
    {"cached_protein_inference__br_checkbox", "hit_id,p,is_bold,show_checkbox"},
    {"cached_protein_inference__q_p_proteins", "protein_id,q,p,ignored"},
    {"cached_protein_inference__family_members", "hit_id,q,p,family_id,dupe_status"},
    {"cached_protein_inference__protein_hit_tree",
     "protein_id,tree_cluster_method,\"left\",\"right\",distance"},
    {"cached_protein_inference__protein_data",
     "protein_id,score,non_mud_pit_score,\"group\",protein_summary_hit,hit_number,"
     "longest_peptide_len,is_pmf_mixture,is_unigene,is_update_score_from_pep_scores,n_peptides,"
     "n_display_peptides,n_display_peptides_above_threshold,n_distinct_peptides,"
     "n_distinct_peptides_above_threshold,frame,longest_significant_peptide_length,"
     "n_observed_for_empai,n_distinct_unique_peptides,"
     "n_distinct_unique_peptides_above_threshold,coverage,score_with_et"},
    {"cached_protein_inference__proteins_superset", "protein_id,member_id,superset_protein_id"},
    {"cached_protein_inference__protein_components", "protein_id,member_id,component_protein_id"},
    {"cached_protein_inference__protein_families", "protein_id,member_id,family_protein_id"},
    {"cached_protein_inference__protein_sameset", "protein_id,member_id,sameset_protein_id"},
    {"cached_protein_inference__protein_subset", "protein_id,member_id,subset_protein_id"},
    {"cached_protein_inference__protein_all_subset", "protein_id,member_id,all_subset_protein_id"},
    {kProteinMarksTable, "db_id,accession_str,marks,unlisted_matches"},
};

// A binary search, so the list must be in ascending order by query and then by rank. In an
// unsorted list a match that is present may be missed.
bool contains(const QueryRankList& sorted, std::pair<int, int> match) {
    return std::ranges::binary_search(sorted, match);
}

} // namespace

// If query 1205 is number 205 of its own file, the result is a shift of 1000 and a local number of
// 205. A failed lookup, or a local number below 1, gives a shift of 0 and the query unchanged, so
// the sum of the two is the summary's number in either case.
SplitQuery splitQueryNumber(const zv_vorlexresfilebase& resultsFile, int query) {
    int local = 0;
    int file = 0;
    if (!resultsFile.getSrcQueryAndFileIdForMultiFile(query, local, file) || local < 1)
        return {.shift = 0, .local = query};
    return {.shift = query - local, .local = local};
}

struct InferenceRowWriter::Statements {
    // The marks table's own statement is executed before the batch inserts are made, since the
    // last of them names that table. Each insert is built for the one parameter set, so the rows
    // added later do not carry its number.
    Statements(zv_sqlpp11_connection& connection, int paramsId) {
        connection.execute(proteinMarksTableStatement());
        for (const auto& [table, columns] : kInferenceTables)
            byTable.emplace_back(connection, insertOfSet(table, paramsId, columns));
    }

    SqlBatchInsert& operator[](InferenceTable table) { return byTable[table]; }

    void flush() {
        for (SqlBatchInsert& rows : byTable)
            rows.flush();
    }

    /// A deque, whose elements stay where they are made.
    std::deque<SqlBatchInsert> byTable;
};

// The results file, the summary and the inference are kept by reference and read during the
// writes, so they must outlive the calls that write hits.
InferenceRowWriter::InferenceRowWriter(zv_sqlpp11_connection& connection, int paramsId,
                                       const zv_vorlexresfilebase& resultsFile,
                                       const zv_peptidesummarybase& summary,
                                       const zv_proteininference& inference)
    : resultsFile_(resultsFile), summary_(summary), inference_(inference),
      statements_(std::make_unique<Statements>(connection, paramsId)) {}

// The held matches are handed to their batch while the statements still exist; the members are
// destroyed only after this body has run.
InferenceRowWriter::~InferenceRowWriter() {
    sendHeldMatches();
}

// The order matters: the held matches first become rows of a batch, and only then are the batches
// sent. The other way round, those rows would stay behind in the batch.
void InferenceRowWriter::flush() {
    sendHeldMatches();
    statements_->flush();
}

// Only the short protein records are sorted. The matches stay where they are, and each record
// finds its own through its start and count.
void InferenceRowWriter::sendHeldMatches() {
    // Stable: were two objects to bear one id, their rows would keep the order they were made in.
    std::ranges::stable_sort(heldProteins_, {}, &HeldProtein::id);
    SqlBatchInsert& rows = (*statements_)[kProteinMatches];
    for (const HeldProtein& protein : heldProteins_) {
        for (std::size_t index = protein.start; index < protein.start + protein.count; ++index) {
            const HeldMatch& match = heldMatches_[index];
            rows.add(protein.id, match.query, match.rank, match.ignored);
        }
    }
    // Both lists are emptied together, because the starts are positions in the list of matches. A
    // second call, such as the destructor's after a flush(), then finds nothing to send again.
    heldProteins_ = {};
    heldMatches_ = {};
}

void InferenceRowWriter::writeHits(int first, int last, bool reportProgress, int numHits) {
    for (int hit = first; hit <= last; ++hit) {
        const zv_protein* lead = inference_.getHit(hit);
        if (!lead)
            return;
        // In whole numbers, hit 30 of 120 gives 100 * 30 / 120 = 25 and then 25 / 2 = 12 percent.
        // The number of hits divides, so it must not be 0 when progress is reported.
        if (reportProgress)
            resultsFile_.outputKeepAlive(zv_vorlexresfilebase::KA_CREATECACHE_CC,
                                         100 * hit / numHits / kProgressShare,
                                         lead->getAccessionStr(), hit, 0);
        writeHit(hit, *lead);
    }
}

void InferenceRowWriter::writeHit(int hit, const zv_protein& lead) {
    const HitContents contents =
        inference_.findMatchesForThisProteinAndChildren(/*withBold=*/true, hit, lead);

    // The index written is the protein's place in the list, counted from 0. An empty place is
    // skipped but still counted, so the indexes of a hit may have gaps, and a hit whose first
    // place is empty gets no master accession.
    for (std::size_t index = 0; index < contents.proteins.size(); ++index) {
        const zv_protein* protein = contents.proteins[index];
        if (!protein)
            continue;
        (*statements_)[kAccessions].add(hit, index, protein->getProteinId());
        if (index == 0)
            (*statements_)[kMasterAccessions].add(protein->getDB(), protein->getAccession(), hit);
    }

    writeQueryRankList(hit, contents.matches, contents.ignored);

    // The list is flat, with two values for each rank: places 0 and 1 are the bold and check box
    // flags of rank 1, places 2 and 3 those of rank 2. A single value left over at the end is not
    // written.
    for (std::size_t pair = 0; pair + 1 < contents.boldAndCheckbox.size(); pair += 2)
        (*statements_)[kBoldAndCheckbox].add(hit, pair / 2 + 1, contents.boldAndCheckbox[pair] != 0,
                                             contents.boldAndCheckbox[pair + 1] != 0);

    // Filled by numberFamily() and needed again by writeFamilyMembers(), so the family has to be
    // numbered before its holdings are written.
    MemberNumbers memberNumbers;
    for (const zv_protein* member : numberFamily(hit, lead, memberNumbers))
        writeProteinMatches(*member);

    // The union relies on both lists being sorted alike, and yields a sorted list in which a match
    // that stands in both appears once.
    QueryRankList allMatches;
    std::ranges::set_union(contents.matches, contents.ignored, std::back_inserter(allMatches));
    writeFamilyMembers(hit, allMatches, memberNumbers);
    writeTrees(hit, lead);

    // Proteins are told apart by object, not by accession. The first hit that holds a protein
    // writes its rows, and its marks are therefore worked out against the lists of that hit.
    for (const zv_protein* protein : contents.proteins) {
        if (protein && writtenProteins_.insert(protein).second) {
            writeProtein(*protein);
            writeMarks(*protein, hit, contents);
        }
    }
}

void InferenceRowWriter::writeMarks(const zv_protein& protein, int hit,
                                    const HitContents& contents) {
    // A protein is filled again from the lists of the hit whose number it bears. If that is not
    // this hit, they are not at hand, and none of its matches is taken to be in them.
    QueryRankList unlisted;
    // A protein with hit number 0 gets a row with its marks and an empty list. One numbered 3 and
    // written under hit 3 lists just those entries found in neither list of the hit; written under
    // hit 2, it lists all its entries.
    if (protein.getHitNumber() != 0) {
        for (const PEPINFO& entry : ProteinState::of(protein).entries) {
            const std::pair<int, int> match(entry.query, entry.rank);
            if (protein.getHitNumber() != hit ||
                !(contains(contents.matches, match) || contains(contents.ignored, match)))
                unlisted.push_back(match);
        }
    }
    (*statements_)[kProteinMarks].add(protein.getDB(), protein.getAccession(), marksToText(protein),
                                      pairListText(unlisted));
}

// With matches (4,1) and (7,2), and (7,2) ignored as well, the rows are (4,1) as not ignored and
// then (7,2) as ignored. The ignored list must be sorted for the lookup.
void InferenceRowWriter::writeQueryRankList(int hit, const QueryRankList& matches,
                                            const QueryRankList& ignored) {
    const auto add = [&](std::pair<int, int> match, bool isIgnored) {
        const SplitQuery query = splitQueryNumber(resultsFile_, match.first);
        (*statements_)[kQueryRankList].add(hit, query.shift, query.local, match.second, isIgnored);
    };
    for (const auto& match : matches) {
        // A match that is also ignored is written once, as ignored.
        if (!contains(ignored, match))
            add(match, false);
    }
    for (const auto& match : ignored)
        add(match, true);
}

// The lead is number 0 and the others keep the number under which the inference returns them, up
// to the first number that has no protein.
std::vector<const zv_protein*> InferenceRowWriter::numberFamily(int hit, const zv_protein& lead,
                                                                MemberNumbers& numbers) {
    std::vector<const zv_protein*> members;
    // Members are told apart by database and accession. One that comes up again keeps its first
    // number and is not returned twice, but its later number is used up: if number 3 repeats
    // number 1, the next new member is still 4.
    const auto add = [&](const zv_protein& protein, int number) {
        if (numbers.try_emplace({protein.getDB(), protein.getAccession()}, number).second)
            members.push_back(&protein);
    };
    add(lead, 0);
    for (int number = 1;; ++number) {
        const zv_protein* member = inference_.getNextFamilyProtein(hit, number);
        if (!member)
            break;
        add(*member, number);
    }
    return members;
}

// A protein is entered as written before its matches are gathered, so one without matches is not
// looked through again under a later hit. The record outlasts flush(), and matches already sent
// are not gathered a second time.
void InferenceRowWriter::writeProteinMatches(const zv_protein& protein) {
    if (!writtenProteinMatches_.insert(&protein).second)
        return;
    // A sorted copy, since the flag of each match is found by binary search.
    QueryRankList ignored = protein.getIgnoredQPs();
    std::ranges::sort(ignored);
    const std::size_t start = heldMatches_.size();
    // The flag depends on the match alone, so repeats of a match bear the same flag and it makes
    // no difference to the flag which of them is dropped.
    const auto add = [&](std::pair<int, int> match) {
        heldMatches_.push_back(
            {.query = match.first, .rank = match.second, .ignored = contains(ignored, match)});
    };
    const int numPeptides = protein.getNumPeptides();
    for (int n = 1; n <= numPeptides; ++n)
        add({protein.getPeptideQuery(n), protein.getPeptideP(n)});
    // The peptides of a protein leave out the matches that it ignores, which are kept as such.
    for (const auto& match : ignored)
        add(match);
    // This protein's matches are still the last in the list, so they can be shortened in place.
    // The count is taken afterwards, and a protein left with no matches gets no record.
    dropRepeatedMatches(start);
    if (heldMatches_.size() > start)
        heldProteins_.push_back(
            {.id = protein.getProteinId(), .start = start, .count = heldMatches_.size() - start});
}

// Sorts positions rather than matches, so that the matches keep their order. For (5,1), (3,2),
// (5,1) the sorted positions are 1, 0, 2; the last two are equal neighbours, position 2 is marked,
// and (5,1), (3,2) remain.
void InferenceRowWriter::dropRepeatedMatches(std::size_t start) {
    const std::span matches = std::span(heldMatches_).subspan(start);
    if (matches.size() < 2)
        return;
    // Each match is kept where it first stands.
    const auto keyOf = [&](std::uint32_t index) {
        // The position comes last in the key, which puts the earliest of several equal matches
        // first among them; the loop below marks the ones after it.
        return std::tuple(matches[index].query, matches[index].rank, index);
    };
    repeatScratch_.resize(matches.size());
    std::iota(repeatScratch_.begin(), repeatScratch_.end(), 0U);
    std::ranges::sort(repeatScratch_, {}, keyOf);
    std::vector<bool> repeated(matches.size());
    for (std::size_t i = 1; i < repeatScratch_.size(); ++i) {
        const HeldMatch& before = matches[repeatScratch_[i - 1]];
        const HeldMatch& match = matches[repeatScratch_[i]];
        if (before.query == match.query && before.rank == match.rank)
            repeated[repeatScratch_[i]] = true;
    }
    // The write position never passes the read position, so no match is overwritten before it has
    // been looked at.
    std::size_t kept = start;
    for (std::size_t index = 0; index < repeated.size(); ++index) {
        if (!repeated[index])
            heldMatches_[kept++] = heldMatches_[start + index];
    }
    heldMatches_.resize(kept);
}

// One match may give several rows, one for each holding found for it, and the member written is a
// number given out by numberFamily().
void InferenceRowWriter::writeFamilyMembers(int hit, const QueryRankList& matches,
                                            const MemberNumbers& numbers) {
    visitFamilyHoldings(inference_, hit, matches, numbers,
                        [&](std::pair<int, int> match, std::span<const FamilyHolding> holdings) {
                            for (const FamilyHolding& holding : holdings)
                                (*statements_)[kFamilyMembers].add(hit, match.first, match.second,
                                                                   holding.member,
                                                                   holding.duplicateState);
                        });
}

void InferenceRowWriter::writeTrees(int hit, const zv_protein& lead) {
    // As the summary's own getTreeClusterNodes() does, but with one distance matrix for the
    // three methods rather than one each.
    if (!summary_.hasCreated(CT_INFERENCING))
        return;
    // All three trees are finished before the first row is added. If memory runs out at the second
    // method, the hit has no tree rows at all rather than those of one method.
    std::vector<std::vector<ClusterNode>> trees;
    try {
        const DistanceMatrix distances = distancesWithin(hit, summary_);
        for (const TREE_CLUSTER_METHOD method : kTreeMethods)
            trees.push_back(treecluster(distances, linkageOf(method)));
    } catch (const std::bad_alloc&) {
        // A family too large for its matrix has no tree.
        return;
    }
    for (std::size_t index = 0; index < trees.size(); ++index) {
        for (const ClusterNode& node : trees[index])
            (*statements_)[kHitTree].add(lead.getProteinId(), static_cast<int>(kTreeMethods[index]),
                                         node.left, node.right, node.distance);
    }
}

// Called once for each protein. The values below must stay in the order of the columns listed for
// this table in kInferenceTables.
void InferenceRowWriter::writeProtein(const zv_protein& protein) {
    const std::int64_t id = protein.getProteinId();
    (*statements_)[kProteinData].add(
        id, protein.getScore(), protein.getNonMudpitScore(),
        static_cast<int>(protein.getGrouping()), protein.getProteinSummaryHit(),
        protein.getHitNumber(), protein.getLongestPeptideLen(), protein.isPMFMixture(),
        protein.isUnigene(), protein.isUpdateScoreFromPepScores(), protein.getNumPeptides(),
        protein.getNumDisplayPeptides(false), protein.getNumDisplayPeptides(true),
        protein.getNumDistinctPeptides(false), protein.getNumDistinctPeptides(true),
        protein.getFrame(), protein.getLongestSigPeptideLen(), protein.getNumObservedForEmPAI(),
        protein.getNumDistinctPeptides(false, kDistinctUnique),
        protein.getNumDistinctPeptides(true, kDistinctUnique),
        static_cast<std::int64_t>(protein.getCoverage()), protein.getScoreWithET());

    // The member number is the place in the list, from 0, and the relative's id is the second part
    // of the entry. For protein 40 with relatives 41 and 57 the rows are (40, 0, 41) and (40, 1,
    // 57); an empty list gives no row.
    const auto writeList = [&](SqlBatchInsert& rows, const auto& list) {
        for (std::size_t member = 0; member < list.size(); ++member)
            rows.add(id, member, list[member].second);
    };
    writeList((*statements_)[kSupersets], protein.getSupersetProteinIds());
    writeList((*statements_)[kComponents], protein.getComponentProteinIds());

    // These four lists come from the inference in one call. If it has none for the protein, the
    // rows already added for its figures, supersets and components stay, and the four tables below
    // get nothing.
    InferenceIdLists relatives;
    if (!inference_.getInferenceListsForCache(protein.getAccession(), protein.getDB(), relatives))
        return;
    writeList((*statements_)[kFamilies], relatives.family);
    writeList((*statements_)[kSameSets], relatives.sameset);
    writeList((*statements_)[kSubsets], relatives.subset);
    writeList((*statements_)[kAllSubsets], relatives.allsubset);
}

} // namespace kestrix_internal
