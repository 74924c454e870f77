// Writes the files of the Java tests, with the shared builder, and what C++ answers for them.
//
// Usage: write_answers DIRECTORY
// DIRECTORY/search.dat      a search with decoys, whose summary at 1% FDR keeps some hits
// DIRECTORY/search.vxq      the same search as a results database
// DIRECTORY/bad-charge.dat  a search whose first peak has a charge that is not a number, "x",
//                           and whose second has charge 1
// DIRECTORY/bad-charge-exception.txt  the text of what C++ throws when asked that first charge
// DIRECTORY/answers-cpp.txt every hit and match of the summary of search.dat, as summary_answers
//                           in BindingTest.java writes them
// DIRECTORY/world.dat       search.dat with text beyond ASCII: UTF-8 of 2 and 4 bytes, Latin-1,
//                           a NUL and a UTF-8 sequence cut short
// DIRECTORY/world-text.txt  the bytes that C++ reads from world.dat, a line for each text: the
//                           search's title, each query's spectrum title, then each protein's
//                           accession and description
// DIRECTORY/names/          two files whose names are UTF-8 and Latin-1
// DIRECTORY/installer/      a template and an existing configuration whose ExecAfterSearch
//                           line waits for a number that is text in UTF-8 and Latin-1
// DIRECTORY/installer-exception.txt  the text of what C++ throws when it updates that
//                           configuration for the installer

#include "support/results_database_writer.hpp"
#include "support/search.hpp"
#include "support/text_results_writer.hpp"

#include <kestrix/kestrix.hpp>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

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

/// At 1% FDR, as fdrParameters in BindingTest.java.
zv_vorlexresults_params fdrParameters() {
    zv_vorlexresults_params params(zv_vorlexresults::ZVRES_CLUSTER_PROTEINS |
                                   zv_vorlexresults::ZVRES_SHOW_SUBSETS |
                                   zv_vorlexresults::ZVRES_MAXHITS_OVERRIDES_MINPROB);
    params.setFlags2(zv_peptidesummary::ZVPEPSUM_USE_HOMOLOGY_THRESH);
    params.setTargetFDR(0.01);
    params.setTargetFDRType(zv_vorlexresults::DS_COUNT_PSM);
    return params;
}

/// searchWithDecoys, whose titles, descriptions and one accession go beyond ASCII. The
/// description of PROT0 is Latin-1 and ends in a byte that is not UTF-8.
Search searchOfTheWorld() {
    Search search = searchWithDecoys();
    search.title = "\U0001F9EA caf\u00E9 search";
    const std::string titles[] = {
        "\U0001F9EA caf\u00E9 sample 1",
        "\xE9t\xE9 \xE0 froid, caf\xE9",
        std::string("before\0after", 12),
        "cut \xF0\x9F\xA7 short",
    };
    for (std::size_t n = 0; n < std::size(titles); ++n)
        search.queries[n].title = titles[n];
    search.proteins[0].description = "Prot\xE9ine de r\xE9serve caf\xE9";
    search.proteins[1].description = "\U0001F9EC H\u00E9licase \u4E2D";
    const std::string accession = "PROT5-\U0001F9EA";
    search.proteins[5].accession = accession;
    for (Query& query : search.queries) {
        for (Occurrence& occurrence : query.matches.front().proteins) {
            if (occurrence.accession == "PROT5")
                occurrence.accession = accession;
        }
    }
    return search;
}

/// The texts of world.dat as C++ reads them, one a line.
void writeTexts(const char* resultsFile, const char* textFile) {
    const std::unique_ptr<zv_vorlexresfilebase> file =
        zv_vorlexresfilebase::createResfile(resultsFile);
    zv_peptidesummary summary(*file, fdrParameters());
    summary.createSummary();
    std::string lines = file->params().getCOM() + '\n';
    for (int query = 1; query <= file->getNumQueries(); ++query)
        lines += file->getInputQuery(query).getStringTitle(true) + '\n';
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        const std::string accession = summary.getHit(hit)->getAccessionStr();
        lines += accession + '\n' + summary.getProteinDescription(accession.c_str()) + '\n';
    }
    std::FILE* out = std::fopen(textFile, "wb");
    std::fwrite(lines.data(), 1, lines.size(), out);
    std::fclose(out);
}

std::string bits(double value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIx64, std::bit_cast<std::uint64_t>(value));
    return text;
}

void writeAnswers(const char* resultsFile, const char* answersFile) {
    const std::unique_ptr<zv_vorlexresfilebase> file =
        zv_vorlexresfilebase::createResfile(resultsFile);
    zv_peptidesummary summary(*file, fdrParameters());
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

/// The sections that every configuration has, empty, before `options`.
std::string configurationWithOptions(std::string_view options) {
    std::string text;
    for (const char* section : {"Databases", "WWW", "PARSE", "Cluster", "UniGene", "Cron"})
        text = text + section + "\nend\n";
    return text + "Options\n" + std::string(options) + "end\n";
}

/// What C++ throws when the installer renumbers an ExecAfterSearch line whose number is text.
void writeInstallerException(const std::filesystem::path& folder, const char* textFile) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "not.vorlex.dat") << configurationWithOptions("");
    std::ofstream(folder / "vorlex.dat") << configurationWithOptions(
        "ExecAfterSearch_1 waitfor:caf\u00E9 \U0001F9EA \xE9t\xE9, P, run.sh\n");
    zv_datfile file;
    zv_errs errors;
    std::string text = "nothing was thrown";
    try {
        file.updateForInstaller(
            errors, (folder / "not.vorlex.dat").c_str(), (folder / "vorlex.dat").c_str(), nullptr,
            (folder.string() + "/").c_str(), "http://lab/vorlex/", "/seq/", false,
            zv_datfile::WST_APACHE, "www", nullptr, zv_datfile::IFLG_UPDATEEXECAFTERSEARCH);
    } catch (const std::exception& failure) {
        text = failure.what();
    }
    std::ofstream(textFile) << text << '\n';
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
    writeResultsDatabase(directory + "/search.vxq", search);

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

    writeTextResults(directory + "/world.dat", searchOfTheWorld());
    writeTexts((directory + "/world.dat").c_str(), (directory + "/world-text.txt").c_str());
    const std::filesystem::path names = directory + "/names";
    std::filesystem::create_directories(names);
    for (const char* name : {"\U0001F9EA caf\u00E9.txt", "caf\xE9.txt"})
        std::ofstream(names / name) << name;
    writeInstallerException(directory + "/installer",
                            (directory + "/installer-exception.txt").c_str());
}
