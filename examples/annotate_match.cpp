// Prints the b and y ions of one match beside the peaks of the spectrum that they explain.
//
// Usage: annotate_match RESULTS-FILE QUERY RANK
// For instance: annotate_match examples/data/F001234.dat 48 1

#include <kestrix/kestrix.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zentavo;

namespace {

// The upper end of the mass range given to calcFragments, with 0 as the lower end. It lies far
// beyond the fragments of a peptide, so the range leaves none of them out.
constexpr double kMaxMz = 1e6;

int fail(const std::string& reason) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return EXIT_FAILURE;
}

// An ion that no peak explains has a matched mass of 0 and gets only its label and calculated
// mass. The error is peak minus calculated: a peak at 500.27 for an ion at 500.25 prints +0.0200.
void print(const zv_fragment& ion) {
    std::printf("%-12s %10.4f", ion.getLabel().c_str(), ion.getMass());
    if (const double peak = ion.getMatchedIonMass(); peak > 0)
        std::printf(" %10.4f %+8.4f %10g", peak, peak - ion.getMass(),
                    ion.getMatchedIonIntensity());
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return fail("Usage: annotate_match RESULTS-FILE QUERY RANK");
    const int query = std::atoi(argv[2]);
    const int rank = std::atoi(argv[3]);

    const auto file = zv_vorlexresfilebase::createResfile(argv[1]);
    // The file is asked for errors only after the summary is built on it, so the one check below
    // covers both steps.
    const zv_peptidesummary summary(*file, zv_vorlexresults_params());
    if (!file->isValid())
        return fail(file->getLastErrorString());
    const zv_peptide match = summary.getPeptide(query, rank);
    if (!match.getAnyMatch())
        return fail("That query has no match of that rank");

    // The masses and modifications come from the results file. One calculator serves every match.
    const zv_aahelper calculator(summary, nullptr);
    if (!calculator.isValid())
        return fail(calculator.getLastErrorString());

    const zv_searchparams& search = file->params();
    std::printf("%s, score %.1f, fragment tolerance %g %s\n", match.getPeptideStr().c_str(),
                match.getIonsScore(), search.getITOL(), search.getITOLU().c_str());
    if (const std::string mods = summary.getReadableVarMods(query, rank); !mods.empty())
        std::printf("with %s\n", mods.c_str());
    std::printf("\n%-12s %10s %10s %8s %10s\n", "Ion", "m/z", "Peak", "Error", "Intensity");

    // Each pass has its own ions and errors. The b ions are therefore already printed if the y
    // series then fails.
    for (const int series :
         {zv_fragmentationrules::FRAG_B_SERIES, zv_fragmentationrules::FRAG_Y_SERIES}) {
        zv_fragmentvector ions;
        zv_errs errors;
        calculator.calcFragments(&match, series, /*doubleCharged=*/false, 0, kMaxMz,
                                 search.getMassType(), &ions, &errors);
        if (!errors.isValid())
            return fail(errors.getLastErrorString());
        // This pairs the calculated ions with the peaks of the query. It has to come before print,
        // which reads the matched mass and intensity from each ion.
        ions.addExperimentalData(file.get(), query);
        for (const zv_fragment& ion : *ions.getVector())
            print(ion);
    }
}
