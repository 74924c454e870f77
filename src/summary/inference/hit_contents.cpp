/*
 * Gathers what one hit contains: its proteins, their query and rank pairs, the ignored pairs, a
 * text of accessions and, on request, display marks. One HitWalk holds the state of one
 * collection: the set of visited proteins, so that none is recorded twice, and three running
 * counters into the hit's lists. Visiting and walking call each other, because a protein can have
 * components; this ends because the counters only rise and a visited protein is not entered again.
 * Proteins and accession text keep the order of the walk, while the pairs end up sorted.
 */
#include <algorithm>

#include "platform/pointer_set.hpp"
#include "platform/text.hpp"
#include "summary/inference/inference_context.hpp"

namespace kestrix_internal {

namespace {

// The sort brings equal pairs together, as unique drops only neighbours: (2,1), (1,3), (2,1)
// becomes (1,3), (2,1).
void sortAndDropRepeats(QueryRankList& pairs) {
    std::ranges::sort(pairs);
    pairs.erase(std::ranges::unique(pairs).begin(), pairs.end());
}

/// Visits the proteins of a hit. Caches store them in the order of this walk.
class HitWalk {
public:
    HitWalk(const zv_proteininference& inference, const zv_vorlexresultsbase& engine, int hit)
        : inference_(inference), engine_(engine), hit_(hit) {}

    /// The protein, then the rest of the hit, then the protein's components.
    void walk(const zv_protein& protein, bool withBold) {
        int component = 0;
        for (const zv_protein* next = &protein; next; next = protein.getComponent(++component)) {
            // A nested walk starts from a protein that has just been visited, so its first pass
            // records nothing and goes on to the relatives.
            if (visit(*next)) {
                // Nested walks pass false, so relatives of the protein add no marks.
                if (withBold)
                    addMarks(*next);
                KESTRIX_LOG(engine_.getLogger(),
                            zv_log::LOGMSG_PROTINFER_FIND_MATCHES_PROTEIN_START,
                            next->getAccession(), numMatches());
            }
            walkRelatives();
            KESTRIX_LOG(engine_.getLogger(), zv_log::LOGMSG_PROTINFER_FIND_MATCHES_PROTEIN_END,
                        "as before", numMatches());
        }
    }

    HitContents take() {
        // Sorted again even if numMatches() did so before, since later visits append more pairs.
        sortAndDropRepeats(contents_.matches);
        sortAndDropRepeats(contents_.ignored);
        return std::move(contents_);
    }

private:
    /// Nested walks go on where the outer one has got to.
    void walkRelatives() {
        while (const zv_protein* member = inference_.getNextFamilyProtein(hit_, numMembers_ + 1)) {
            // Counted before the visit, because the visit can start a nested walk that reads the
            // same counter: during member 1 it asks for member 2.
            ++numMembers_;
            if (visitWithComponents(*member))
                walkSameSetOf(*member);
        }
        while (const zv_protein* same = inference_.getNextSimilarProtein(hit_, numSameSet_ + 1)) {
            ++numSameSet_;
            visitWithComponents(*same);
        }
        while (const zv_protein* subset =
                   engine_.getNextSubsetProtein(hit_, numSubsets_ + 1, true)) {
            ++numSubsets_;
            KESTRIX_LOG(engine_.getLogger(), zv_log::LOGMSG_PROTINFER_FIND_MATCHES_SUBSET_START,
                        subset->getAccession());
            if (visitWithComponents(*subset) && engine_.hasFlag(ZVRES_CLUSTER_PROTEINS))
                walkSameSetOf(*subset);
        }
    }

    void walkSameSetOf(const zv_protein& protein) {
        // Local, unlike the counters of the hit, so each protein's list is read from its start.
        int id = 0;
        while (const zv_protein* same = inference_.getNextSimilarProteinOf(protein.getAccession(),
                                                                           protein.getDB(), ++id))
            visitWithComponents(*same);
    }

    bool visitWithComponents(const zv_protein& protein) {
        if (!visit(protein))
            return false;
        if (protein.getNumComponents() > 0)
            walk(protein, false);
        return true;
    }

    /// False if the protein was visited before.
    bool visit(const zv_protein& protein) {
        if (!visited_.insert(&protein))
            return false;
        for (int n = 1; n <= protein.getNumPeptides(); ++n)
            contents_.matches.emplace_back(queryOf(protein, n), rankOf(protein, n));
        const QueryRankList ignored = protein.getIgnoredQPs();
        contents_.ignored.insert(contents_.ignored.end(), ignored.begin(), ignored.end());
        // Accession ABC in database 1 adds 1:"ABC", and the comma stays after the last entry too.
        contents_.accessionText +=
            concat(std::to_string(protein.getDB()), ":\"", protein.getAccession(), "\",");
        contents_.proteins.push_back(&protein);
        return true;
    }

    void addMarks(const zv_protein& protein) {
        for (int n = 1; n <= protein.getNumPeptides(); ++n) {
            // Each match adds two entries, bold first, so readers must step through the list in
            // pairs.
            contents_.boldAndCheckbox.push_back(protein.getPeptideIsBold(n));
            contents_.boldAndCheckbox.push_back(protein.getPeptideShowCheckbox(n));
        }
    }

    std::size_t numMatches() {
        sortAndDropRepeats(contents_.matches);
        return contents_.matches.size();
    }

    const zv_proteininference& inference_;
    const zv_vorlexresultsbase& engine_;
    const int hit_;
    int numMembers_ = 0;
    int numSameSet_ = 0;
    int numSubsets_ = 0;
    PointerSet<zv_protein> visited_;
    HitContents contents_;
};

} // namespace

HitContents
zv_proteininference::findMatchesForThisProteinAndChildren(bool withBold, int hit,
                                                          const zv_protein& protein) const {
    HitWalk walk(*this, engine_, hit);
    walk.walk(protein, withBold);
    return walk.take();
}

} // namespace kestrix_internal
