// Writes the files of the Java tests, with the shared builder, and what C++ answers for them.
//
// Usage: write_answers DIRECTORY
// DIRECTORY/search.dat      a search with decoys, whose summary at 1% FDR keeps some hits
// DIRECTORY/bad-charge.dat  a search whose first peak has a charge that is not a number, "x",
//                           and whose second has charge 1
// DIRECTORY/bad-charge-exception.txt  the text of what C++ throws when asked that first charge
// DIRECTORY/answers-cpp.txt every hit and match of the summary of search.dat, as summary_answers
//                           in BindingTest.java writes them

#include "support/search.hpp"
#include "support/text_results_writer.hpp"

#include <kestrix/kestrix.hpp>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

using namespace zentavo;
using namespace kestrix_test;

namespace {

/// Thirty queries, each with a target match scoring from 20 up and a weaker decoy; the peptides
/// fall on six proteins, two of which share one peptide.
Search searchWithDecoys() {
    Search search{.decoy = true};
    const std::string residues = "ACDEFGHILMNPQSTVWY";
    for (int number = 0; number < 30; ++number) {
        std::string sequence;
        for (int i = 0; i < 6; ++i)
            sequence += residues[(number * 7 + i * 5) % residues.size()];
        sequence += number % 2 ? 'K' : 'R';
        const std::string protein = "PROT" + std::to_string(number % 6);
        Match target{.sequence = sequence, .score = 20.0 + 2 * number, .proteins = {{protein}}};
        if (number % 6 == 1)
            target.proteins.push_back({"PROT0"});
        const std::string reversed(sequence.rbegin(), sequence.rend());
        search.queries.push_back({
            .matches = {target},
            .decoys = {{.sequence = reversed,
                        .score = 10.0 + number % 9,
                        .proteins = {{"###REV###" + protein}}}},
        });
    }
    for (int n = 0; n < 6; ++n)
        search.proteins.push_back({.accession = "PROT" + std::to_string(n),
                                   .description = "Protein number " + std::to_string(n)});
    return search;
}

std::string bits(double value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIx64, std::bit_cast<std::uint64_t>(value));
    return text;
}

void writeAnswers(const char* resultsFile, const char* answersFile) {
    const std::unique_ptr<zv_vorlexresfilebase> file =
        zv_vorlexresfilebase::createResfile(resultsFile);
    zv_vorlexresults_params params(zv_vorlexresults::ZVRES_CLUSTER_PROTEINS |
                                   zv_vorlexresults::ZVRES_SHOW_SUBSETS |
                                   zv_vorlexresults::ZVRES_MAXHITS_OVERRIDES_MINPROB);
    params.setFlags2(zv_peptidesummary::ZVPEPSUM_USE_HOMOLOGY_THRESH);
    params.setTargetFDR(0.01);
    params.setTargetFDRType(zv_vorlexresults::DS_COUNT_PSM);
    zv_peptidesummary summary(*file, params);
    summary.createSummary();

    std::FILE* out = std::fopen(answersFile, "w");
    std::fprintf(out, "valid %d threshold %s hits %d members %d\n", file->isValid(),
                 bits(summary.getProbabilityThreshold()).c_str(), summary.getNumberOfHits(),
                 summary.getNumberOfFamilyMembers());
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            std::fprintf(out, "hit %d.%d %s db %d score %s peptides %d\n", hit, member,
                         protein->getAccessionStr(), protein->getDB(),
                         bits(protein->getScore()).c_str(), protein->getNumPeptides());
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                const int query = protein->getPeptideQuery(n);
                const int rank = protein->getPeptideP(n);
                const zv_peptide match = summary.getPeptide(query, rank);
                std::fprintf(out, "  match %d %d %s %s %s %s %d %ld %ld\n", query, rank,
                             match.getPeptideStr().c_str(), bits(match.getIonsScore()).c_str(),
                             bits(match.getExpectationValue()).c_str(),
                             bits(match.getMrCalc()).c_str(), protein->getPeptideIsBold(n),
                             protein->getPeptideStart(n), protein->getPeptideEnd(n));
            }
        }
    }
    std::fclose(out);
}

void writeExceptionText(const char* resultsFile, const char* textFile) {
    const std::unique_ptr<zv_vorlexresfilebase> file =
        zv_vorlexresfilebase::createResfile(resultsFile);
    const zv_inputquery query(*file, 1);
    std::string text = "nothing was thrown";
    try {
        query.getPeakCharge(1, 1);
    } catch (const std::exception& failure) {
        text = failure.what();
    }
    std::FILE* out = std::fopen(textFile, "w");
    std::fprintf(out, "%s\n", text.c_str());
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s DIRECTORY\n", argv[0]);
        return 1;
    }
    const std::string directory = argv[1];
    const Search search = searchWithDecoys();
    writeTextResults(directory + "/search.dat", search);

    Search badCharge{.queries = {{.matches = {{"PEPTIDEK", 50}}}}};
    writeTextResults(directory + "/bad-charge.dat", badCharge,
                     {.edits = {{"query1", "Ions1_charge", "x,1"}}});
    writeExceptionText((directory + "/bad-charge.dat").c_str(),
                       (directory + "/bad-charge-exception.txt").c_str());

    // A family of three members whose own matches lie 40, 20 and 5 above the threshold.
    const Search family{.queries = {
                            {.matches = {{"SHAREDAK", 90, {{"A"}, {"SAME"}, {"B"}, {"C"}}}}},
                            {.matches = {{"FIRSTAAAK", 70, {{"A"}, {"SAME"}, {"SUB"}}}}},
                            {.matches = {{"SECNDAAAAK", 50, {{"B"}}}}},
                            {.matches = {{"THIRDAAAAAK", 35, {{"C"}}}}},
                            {.matches = {{"LNE", 40, {{"LONE"}}}}},
                            {.matches = {{"WEAKAAAAAAAAK", 20, {{"WEAK"}}}}},
                        }};
    writeTextResults(directory + "/family.dat", family);

    writeAnswers((directory + "/search.dat").c_str(), (directory + "/answers-cpp.txt").c_str());
}
