// emPAI, the exponentially modified protein abundance index, estimates how much of a protein there
// is from the share of its peptides that were seen: 10^(observed / observable) - 1. The sequence
// is not in the results, so "observable" is what a random sequence of that length would give.

#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

#include <cmath>

namespace kestrix_internal {

using zentavo::zv_enzyme;
using zentavo::zv_enzymefile;

namespace {

constexpr int kMinQueries = 100;
constexpr int kLengthFromMass = -1;
constexpr double kNoValue = -1.0;
constexpr double kAverageResidueMass = 111.0;
constexpr const char* kServerEnzymeFile = "../config/enzymes";

constexpr double kDefaultCleavageProbability = 0.1052;
constexpr double kMinCleavageProbability = 0.01;
constexpr double kMaxCleavageProbability = 0.5;

constexpr std::pair<char, double> kResidueFrequencies[] = {
    {'A', 0.073699977}, {'C', 0.017505293}, {'D', 0.051147667}, {'E', 0.062312896},
    {'F', 0.041276085}, {'G', 0.069068329}, {'H', 0.022438457}, {'I', 0.057845485},
    {'K', 0.057988307}, {'L', 0.093395243}, {'M', 0.023243537}, {'N', 0.045423595},
    {'P', 0.049940221}, {'Q', 0.039495616}, {'R', 0.052192784}, {'S', 0.073536781},
    {'T', 0.058688014}, {'V', 0.065036708}, {'W', 0.013346271}, {'Y', 0.032418732},
};

/// The chance that a residue of a protein is one of these.
double getResidueFrequency(std::string_view residues) {
    double total = 0;
    for (const char letter : residues) {
        for (const auto& [residue, frequency] : kResidueFrequencies) {
            if (residue == asciiUpper(letter))
                total += frequency;
        }
    }
    return total;
}

int lengthOfMass(double mass) {
    return saturatingCast(mass / kAverageResidueMass + 0.5);
}

/// The range of the precursor masses, with a default for an end that is not believable.
std::pair<double, double> observableMassRange(const zv_vorlexresfilebase& resfile) {
    constexpr double kDefaultLowest = 300, kDefaultHighest = 3000;
    constexpr double kLowestBelow = 1000, kHighestAbove = 2000;
    double lowest = 1e6;
    double highest = 0;
    for (int query = 1, numQueries = resfile.getNumQueries(); query <= numQueries; ++query) {
        const double mass = resfile.getObservedMrValue(query);
        // Queries come in ascending order of mass, so a new lowest is never the highest.
        if (mass < lowest)
            lowest = mass;
        else if (mass > highest)
            highest = mass;
    }
    return {lowest > 0 && lowest < kLowestBelow ? lowest : kDefaultLowest,
            highest > kHighestAbove ? highest : kDefaultHighest};
}

std::optional<zv_enzyme> findEnzyme(const zv_vorlexresfilebase& resfile) {
    if (resfile.hasEnzyme()) {
        zv_enzymefile embedded;
        if (resfile.getEnzyme(&embedded) && embedded.isValid() && embedded.getNumberOfEnzymes() > 0)
            return *embedded.getEnzymeByNumber(0);
        return std::nullopt;
    }
    const zv_enzymefile server(kServerEnzymeFile);
    for (int i = 0; server.isValid() && i < server.getNumberOfEnzymes(); ++i) {
        if (server.getEnzymeByNumber(i)->getTitle() == resfile.params().getCLE())
            return *server.getEnzymeByNumber(i);
    }
    return std::nullopt;
}

double cleavageProbability(const std::optional<zv_enzyme>& enzyme) {
    if (!enzyme || enzyme->getTitle().empty() || enzyme->getTitle() == "none" ||
        enzyme->isSemiSpecific())
        return kDefaultCleavageProbability;
    double probability = 0;
    for (int cutter = 0; cutter < enzyme->getNumberOfCutters(); ++cutter) {
        probability += getResidueFrequency(enzyme->getCleave(cutter)) *
                       (1 - getResidueFrequency(enzyme->getRestrict(cutter)));
    }
    return probability >= kMinCleavageProbability && probability <= kMaxCleavageProbability
               ? probability
               : kDefaultCleavageProbability;
}

/// The expected number of peptides within `lengths` when each bond is cut with probability `p`.
double numObservablePeptides(int proteinLength, std::pair<int, int> lengths, double p) {
    double sum = 0;
    for (int length = lengths.first; length <= lengths.second; ++length) {
        if (length >= proteinLength)
            return sum + std::pow(1 - p, proteinLength - 1);
        const double uncut = std::pow(1 - p, length - 1);
        if (uncut == 0)
            break;
        // An inner peptide needs a cut at both ends; the two terminal ones need one.
        sum += uncut * p * ((proteinLength - length - 1) * p + 2);
    }
    return sum;
}

} // namespace

bool zv_vorlexresultsbase::isEmPAIallowed() const {
    bool anySequenceDatabase = false;
    for (int db = 1; db <= numDatabases() && !anySequenceDatabase; ++db) {
        const zentavo::DATABASE_TYPE type = resfile_.getDatabaseType(db);
        anySequenceDatabase = type == zentavo::AA || type == zentavo::NA;
    }
    return anySequenceDatabase && resfile_.anyMSMS() &&
           resfile_.params().getErrTolParentFilename().empty() && !hasFlag(ZVRES_DECOY) &&
           numQueries() >= kMinQueries;
}

bool zv_peptidesummarybase::anyEmPAI() const {
    return isEmPAIallowed();
}

std::pair<int, int> zv_peptidesummarybase::ensureEmPAILengthRange() const {
    if (!emPaiLengthRange_) {
        std::pair<int, int> lengths;
        if (!isCacheOpen() || !cache().getEmPAICleavage(lengths.first, lengths.second)) {
            const auto [lowest, highest] = observableMassRange(getResfile());
            lengths = {lengthOfMass(lowest), lengthOfMass(highest)};
        }
        emPaiLengthRange_ = lengths;
    }
    return *emPaiLengthRange_;
}

std::optional<double> zv_peptidesummarybase::ensureEmPAICleavageProbability() const {
    if (!emPaiCleavageProbability_ && isEmPAIallowed())
        emPaiCleavageProbability_ = cleavageProbability(findEnzyme(getResfile()));
    return emPaiCleavageProbability_;
}

double zv_peptidesummarybase::getProteinEmPAI(const char* accession, int db, int length) const {
    const std::optional<double> probability = ensureEmPAICleavageProbability();
    if (!probability || ensureEmPAILengthRange().first <= 0)
        return kNoValue;
    const zv_protein* protein = getProtein(accession, db);
    if (protein == nullptr)
        return kNoValue;
    if (length == kLengthFromMass)
        length = lengthOfMass(getProteinMass(accession, db));
    if (length < 1)
        return kNoValue;

    const int observed = protein->getNumObservedForEmPAI();
    const double observable = numObservablePeptides(length, *emPaiLengthRange_, *probability);
    return observed != 0 && observable > 0 ? std::pow(10, observed / observable) - 1 : kNoValue;
}

} // namespace kestrix_internal
