// Prints the proteins that a search found, at a false discovery rate of 1%.
//
// Usage: summarise RESULTS-FILE

#include <kestrix/kestrix.hpp>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace zentavo;

namespace {

// A fraction, as setTargetFDR takes it; printThreshold multiplies it by 100 to print 1%.
constexpr double kTargetFdr = 0.01;

// Tasks without a wording of their own fall to the default, so progressOf always gets a string it
// can append to.
const char* taskName(zv_vorlexresfilebase::KA_TASK task) {
    switch (task) {
    case zv_vorlexresfilebase::KA_ASSIGNPROTEINS_AP:
        return "Loading matches";
    case zv_vorlexresfilebase::KA_THRESHFORFDR_FDR:
        return "Finding the threshold";
    case zv_vorlexresfilebase::KA_GROUPPROTEINS_GP:
        return "Grouping proteins";
    default:
        return "Summarising";
    }
}

/// Runs `work`. While it takes long, a terminal shows what `status` says.
template <typename Work, typename Status>
auto withProgress(Work work, Status status) {
    // The work gets a thread of its own, which leaves the calling thread free to draw. So `status`
    // runs while `work` is still running, and may only read what can be read at that time.
    auto result = std::async(std::launch::async, work);
    // The wait comes before the first print, so work done within 200 ms shows nothing. Where
    // stderr is not a terminal, the loop ends at once. Each print clears the rest of the line, so
    // a shorter status leaves nothing of a longer one behind.
    while (isatty(STDERR_FILENO) &&
           result.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
        std::fprintf(stderr, "\r%s\033[K\r", status().c_str());
    // The last status left the cursor at the start of its line, so clearing to the end removes it
    // whole.
    if (isatty(STDERR_FILENO))
        std::fputs("\033[K", stderr);
    // Waits for the work if the loop did not, and throws here whatever the work threw on its
    // thread.
    return result.get();
}

/// The length of the well-formed UTF-8 sequence that begins `text`, or 0 if none does. The
/// range of the second byte depends on the first, which rules out overlong forms, surrogates and
/// numbers beyond U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text) {
    // A range of first bytes, the length of the sequences they begin, and the range allowed for
    // the second byte. All bounds are inclusive.
    struct Form {
        unsigned char firstLow, firstHigh;
        std::size_t length;
        unsigned char secondLow, secondHigh;
    };
    // No two rows share a first byte, so the first row that fits decides. Bytes 0x80 to 0xC1 and
    // 0xF5 to 0xFF are in no row and end at the final return of 0.
    static constexpr Form kForms[] = {
        {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
        {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
        {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    // Where char is signed, 0xE9 would be negative and fall outside every range without the cast.
    // Reading byte 0 needs text that is not empty, which the loop in utf8 ensures.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    for (const Form& form : kForms) {
        if (byte(0) < form.firstLow || byte(0) > form.firstHigh)
            continue;
        // The length is checked before any later byte is read. F0 9F A7 at the end of the text has
        // 3 bytes where its row asks for 4, and gives 0.
        if (text.size() < form.length)
            return 0;
        if (form.length > 1 && (byte(1) < form.secondLow || byte(1) > form.secondHigh))
            return 0;
        // The table has settled the second byte; the third and fourth need only have 10 as their
        // top two bits.
        for (std::size_t at = 2; at < form.length; ++at) {
            if ((byte(at) & 0xC0) != 0x80)
                return 0;
        }
        return form.length;
    }
    return 0;
}

/// Text from a results file, as UTF-8 for the terminal. Files made by older programs may hold
/// Latin-1: a byte that is not part of a well-formed UTF-8 sequence is read as Latin-1, as the Java
/// binding reads it.
std::string utf8(std::string_view text) {
    std::string converted;
    converted.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = utf8SequenceLength(text);
        if (length > 0) {
            converted += text.substr(0, length);
        } else {
            // ASCII is always a sequence of length 1, so only bytes from 0x80 up come here. Each
            // becomes two bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            const auto latin1 = static_cast<unsigned char>(text.front());
            converted += static_cast<char>(0xC0 | latin1 >> 6);
            converted += static_cast<char>(0x80 | (latin1 & 0x3F));
            // Only the one byte is used up, and the next is tried afresh as the start of a
            // sequence. With the length left at 0, the loop would never end.
            length = 1;
        }
        text.remove_prefix(length);
    }
    return converted;
}

// Called on the drawing thread while createSummary runs. Of the values that getKeepAlive fills in,
// only the task and percentage are shown, as in "Grouping proteins: 40%".
std::string progressOf(const zv_vorlexresfilebase& file) {
    zv_vorlexresfilebase::KA_TASK task{};
    int percent = 0, hit = 0, query = 0;
    std::string accession, text;
    file.getKeepAlive(task, percent, accession, hit, query, text);
    return taskName(task) + (": " + std::to_string(percent) + '%');
}

/// Prints the errors and warnings of the file and its summary; false if there was an error.
bool reportProblems(const zv_vorlexresfilebase& file) {
    // Entries count from 1. Warnings are printed like errors, but isValid alone decides the
    // result.
    for (int entry = 1; entry <= file.getNumberOfErrors(); ++entry)
        std::fprintf(stderr, "%s\n", file.getErrorString(entry).c_str());
    return file.isValid();
}

void printSearch(const zv_vorlexresfilebase& file) {
    // A field that the search left empty gets no row at all.
    const auto row = [](const char* label, const std::string& value) {
        if (!value.empty())
            std::printf("%-15s %s\n", label, utf8(value).c_str());
    };
    const zv_searchparams& search = file.params();
    row("Search", search.getCOM());
    row("Spectra", std::to_string(file.getNumQueries()) + " from " + search.getFILENAME());
    for (int db = 1; db <= search.getNumberOfDatabases(); ++db)
        row("Database", search.getDB(db) + ", " + std::to_string(file.getNumSeqs(db)) + " entries");
    row("Enzyme", search.getCLE());
    row("Fixed mods", search.getMODS());
    row("Variable mods", search.getIT_MODS());
}

void printThreshold(const zv_peptidesummary& summary) {
    const double level = summary.getProbabilityThreshold();
    // The level is a probability, while the counts take its inverse, "1 in so many": 0.05 is
    // passed as 20.
    const long targets = summary.getNumHitsAboveHomology(1 / level);
    if (summary.getResfile().params().getDECOY() != 1) {
        std::printf("\nNo decoys were searched, so the false discovery rate is unknown.\n"
                    "Threshold       p < %.3g: %ld matches\n",
                    level, targets);
        return;
    }
    const long decoys = summary.getNumDecoyHitsAboveHomology(1 / level);
    std::printf("\nThreshold       p < %.3g, chosen for a false discovery rate of %g%%\n", level,
                100 * kTargetFdr);
    // With 200 targets and 2 decoys this prints 1.00%. Without a target there is nothing to divide
    // by, and 0 is printed.
    std::printf("Matches above   %ld target, %ld decoy (%.2f%%)\n", targets, decoys,
                targets > 0 ? 100.0 * decoys / targets : 0.0);
}

/// One line for each significant peptide, with its best match.
void printPeptides(const zv_peptidesummary& summary, const zv_protein& protein) {
    constexpr bool kSignificantOnly = true;
    // Peptides of one sequence but different modifications get separate lines. The count, the
    // lookup and the repeats must all be given the same two constants, or `n` would not mean the
    // same peptide in each.
    constexpr auto kDistinctBy = zv_protein::DPF_SEQUENCE | zv_protein::DPF_MODS;
    std::printf("%8s%6s %10s %6s %9s %7s  %s\n", "", "Query", "Mass", "Score", "Expect", "Spectra",
                "Peptide");
    for (int n = 1; n <= protein.getNumDistinctPeptides(kSignificantOnly, kDistinctBy); ++n) {
        const zv_peptide best = protein.getDistinctPeptide(n, 1, kSignificantOnly, kDistinctBy);
        const std::string mods = summary.getReadableVarMods(best.getQuery(), best.getRank());
        std::printf("%8s%6d %10.4f %6.1f %9.1e %7d  %s%s%s\n", "", best.getQuery(),
                    best.getMrCalc(), best.getIonsScore(), best.getExpectationValue(),
                    protein.getNumDistinctPeptideRepeats(n, kSignificantOnly, kDistinctBy),
                    best.getPeptideStr().c_str(), mods.empty() ? "" : " + ", utf8(mods).c_str());
    }
}

void printProtein(const zv_peptidesummary& summary, const zv_protein& protein,
                  const std::string& label) {
    const char* accession = protein.getAccessionStr();
    // The accession goes with its database number in every lookup below, as a search can cover
    // several databases.
    const int db = protein.getDB();
    std::printf("\n%-7s %s  %s\n", label.c_str(), utf8(accession).c_str(),
                utf8(summary.getProteinDescription(accession, db)).c_str());
    // The mass is divided by 1000 for kDa: 51234 prints as 51.2.
    std::printf("%8sscore %.0f, %.1f kDa\n", "", protein.getScore(),
                summary.getProteinMass(accession, db) / 1000);
    for (int n = 1; const zv_protein* same = summary.getNextSimilarProteinOf(accession, db, n); ++n)
        std::printf("%8ssame peptides as %s\n", "", utf8(same->getAccessionStr()).c_str());
    for (int n = 1; const zv_protein* part = summary.getNextSubsetProteinOf(accession, db, n); ++n)
        std::printf("%8sincludes all peptides of %s\n", "", utf8(part->getAccessionStr()).c_str());
    printPeptides(summary, protein);
}

/// The members of a family, proteins that share peptides, are numbered 2.1, 2.2 and so on.
void printHits(const zv_peptidesummary& summary) {
    std::printf("Protein hits    %d, with %d proteins in their families\n",
                summary.getNumberOfHits(), summary.getNumberOfFamilyMembers());
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        // A second member makes the hit a family. A protein on its own is labelled 2, not 2.1.
        const bool isFamily = summary.getNextFamilyProtein(hit, 1) != nullptr;
        // Members count from 1, and a null pointer marks the end.
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            printProtein(summary, *protein,
                         std::to_string(hit) + (isFamily ? '.' + std::to_string(member) : ""));
        }
    }
}

zv_vorlexresults_params summaryParameters() {
    zv_vorlexresults_params params(zv_vorlexresults::ZVRES_CLUSTER_PROTEINS |
                                   zv_vorlexresults::ZVRES_SHOW_SUBSETS |
                                   zv_vorlexresults::ZVRES_MUDPIT_PROTEIN_SCORE |
                                   zv_vorlexresults::ZVRES_MAXHITS_OVERRIDES_MINPROB);
    // The deferred flag leaves the work to createSummary, so that main can run it under
    // withProgress and not inside the constructor.
    params.setFlags2(zv_peptidesummary::ZVPEPSUM_USE_HOMOLOGY_THRESH |
                     zv_peptidesummary::ZVPEPSUM_DEFERRED_CREATE);
    params.setTargetFDR(kTargetFdr);
    params.setTargetFDRType(zv_vorlexresults::DS_COUNT_PSM);
    return params;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s RESULTS-FILE\n", argv[0]);
        return EXIT_FAILURE;
    }

    const auto file = withProgress([&] { return zv_vorlexresfilebase::createResfile(argv[1]); },
                                   [&] { return std::string("Reading ") + argv[1]; });
    // A results database that cannot be read is only a warning, and then has no queries.
    if (!file->isValid() || file->getNumQueries() <= 0) {
        // The result is not needed: a file without queries is a failure even when it is valid.
        reportProblems(*file);
        std::fprintf(stderr, "%s: no queries to summarise\n", argv[1]);
        return EXIT_FAILURE;
    }
    printSearch(*file);

    // The summary refers to the file, so it is declared after it and destroyed before it.
    zv_peptidesummary summary(*file, summaryParameters());
    withProgress([&] { return summary.createSummary(); }, [&] { return progressOf(*file); });
    // Creating the summary can add errors to the file, so it is asked again before any result is
    // printed. Problems are reported last in either case, and set the exit code.
    if (file->isValid()) {
        printThreshold(summary);
        printHits(summary);
    }
    return reportProblems(*file) ? EXIT_SUCCESS : EXIT_FAILURE;
}
