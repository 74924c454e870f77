// Adding matches to proteins, and finding one's way among the hits.

#include "platform/numbers.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {
namespace {

using zentavo::zv_vorlexoptions;

// Mixtures are filed under this database, whichever databases their components come from.
constexpr int kMixtureDatabase = 1;

std::string describeMixture(const zv_protein& mixture) {
    std::vector<std::string> names;
    for (int n = 1; n <= mixture.getNumComponents(); ++n) {
        const zv_protein* component = mixture.getComponent(n);
        // A component that cannot be had is left out of the list; the others are still named.
        if (!component)
            continue;
        // Only databases above 1 are shown. Component ABC of database 1 and XYZ of database 2
        // give: Mixture from proteins:"ABC","02::XYZ"
        const std::string database =
            component->getDB() > 1 ? formatText("%02d::", component->getDB()) : "";
        names.push_back(concat('"', database, component->getAccession(), '"'));
    }
    return "Mixture from proteins:" + join(names, ",");
}

std::string describeDecoy(zv_vorlexoptions::DECOY_ALGORITHM algorithm,
                          const std::string& original) {
    // Stays for every algorithm that neither reverses nor shuffles.
    const char* kind = "Random";
    if (algorithm == zv_vorlexoptions::DECOY_PROTEIN_REVERSE ||
        algorithm == zv_vorlexoptions::DECOY_PEPTIDE_REVERSE)
        kind = "Reversed";
    else if (algorithm == zv_vorlexoptions::DECOY_PROTEIN_SHUFFLE ||
             algorithm == zv_vorlexoptions::DECOY_PEPTIDE_SHUFFLE)
        kind = "Shuffled";
    // A reversed protein described as "Kinase" becomes "Reversed sequence, was Kinase"; without a
    // description it is just "Reversed sequence."
    return original.empty() ? concat(kind, " sequence.")
                            : concat(kind, " sequence, was ", original);
}

} // namespace

zentavo::DATABASE_TYPE zv_vorlexresultsbase::databaseType(int db) const {
    // Results files number their databases with two digits.
    constexpr std::size_t kRemembered = 100;
    // The cast turns a negative number into a huge one, so the single comparison below sends it to
    // the file as well, instead of indexing with it.
    const auto index = static_cast<std::size_t>(db);
    if (index >= kRemembered)
        return resfile_.getDatabaseType(db);
    // Takes effect on the first call only. Types are then looked up one by one as they are asked
    // for, so the file is consulted once for each database below 100.
    databaseTypes_.resize(kRemembered);
    if (!databaseTypes_[index])
        databaseTypes_[index] = resfile_.getDatabaseType(db);
    return *databaseTypes_[index];
}

// Decides whether a match found in a given phase of the search may count for a protein of this
// database. Callers that add proteins ask first, so that a refused match does not leave an empty
// protein behind.
bool zv_vorlexresultsbase::canAddPeptideToProtein(int db, SEARCH_PHASE phase, bool ignored) const {
    // Ignored matches count only if library results are integrated, and even then they must pass
    // the tests below.
    if (ignored && !hasFlag2(ZVPEPSUM_SL_INTEGRATED))
        return false;
    // Numbers below 1 stand for no database in the file, so there is no type to look up.
    if (db < 1)
        return true;
    const zentavo::DATABASE_TYPE type = databaseType(db);
    // This and the library test depend on the order of the enumerators. Types before NA suit both
    // kinds of phase, NA itself only this one, and those after it up to SLREF only the library. A
    // type added in the wrong place would change what is accepted.
    if (phase == SEARCH_PHASE_PRIMARY || phase == SEARCH_PHASE_ERRTOL)
        return type <= zentavo::NA;
    if (phase == SEARCH_PHASE_LIBRARY)
        return type != zentavo::NA && type <= zentavo::SLREF;
    return true;
}

zv_protein* zv_vorlexresultsbase::addProtein(std::string_view accession, int db,
                                             std::int64_t proteinId, int query, int rank,
                                             const zv_protein_match_data& places, double score,
                                             double ionsScore, SEARCH_PHASE phase, bool ignored) {
    // Null means that the match was refused and the set is unchanged, so callers must be ready for
    // it.
    if (!canAddPeptideToProtein(db, phase, ignored))
        return nullptr;
    return addProteinInternal(proteins_, accession, db, proteinId, query, rank, places, score,
                              ionsScore, nullptr, phase, /*unigene=*/false, ignored);
}

zv_protein* zv_vorlexresultsbase::addMixtureComponentProtein(
    std::string_view accession, int query, int rank, const zv_protein_match_data& places,
    double score, double ionsScore, const zv_protein* component, SEARCH_PHASE phase) {
    // The type of database 1 decides for the whole mixture, not those of its components.
    if (!canAddPeptideToProtein(kMixtureDatabase, phase, /*ignored=*/false))
        return nullptr;
    return addProteinInternal(proteins_, accession, kMixtureDatabase, kNoProteinId, query, rank,
                              places, score, ionsScore, component, phase, /*unigene=*/false,
                              /*ignored=*/false);
}

// Files each match of the component under the mixture's accession too, with its query, hit and
// position unchanged. Called for each component in turn, this gives the mixture the matches of all
// of them. The component must have its own matches by then: the first one creates the mixture, and
// without any nothing is added.
void zv_vorlexresultsbase::addComponentToMixture(std::string_view mixture,
                                                 const zv_protein& component) {
    for (int n = 1; n <= component.getNumPeptides(); ++n) {
        const zv_protein_match_data::PEPPOS place{
            .start = static_cast<int>(component.getPeptideStart(n)),
            .end = static_cast<int>(component.getPeptideEnd(n)),
            .multiplicity = static_cast<int>(component.getPeptideMultiplicity(n)),
            .residueBefore = component.getPeptideResidueBefore(n),
            .residueAfter = component.getPeptideResidueAfter(n),
            .frame = component.getPeptideFrame(n)};
        // The ions score is passed on as the score as well, as it is for the matches of single
        // hits.
        const double score = component.getPeptideIonsScore(n);
        addMixtureComponentProtein(mixture, component.getPeptideQuery(n), component.getPeptideP(n),
                                   {{place}}, score, score, &component, SEARCH_PHASE_PRIMARY);
    }
}

zv_protein* zv_vorlexresultsbase::addUniGeneProtein(std::string_view accession, int query, int rank,
                                                    const zv_protein_match_data& places,
                                                    double score, double ionsScore,
                                                    const zv_protein* component, SEARCH_PHASE phase,
                                                    bool ignored) {
    // An entry of this kind gets its matches through a component protein, so without one there is
    // nothing to add.
    if (!component)
        return nullptr;
    return addProteinInternal(proteins_, accession, kUniGeneDatabase, kNoProteinId, query, rank,
                              places, score, ionsScore, component, phase, /*unigene=*/true,
                              ignored);
}

zv_protein* zv_vorlexresultsbase::addUniGeneComponentProtein(std::string_view accession, int db,
                                                             int query, int rank,
                                                             const zv_protein_match_data& places,
                                                             double score, double ionsScore,
                                                             SEARCH_PHASE phase, bool ignored) {
    if (ignored)
        return nullptr;
    // These go to a set of their own, so getProtein() does not find them; getComponentProtein()
    // does.
    return addProteinInternal(componentProteins_, accession, db, kNoProteinId, query, rank, places,
                              score, ionsScore, nullptr, phase, /*unigene=*/false, ignored);
}

// Finds the protein or creates it, then adds the match. The set is a parameter so that summary
// proteins and component proteins take the same path.
zv_protein* zv_vorlexresultsbase::addProteinInternal(
    ProteinSet& set, std::string_view accession, int db, std::int64_t proteinId, int query,
    int rank, const zv_protein_match_data& places, double score, double ionsScore,
    const zv_protein* component, SEARCH_PHASE phase, bool unigene, bool ignored) {
    // A protein that is already there keeps the identifier and marks it was created with; later
    // calls only add to its matches. Of several frames the lowest is found, so this is no way to
    // reach a particular frame.
    zv_protein* protein = set.find(db, accession);
    if (!protein) {
        // Starts with a score of 0 and leaves it to the added matches to raise it. It belongs to
        // no protein summary hit, hence the 0 at the end.
        zv_protein fresh(0.0, std::string(accession), /*updateScoreFromPepScores=*/true,
                         /*proteinSummaryHit=*/0);
        // Has to happen before the insertion, because the set files a protein by its database and
        // accession and would not find it again if these changed later.
        fresh.setDB(db);
        fresh.setProteinId(proteinId);
        if (unigene)
            fresh.setIsUnigeneEntry();
        // `fresh` is moved from here. The pointer returned is the set's own protein, whose address
        // holds until it is erased, so it can be handed to callers.
        protein = set.insert(std::move(fresh));
    }
    addMatchToProtein(*protein, this, query, rank, places, score, ionsScore, component, phase,
                      ignored);
    return protein;
}

// Unlike getComponentProtein(), this does not check how far the summary has been built, so it also
// answers while proteins are still being loaded.
const zv_protein* zv_vorlexresultsbase::getProtein(const char* accession, int db) const {
    return proteins_.find(db, viewOf(accession));
}

const zv_protein* zv_vorlexresultsbase::getComponentProtein(const char* accession, int db) const {
    if (!checkCreated("kestrix_internal::zv_vorlexresultsbase::getComponentProtein",
                      CT_INFERENCING))
        return nullptr;
    return componentProteins_.find(db, viewOf(accession));
}

bool zv_vorlexresultsbase::hasProtein(const zv_protein* protein) const {
    // Compares by the proteins' order, not by address, so a copy or the same protein from another
    // summary is found too.
    return protein && proteins_.findEquivalent(*protein);
}

// The one gate for everything that asks about hits. It yields null if the summary has not got as
// far as inference, or has none, and each caller turns that into its own empty answer. The
// function's name is passed along for the check.
zv_proteininference* zv_vorlexresultsbase::inferenceFor(const char* function) const {
    return checkCreated(function, CT_INFERENCING) ? inference_.get() : nullptr;
}

int zv_vorlexresultsbase::getNumberOfHits() const {
    const auto* hits = inferenceFor("kestrix_internal::zv_vorlexresultsbase::getNumberOfHits");
    return hits ? hits->getNumberOfHits() : 0;
}

int zv_vorlexresultsbase::getNumberOfFamilyMembers() const {
    const auto* hits =
        inferenceFor("kestrix_internal::zv_vorlexresultsbase::getNumberOfFamilyMembers");
    return hits ? hits->getNumberOfFamilyMembers() : 0;
}

zv_protein* zv_vorlexresultsbase::getHit(int hit, int member) const {
    const auto* hits = inferenceFor("kestrix_internal::zv_vorlexresultsbase::getHit");
    if (!hits)
        return nullptr;
    // Member 1, or anything lower, is the hit itself. The other members count from 1 in the
    // inference, so member 3 is asked for there as number 2.
    return member > 1 ? hits->getNextFamilyProtein(hit, member - 1) : hits->getHit(hit);
}

zv_protein* zv_vorlexresultsbase::getNextSimilarProtein(int hit, int id) const {
    const auto* hits =
        inferenceFor("kestrix_internal::zv_vorlexresultsbase::getNextSimilarProtein");
    return hits ? hits->getNextSimilarProtein(hit, id) : nullptr;
}

zv_protein* zv_vorlexresultsbase::getNextSimilarProteinOf(const char* accession, int db,
                                                          int id) const {
    const auto* hits =
        inferenceFor("kestrix_internal::zv_vorlexresultsbase::getNextSimilarProteinOf");
    return hits ? hits->getNextSimilarProteinOf(viewOf(accession), db, id) : nullptr;
}

zv_protein* zv_vorlexresultsbase::getNextFamilyProtein(int hit, int id) const {
    const auto* hits = inferenceFor("kestrix_internal::zv_vorlexresultsbase::getNextFamilyProtein");
    return hits ? hits->getNextFamilyProtein(hit, id) : nullptr;
}

zv_protein* zv_vorlexresultsbase::getNextSubsetProtein(int hit, int id, bool wholeFamily) const {
    const auto* hits = inferenceFor("kestrix_internal::zv_vorlexresultsbase::getNextSubsetProtein");
    // The threshold is passed with every call and not stored in the inference, so a change by
    // setSubsetsThreshold() shows at once, without inferring again.
    return hits ? hits->getNextSubsetProtein(hit, id, wholeFamily, subsetsThreshold_) : nullptr;
}

zv_protein* zv_vorlexresultsbase::getNextSubsetProteinOf(const char* accession, int db,
                                                         int id) const {
    const auto* hits =
        inferenceFor("kestrix_internal::zv_vorlexresultsbase::getNextSubsetProteinOf");
    return hits ? hits->getNextSubsetProteinOf(viewOf(accession), db, id, subsetsThreshold_)
                : nullptr;
}

void zv_vorlexresultsbase::setSubsetsThreshold(double fraction) {
    // A value outside 0 to 1 leaves the earlier threshold in force, without an error. NaN fails
    // both comparisons and is ignored too.
    if (fraction >= 0 && fraction <= 1)
        subsetsThreshold_ = fraction;
}

// The outputs are left as they are; the result only tells whether the summary has reached
// inference.
bool zv_vorlexresultsbase::getTreeClusterNodes(int, std::vector<int>&, std::vector<int>&,
                                               std::vector<double>&, TREE_CLUSTER_METHOD, double***,
                                               unsigned int*) const {
    // Only a peptide summary has families.
    return checkCreated("kestrix_internal::zv_vorlexresultsbase::getTreeClusterNodes",
                        CT_INFERENCING);
}

std::string zv_vorlexresultsbase::getProteinDescription(const char* accession, int db) const {
    if (!checkCreated("kestrix_internal::zv_vorlexresultsbase::getProteinDescription",
                      CT_INFERENCING))
        return {};

    // May be null, since a description can also be asked for a protein that the summary does not
    // have. The lookups below then go by accession and database alone.
    const zv_protein* protein = getProtein(accession, db);
    std::string description;
    // A mixture is made up by the search and is no entry of a database, so its text is put
    // together from its components.
    if (protein && protein->isPMFMixture()) {
        description = describeMixture(*protein);
    } else {
        description = access_->getUnigeneDesc(accession);
        double mass = 0;
        // The database is consulted only if there is no UniGene text. The mass comes with the same
        // lookup and is not used here.
        if (description.empty())
            access_->getProteinDescriptionAndMass(accession, db, mass, description);
    }
    // Comes last, so that the wording for decoys wraps whichever description was found, or stands
    // alone if there was none.
    if (hasFlag(ZVRES_DECOY))
        return describeDecoy(resfile_.getDecoyTypeForDB(protein ? protein->getDB() : 1),
                             description);
    return description;
}

} // namespace kestrix_internal
