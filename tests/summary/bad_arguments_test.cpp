// Numbers, texts and pointers that the public headers do not ask for, given to the results file,
// its summaries, their proteins and matches: each gives the answer that the headers name, the same
// in both formats and from the caches, and nothing reads or writes outside what it holds.

#include "cache/searches.hpp"
#include "kestrix/results/input_query.hpp"
#include "kestrix/summary/protein.hpp"
#include "kestrix/summary/protein_summary.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "support/open_search.hpp"
#include "support/summary_walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using namespace zentavo;
using kestrix_internal::concat;

using Numbers = std::vector<int>;
using Texts = std::vector<std::string>;

/// What each question gave, and the numbers of the errors that it recorded in the results file,
/// followed by "invalid" if the file is no longer valid; by question, as in
/// "query 0: file_.getObservedMass(q)".
struct Answers {
    // Answers are kept as text, so that a NaN given by one way of reading equals a NaN given by
    // another, which two doubles would not. ASK turns the first answer into text and then shows
    // that text again beside the further values, so it ends up in an extra pair of quotes: false
    // is stored as "0" with its quotes and a space after it, and an empty string as four quotes
    // and a space.
    std::map<std::string, std::string> given;
    // One error with the number 6 that also makes the file invalid is stored as "6 invalid"; a
    // question that records nothing on a valid file has an empty text. differences() does not
    // compare these, so an error matters just where kExpected or a test names it.
    std::map<std::string, std::string> errors;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Gives a value a text that can be compared between two separately opened searches. A protein is
// therefore shown by its database number and accession, as in 1:ALBU, and not by its address,
// which would differ between two summaries that agree.
template <typename Value>
std::string show(const Value& value) {
    // The order of these branches matters: a std::string is also a range, so if the range branch
    // came first a string would be shown as a list of character codes. What reaches the last
    // branch is cast to a whole number, so true is shown as 1 and an enumeration by its value.
    if constexpr (std::is_convertible_v<Value, std::string_view>)
        return concat('"', std::string(value), '"');
    else if constexpr (std::is_convertible_v<Value, const zv_protein*>)
        return value ? concat(std::to_string(value->getDB()), ':', value->getAccession()) : "null";
    else if constexpr (std::is_floating_point_v<Value>)
        return kestrix_internal::formatShortest(value);
    else if constexpr (std::ranges::range<Value>) {
        // Calls itself for each item, so lists of strings or of numbers share one form. Each item
        // is followed by a comma, the last one too: {1, 2} gives [1,2,] and an empty list gives
        // [].
        std::string text = "[";
        for (const auto& item : value)
            text += show(item) + ",";
        return text + "]";
    } else
        return std::to_string(static_cast<long long>(value));
}

template <typename... Values>
std::string showAll(const Values&... values) {
    // Each value is followed by a space, also the last, so showAll(0, 0) is "0 0 " with the space
    // at its end. The texts in kExpected end in a space for this reason, and a row written without
    // it would not match.
    return ((show(values) + ' ') + ...);
}

/// One way of reading a search: its format, and whether the summary comes from its caches.
struct Way {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores, as GoogleTest demands of parameter names.
    const char* name;
    bool database;
    bool cached;
};

// The first entry is the yardstick: the tests take kWays[0], the text file read without a cache,
// as the way that the others are compared with. Putting another entry first would change what is
// expected without any test saying so.
constexpr Way kWays[] = {
    {"Text", false, false},
    {"TextFromCache", false, true},
    {"Database", true, false},
    {"DatabaseFromCache", true, true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Way.
// Without it a failing test would print the bytes of the structure in place of its name.
void PrintTo(const Way& way, std::ostream* out) {
    *out << way.name;
}

// Records an answer, and the errors that the call added to the results file, under the text of
// the question with the bad value that it was asked with.
#define ASK(question, ...)                                                                         \
    do {                                                                                           \
        file_.clearAllErrors();                                                                    \
        const std::string answer = show(question);                                                 \
        const std::string asked = concat(topic_, ": " #question);                                  \
        answers_.given[asked] = showAll(answer __VA_OPT__(, ) __VA_ARGS__);                        \
        answers_.errors[asked] = errorsRecorded();                                                 \
    } while (false)

/// What the probes of a summary share: its results file, and the answers so far.
class Questions {
protected:
    explicit Questions(zv_vorlexresfilebase& file) : file_(file) {}

    // Reads what has gathered since ASK last cleared the errors; the entries count from 1. As ASK
    // calls this after it has shown the further values as well, errors caused by working those out
    // are included. The table relies on the clearing to make the file valid again: for query 0 it
    // wants "6 invalid" from getPeptide() and later just "4 " from getObservedMass().
    std::string errorsRecorded() const {
        std::string numbers;
        for (int entry = 1; entry <= file_.getNumberOfErrors(); ++entry)
            numbers += std::to_string(file_.getErrorNumber(entry)) + ' ';
        return file_.isValid() ? numbers : numbers + "invalid";
    }

    zv_vorlexresfilebase& file_;
    // Must be set before ASK, as it is the first half of the key, and the other half is the
    // question as spelled in the source. Asking the same spelling twice under one topic keeps the
    // later answer. Names such as s, file_, q, r and hit are thus part of the keys, and renaming
    // one means changing the rows of kExpected and the lookups in the tests.
    std::string topic_;
    Answers answers_;
};

/// Asks a summary and its results file everything that takes a number, with a bad one.
class Probe : public Questions {
public:
    Probe(zv_vorlexresfilebase& file, zv_peptidesummary& summary) : Questions(file), s(summary) {}

    // Goes through the topics in a fixed order, which is part of what is compared: some questions
    // change the summary, such as setSubsetsThreshold() in askFdr() and freeHit() in askHit(), and
    // later ones are asked of the summary as those left it.
    Answers ask() {
        const int queries = file_.getNumQueries();
        // The count goes into the keys through hits + 1. With 3 hits the topics include "hit 4"; a
        // summary with 4 hits would be asked about "hit 5" instead, and differences() would report
        // the questions of "hit 4" as not asked. A summary that is not made yet has no hits, and
        // so is asked about "hit 1".
        const int hits = s.getNumberOfHits();
        for (const int bad : {0, -1, queries + 1, INT_MAX, INT_MIN}) {
            topic_ = "query " + std::to_string(bad);
            askQuery(bad);
            askFileQuery(bad);
        }
        for (const int bad : {0, -1, 11, 21, INT_MAX, INT_MIN}) {
            topic_ = "rank " + std::to_string(bad);
            // The query is a sound one here, so that the rank alone is bad. The loop above does
            // the reverse through askQuery(), with rank 1 and a bad query. Both use the spelling
            // of askMatch(), and the topic keeps their answers apart.
            askMatch(1, bad);
        }
        for (const int bad : {0, -1, hits + 1, INT_MAX, INT_MIN}) {
            topic_ = "hit " + std::to_string(bad);
            askHit(bad);
        }
        for (const int bad : {-2, -1, 0, s.getNumberOfFamilyMembers() + 2, INT_MAX, INT_MIN}) {
            topic_ = "member " + std::to_string(bad);
            ASK(s.getHit(1, bad));
            ASK(s.getNextFamilyProtein(1, bad));
            ASK(s.getNextSimilarProtein(1, bad));
            ASK(s.getNextSubsetProtein(1, bad));
            ASK(s.getNextSubsetProtein(1, bad, false));
        }
        for (const int bad : {0, -1, 1000, INT_MAX, INT_MIN}) {
            topic_ = "protein match " + std::to_string(bad);
            askProteinMatch(bad);
            topic_ = "database " + std::to_string(bad);
            askDatabase(bad);
            topic_ = "number " + std::to_string(bad);
            askOtherNumbers(bad);
        }
        for (const double bad : {20.0, 0.0, -1.0, 0.5, 1e300, kNaN, kInfinity, -kInfinity}) {
            // Shown with show() and not std::to_string(), which would write 1e300 with all its
            // digits and keep just six decimals of a fraction.
            topic_ = concat("oneInX ", show(bad));
            askSignificance(bad);
        }
        for (const double bad : {0.05, -0.5, 1.5, 0.0, kNaN, kInfinity, -kInfinity}) {
            topic_ = concat("fdr ", show(bad));
            askFdr(bad);
        }
        for (const int bad : {-1, 5, 99, INT_MAX, INT_MIN}) {
            topic_ = "kind " + std::to_string(bad);
            askKinds(bad);
        }
        topic_ = "texts";
        askTexts();
        // Sound arguments, for comparison: ranks with and without a match.
        topic_ = "every query";
        for (const int rank : {1, 2, s.getMaxRankValue()}) {
            std::vector<int> unique;
            for (int query = 1; query <= queries; ++query)
                unique.push_back(s.isPeptideUnique(query, rank));
            ASK(unique, rank);
        }
        return answers_;
    }

private:
    // Asks what takes a query number, with the other arguments sound. It starts with askMatch(),
    // so the questions about a match are also put for a bad query with rank 1.
    void askQuery(int q) {
        askMatch(q, 1);
        ASK(s.getQmatch(q));
        ASK(s.getQmatch(q, zv_vorlexresfile_dat::SEC_DECOYSUMMARY));
        ASK(s.getPeptideIdentityThreshold(q, 20));
        ASK(s.getHomologyThreshold(q, 20));
        ASK(s.getPeptideThreshold(q, 20));
        ASK(s.getPeptideExpectationValue(40, q));
        ASK(s.getProbOfPepBeingRandomMatch(40, q));
        ASK(s.getUnassigned(q).getAnyMatch());
        ASK(s.getUnassignedIsBold(q));
        ASK(s.getUnassignedShowCheckbox(q));
        // Without a first hit, as in a summary that is not made yet or one of a file that did not
        // open, there is no protein to ask, and these questions get no entry at all. Both sides of
        // a comparison then lack them alike.
        if (const zv_protein* lead = s.getHit(1)) {
            ASK(lead->getPepNumber(q, 1));
            ASK(lead->anyMatchToQuery(q));
            ASK(lead->anyMatchToQueryAndP(q, 1));
            ASK(lead->isIgnoredQP(q, 1));
        }
    }

    // Shared by the query topics, which pass a bad q with rank 1, and the rank topics, which pass
    // query 1 with a bad r. The questions near the end that name query 1 themselves vary just the
    // rank, so under a query topic their arguments are sound.
    void askMatch(int q, int r) {
        ASK(s.isValidQandP(q, r));
        // Starts as null, so that the value shown after the answer tells a pointer that was left
        // alone, or set to null, from one to an empty match: it is read only if it is not null.
        // The expected text "0" 0 means that the call said no and gave no match.
        zv_peptide* pointer = nullptr;
        ASK(s.getPeptide(q, r, pointer), pointer && pointer->getAnyMatch());
        // Fetched before ASK, whose first step is to clear the errors, so whatever this call
        // records is not in the answers. That is why the table leaves the errors of this question
        // open. The copy itself must read as an empty match, with query 0 and rank 0.
        const zv_peptide copy = s.getPeptide(q, r);
        ASK(copy.getAnyMatch(), copy.getQuery(), copy.getRank());
        ASK(s.getIonsScore(q, r, false));
        ASK(s.getIonsScore(q, r, true));
        ASK(s.getPepsWithSameScore(q, r));
        ASK(s.isPeptideUnique(q, r));
        ASK(s.getProteinsWithThisPepMatch(q, r));
        Numbers start, end, frame, multiplicity, db, parts;
        Texts before, after;
        ASK(s.getAllProteinsWithThisPepMatch(q, r, start, end, before, after, frame, multiplicity,
                                             db, parts),
            start, db);
        Texts accessions;
        Numbers states;
        // The call before has used the same list, so it is emptied here; what is shown next is
        // then the work of this call alone.
        db.clear();
        ASK(s.getAllFamilyMembersWithThisPepMatch(1, q, r, db, accessions, states), db);
        ASK(s.getTerminalResiduesString(q, r));
        ASK(s.getComponentString(q, r));
        ASK(s.getReadableVarMods(q, r));
        ASK(s.getErrTolModString(q, r));
        ASK(s.getErrTolModName(q, r));
        ASK(s.getErrTolModDelta(q, r));
        ASK(s.getErrTolModMasterNeutralLoss(q, r));
        ASK(s.getErrTolOriginalNaSeq(q, r));
        ASK(s.getTagString(q, r));
        ASK(s.getTagStart(q, r, 1));
        ASK(s.getTagDeltaRangeStart(q, r));
        ASK(s.getLibraryModString(q, r));
        ASK(s.getSrcRank(q, r));
        ASK(s.getSrcSection(q, r));
        ASK(s.getPeptideAmbiguityRanks(q, r));
        ASK(s.getNumberOfAccessionDBTypes(q, r));
        ASK(s.getNumberOfFamilyAccessionDBTypes(1, q, r));
        ASK(s.getHomologyThreshold(1, 20, r));
        ASK(s.getPeptideThreshold(1, 20, r));
        ASK(s.getPeptideExpectationValue(40, 1, r));
        Numbers libraries, entries;
        Texts checksums, mods;
        // Called outside ASK, with its output lists asked about afterwards. The key is therefore
        // just the name "libraries", and errors recorded by the call are cleared before they could
        // be noted.
        s.getLibraryEntryId(q, r, libraries, entries, checksums, mods);
        ASK(libraries);
        // Start values that show through: an answer with -1 in it tells that the call did not
        // write that output, and all ways of reading must agree on this too.
        double value = -1, raw = -1;
        ASK(s.getComponentIntensity(q, r, "heavy", value, raw), value, raw);
        // Takes the match fetched above, which is empty for a bad query or rank, so the call gets
        // a bad position and an empty match together.
        ASK(s.getVarModsForQP(q, r, copy, zv_peptide::PSM_COMPLETE));
    }

    void askFileQuery(int q) {
        ASK(file_.getObservedMass(q));
        ASK(file_.getObservedCharge(q));
        ASK(file_.getObservedCharge(q, true));
        ASK(file_.getObservedMrValue(q));
        ASK(file_.getObservedIntensity(q));
        ASK(file_.getQmatch(q, zv_psm_types::PSM_STANDARD));
        ASK(file_.getQplughole(q, zv_psm_types::PSM_DECOY));
        ASK(file_.getRepeatSearchString(q));
        // Getting the input query comes before ASK and its errors are not noted. The questions
        // then go to the object made for a bad query, and ask it for sound numbers: peak list 1
        // and its first peak.
        const zv_inputquery input = file_.getInputQuery(q);
        ASK(input.getStringTitle(true), input.getNumberOfPeaks(1), input.getPeakMass(1, 1));
        // An unlikely number to start with, so that outputs the call leaves untouched are shown as
        // -7 and can be told from a 0 or -1 that it wrote.
        int srcQuery = -7, fileId = -7;
        ASK(file_.getSrcQueryAndFileIdForMultiFile(q, srcQuery, fileId), srcQuery, fileId);
        // The same call again without its outputs, so that the table can fix the return value
        // alone. The "!" also gives it a key of its own: the row in kExpected wants "1", that is,
        // a call that returned false.
        ASK(!file_.getSrcQueryAndFileIdForMultiFile(q, srcQuery, fileId));
        ASK(file_.getMultiFileQueryNumber(q, 1));
    }

    // Asks what takes a hit number, with member, query and rank left at 1 where they are needed.
    // Each call that gives a protein must answer null for a hit that is not there, which kExpected
    // checks for five of them.
    void askHit(int hit) {
        ASK(s.getHit(hit));
        ASK(s.getHit(hit, 1));
        ASK(s.getNextFamilyProtein(hit, 1));
        ASK(s.getNextSimilarProtein(hit, 1));
        ASK(s.getNextSubsetProtein(hit, 1));
        ASK(s.getNextSubsetProtein(hit, 1, false));
        Numbers left, right;
        std::vector<double> distances;
        ASK(s.getTreeClusterNodes(hit, left, right, distances), left);
        ASK(s.getNumberOfFamilyAccessionDBTypes(hit, 1, 1));
        Numbers db, states;
        Texts accessions;
        ASK(s.getAllFamilyMembersWithThisPepMatch(hit, 1, 1, db, accessions, states), db);
        ASK(s.getProteinScoreForHistogram(hit));
        std::vector<int> queries, ranks;
        ASK(s.findPeptides(hit, "A", zv_vorlexresults::FT_PEPTIDE_STRING,
                           zv_vorlexresults::FC_SUBSTR, queries, ranks),
            queries.size());
        std::vector<int> dbIndexes;
        // Emptied because the family question above has filled the same list, and the size shown
        // below must count just the accessions found here.
        accessions.clear();
        ASK(s.findProteinsByAccession(hit, "A", -1, zv_vorlexresults::FC_SUBSTR, accessions,
                                      dbIndexes),
            accessions.size());
        // Copied before the hit is released, as text and not as a pointer, so that the comparison
        // below does not depend on a protein that freeHit() may have destroyed. With no first hit
        // the answer below is 0, as its first half already fails.
        const std::string lead = s.getHit(1) ? s.getHit(1)->getAccession() : "";
        s.freeHit(hit);
        ASK(s.getHit(1) && s.getHit(1)->getAccession() == lead);
    }

    // Uses one bad number in each place where a protein or a match takes an index: the match
    // within the protein, the distinct peptide, its repeat, and the PSM value. The rest stays
    // sound, as in getDistinctPeptide(n, 1) and getDistinctPeptide(1, n), so that each argument is
    // tried by itself.
    void askProteinMatch(int n) {
        const zv_protein* lead = s.getHit(1);
        if (!lead)
            return;
        ASK(lead->getPeptideQuery(n), lead->getPeptideP(n), lead->getPeptideIonsScore(n));
        ASK(lead->getPeptideDuplicate(n), lead->getPeptideIsBold(n),
            lead->getPeptideShowCheckbox(n), lead->getPeptideComponentID(n));
        ASK(lead->getPeptideStart(n), lead->getPeptideEnd(n), lead->getPeptideMultiplicity(n),
            lead->getPeptideFrame(n), lead->getPeptideResidueBefore(n),
            lead->getPeptideResidueAfter(n));
        ASK(lead->getComponent(n));
        ASK(lead->getNumDistinctPeptideRepeats(n));
        ASK(lead->getDistinctPeptide(n, 1).getAnyMatch());
        ASK(lead->getDistinctPeptide(1, n).getAnyMatch());
        ASK(lead->getPeptideStart(1, zv_peptide::PSM(n)));
        zv_peptide* match = nullptr;
        // The call has to succeed and also give a match, as an empty summary has none at query 1
        // and rank 1. The questions below would otherwise go through a null pointer.
        if (s.getPeptide(1, 1, match) && match) {
            ASK(match->getProtein(n));
            ASK(match->getPeptideStr(true, zv_peptide::PSM(n)));
            ASK(match->getMrCalc(zv_peptide::PSM(n)));
            ASK(match->getVarModsStr(zv_peptide::PSM(n)));
            ASK(match->getPeptideLength(zv_peptide::PSM(n)));
        }
    }

    // The accession "ALBU" stays the same and the database number alone changes. The calls on the
    // results file whose answers depend on the format are listed in kFormatsDiffer, and those are
    // left out when the two formats are compared; the others must agree.
    void askDatabase(int database) {
        ASK(file_.getNumSeqs(database));
        ASK(file_.getNumSeqsAfterTax(database));
        ASK(file_.getNumEtSeqsSearched(database));
        ASK(file_.getNumLibraryEntries(database));
        ASK(file_.getNumResidues(database));
        ASK(file_.getFastaVer(database));
        ASK(file_.getFastaPath(database));
        ASK(file_.getDecoyTypeForDB(database));
        ASK(file_.getDatabaseType(database));
        ASK(file_.getReferenceDatabaseNumberOfSL(database));
        ASK(file_.getSLDatabaseNumbersOfReference(database));
        ASK(file_.getSLFragmentTolerance(database));
        ASK(file_.getSLFragmentToleranceUnit(database));
        ASK(file_.getSLExecCommand(database));
        ASK(s.getProtein("ALBU", database));
        ASK(s.getProteinDescription("ALBU", database));
        ASK(s.getProteinMass("ALBU", database));
        ASK(s.getProteinEmPAI("ALBU", database));
        ASK(s.getNextSimilarProteinOf("ALBU", database, 1));
        std::vector<std::string> accessions;
        std::vector<int> dbIndexes;
        ASK(s.findProteinsByAccession(1, "A", database, zv_vorlexresults::FC_SUBSTR, accessions,
                                      dbIndexes),
            accessions.size());
    }

    // Puts the number in each remaining place that takes one, such as a list of peaks, a peak, a
    // file, an error entry or a modification, and keeps the other arguments at 1. So
    // getPeakMass(n, 1) tries a bad list and getPeakMass(1, n) a bad peak, and the table wants 0
    // for both.
    void askOtherNumbers(int n) {
        const zv_inputquery input = file_.getInputQuery(1);
        ASK(input.getNumberOfPeaks(n), input.getPeakList(n).size());
        ASK(input.getPeakMass(n, 1), input.getPeakMass(1, n));
        ASK(input.getPeakIntensity(n, 1), input.getPeakIntensity(1, n));
        ASK(input.getSeq(n), input.getComp(n), input.getTag(n));
        ASK(input.getLocalVarModName(n));
        ASK(input.getScanNumbers(n), input.getRawScans(n), input.getRetentionTimes(n));
        ASK(file_.getNumQueries(n));
        // Compared with nullptr because show() has no form for a pointer to a results file, and
        // its address would not be the same in two runs.
        ASK(file_.getResfile(n) != nullptr);
        ASK(file_.getFileName(n));
        ASK(file_.getJobNumber(n));
        ASK(file_.getMultiFileQueryNumber(1, n));
        ASK(file_.getMonoLinkModification(n, 0) != nullptr);
        ASK(file_.getMonoLinkModification(1, n) != nullptr);
        ASK(file_.getErrorNumber(n));
        ASK(file_.getErrorString(n));
        ASK(s.getTagStart(1, 1, n), s.getTagEnd(1, 1, n), s.getTagSeries(1, 1, n));
        ASK(s.getReadableVarMods(1, 1, n));
        std::vector<std::string> positions, sites;
        ASK(s.getNumDiscoveredFixedMods(n, positions, sites));
        ASK(s.getNumDiscoveredVariableMods(n, positions, sites));
        ASK(s.getNumDiscoveredLibraryMods(n, positions, sites));
        ASK(s.getProteinEmPAI("ALBU", 1, n));
        ASK(s.getUnassigned(n).getAnyMatch());
        ASK(s.getQueryList(zv_peptidesummary::QL_FLAG(n)));
    }

    // The same value serves as a significance level in most of these calls and as a score or
    // probability in the others, so NaN, infinities and negative numbers reach both. The first
    // value in the loop, 20, is an ordinary one and gives a sound answer to compare.
    void askSignificance(double oneInX) {
        ASK(s.getPeptideIdentityThreshold(1, oneInX));
        ASK(s.getMaxPeptideIdentityThreshold(oneInX));
        ASK(s.getHomologyThreshold(1, oneInX));
        ASK(s.getPeptideThreshold(1, oneInX));
        ASK(s.getProteinThreshold(oneInX));
        ASK(s.getProteinScoreCutoff(oneInX));
        ASK(s.getHomologyThresholdForHistogram(oneInX));
        ASK(s.getNumHitsAboveIdentity(oneInX));
        ASK(s.getNumDecoyHitsAboveIdentity(oneInX));
        ASK(s.getNumHitsAboveHomology(oneInX));
        ASK(s.getNumDecoyHitsAboveHomology(oneInX));
        ASK(s.getPeptideExpectationValue(oneInX, 1));
        ASK(s.getProbOfPepBeingRandomMatch(oneInX, 1));
        ASK(s.getProbFromScore(oneInX));
        ASK(s.getProteinExpectationValue(oneInX));
        ASK(s.getProbOfProteinBeingRandomMatch(oneInX));
        ASK(zv_peptidesummary::getMinProbabilityForSLScore(oneInX));
        ASK(zv_peptidesummary::getSLThresholdFromMinProbability(oneInX));
    }

    void askFdr(double fdr) {
        // Outputs start at -7, so an answer also tells which of them the call wrote. They are
        // shared with the second call that fills them below, so a -7 there means that neither call
        // wrote that output.
        double closest = -7, minProbability = -7;
        int targets = -7, decoys = -7;
        ASK(s.getThresholdForFDRAboveIdentity(fdr, &closest, &minProbability, &targets, &decoys),
            closest, minProbability, targets, decoys);
        // The four outputs are given as null pointers here, beside the calls that pass real ones,
        // so a null output is tried with each rate.
        ASK(s.getThresholdForFDRAboveHomology(fdr, nullptr, nullptr, nullptr, nullptr));
        ASK(s.getThresholdForFDRAboveIdentity(fdr, zv_vorlexresults::DS_COUNT_SEQUENCE,
                                              zv_vorlexresults::DM_FASTA, &closest, &minProbability,
                                              &targets, &decoys),
            closest, minProbability, targets, decoys);
        // Changes the summary and is not set back here. The topics asked after the rates, namely
        // the kinds, the texts and the sound ranks, therefore follow a call with minus infinity,
        // the last rate in the loop of ask().
        s.setSubsetsThreshold(fdr);
        ASK(s.getNextSubsetProtein(1, 1));
    }

    /// Values of the enumerations that they do not name.
    void askKinds(int bad) {
        using R = zv_vorlexresults;
        const auto matchType = R::DB_MATCH_TYPE(bad);
        const auto countType = R::DECOY_STATS_COUNT_TYPE(bad);
        // The bad kind is tried alone, with query 1 and a level of 20, and some calls below pair
        // it with a named kind. So a difference points to the argument that caused it, save where
        // both count and match type are bad.
        ASK(s.getPeptideIdentityThreshold(1, 20, matchType));
        ASK(s.getMaxPeptideIdentityThreshold(20, matchType));
        ASK(s.getHomologyThresholdForHistogram(20, matchType));
        ASK(s.getPeptideThreshold(1, 20, 1, R::THRESHOLD_TYPE(bad)));
        ASK(s.getNumHitsAboveIdentity(20, countType, matchType));
        ASK(s.getNumDecoyHitsAboveHomology(20, countType, R::DM_FASTA));
        ASK(s.getNumHitsAboveHomology(20, R::DS_COUNT_PSM, matchType));
        ASK(s.getIonsScoreHistogram(R::IH_INCLUDE_TOP_MATCHES, matchType));
        ASK(s.getIonsScoreHistogram(R::IONS_HISTOGRAM(bad)));
        double closest = -7;
        ASK(s.getThresholdForFDRAboveIdentity(0.01, countType, matchType, &closest, nullptr,
                                              nullptr, nullptr),
            closest);
        ASK(s.isPeptideUnique(1, 1, R::UNIQUE_PEP_RULES(bad)));
        std::set<std::pair<int, int>> units;
        ASK(s.getHitAndFamilyMember(s.getHit(1), units, R::UNIQUE_PEP_RULES(bad)), units.size());
        Numbers left, right;
        std::vector<double> distances;
        ASK(s.getTreeClusterNodes(1, left, right, distances, R::TREE_CLUSTER_METHOD(bad)), left);
        ASK(s.getQueryList(zv_peptidesummary::QL_FLAG(bad), false));
        // A pointer to a protein is needed for the two questions on distinct peptides; a summary
        // without hits leaves them out.
        if (const zv_protein* lead = s.getHit(1)) {
            const auto flags = zv_protein::DISTINCT_PEPTIDE_FLAGS(bad);
            ASK(lead->getNumDistinctPeptides(false, flags));
            ASK(lead->getDistinctPeptide(1, 1, false, flags).getAnyMatch());
        }
    }

    void askTexts() {
        const std::string longText(100000, 'A');
        // These calls take a plain pointer, so null is tried as well as an empty and a very long
        // text. The cast gives null the type const char*, without which the list would have no
        // common type to deduce. The long text belongs to the string above, which outlives the
        // loop.
        for (const char* text : {static_cast<const char*>(nullptr), "", longText.c_str()}) {
            ASK(s.getProtein(text));
            ASK(s.getComponentProtein(text));
            ASK(s.getProteinDescription(text));
            ASK(s.getProteinMass(text));
            ASK(s.getProteinEmPAI(text));
            ASK(s.getSequenceMass(text));
            ASK(s.getNextSimilarProteinOf(text, 1, 1));
            ASK(s.getNextSubsetProteinOf(text, 1, 1));
            std::vector<int> taxonomyIds;
            std::vector<std::string> accessions;
            s.getProteinTaxonomyIDs(text, 1, taxonomyIds, accessions);
            ASK(taxonomyIds, accessions);
            ASK(s.lookupParsedLocalModsStr(nullptr));
        }
        // These calls are given a std::string, which must not be built from a null pointer, so
        // just the empty and the long text are tried.
        for (const std::string& text : {std::string(), longText}) {
            ASK(file_.getHeaderValue(text));
            ASK(file_.getSearchParameter(text));
            ASK(file_.getMassValue(text));
            std::vector<int> queries, ranks;
            ASK(s.findPeptides(1, text, zv_vorlexresults::FT_PEPTIDE_STRING,
                               zv_vorlexresults::FC_SUBSTR, queries, ranks));
            std::vector<std::string> accessions;
            std::vector<int> dbIndexes;
            ASK(s.findProteinsByDescription(1, text, zv_vorlexresults::FC_SUBSTR, accessions,
                                            dbIndexes));
            std::vector<std::string> positions, sites;
            ASK(s.getNumDiscoveredLocalMods(text, positions, sites));
            ASK(s.getNumDiscoveredErrTolMods(text, positions, sites));
            double value = -1, raw = -1;
            ASK(s.getComponentIntensity(1, 1, text, value, raw), value, raw);
        }
        // Every output is null: the caller may want none of the figures, and the call must cope
        // with having nothing to write to.
        ASK(s.getCreateSummaryProgress(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr));
        ASK(s.getHitAndFamilyMember(nullptr, hitAndMember_, zv_vorlexresults::UPR_DEFAULT));
        ASK(s.loadPepMatchesForProteinFromCache(nullptr));
    }

    zv_peptidesummary& s;
    std::set<std::pair<int, int>> hitAndMember_;
};

// Opens the search in one format and asks its summary everything. The answers are plain text held
// by value, so they stay usable after the search and its summary are closed at the end of this
// function.
template <typename Open>
Answers probe(bool cached) {
    Open open(decoySearch(), {.throughIndex = cached});
    // Makes the summary once so that it is stored, then opens the file anew. The summary below,
    // made with the same options, can then come from the cache rather than from a fresh reading of
    // the matches.
    if (cached) {
        open.summary(kCachedReport);
        open.reopen();
    }
    zv_peptidesummary& summary = open.summary(cached ? kCachedReport : kReport);
    return Probe(open.file(), summary).ask();
}

Answers probe(const Way& way) {
    return way.database ? probe<OpenDatabase>(way.cached) : probe<OpenSearch>(way.cached);
}

// Where the formats answer a bad number differently, and callers of each may rely on its answer:
// a results database counts the sequences of a database number below 1 as 0 and the text file as
// -1, the sections of their matches are numbered apart, and before the summary is made the
// database's summary gives back the rank that it is asked about where the text file's gives -1.
constexpr std::string_view kFormatsDiffer[] = {
    "getNumSeqs(",     "getNumSeqsAfterTax(", "getNumEtSeqsSearched(", "getNumLibraryEntries(",
    "getNumResidues(", "getSrcSection(",      "getSrcRank(",
};

// Looks for the call's name anywhere in the key. The names in the list end in an opening bracket,
// so that "getNumSeqs(" does not also match getNumSeqsAfterTax(, which has an entry of its own.
bool formatsDiffer(const std::string& question) {
    return std::ranges::any_of(kFormatsDiffer, [&](std::string_view call) {
        return question.find(call) != std::string::npos;
    });
}

/// The first answers of `actual` that differ from `expected`, a line each; empty if none does.
std::string differences(const Answers& expected, const Answers& actual, bool otherFormat) {
    std::string lines;
    // Goes through the expected questions alone. One that the other side was not asked is reported
    // as "(not asked)", but one that just the other side has goes unnoticed. The errors are not
    // compared here.
    for (const auto& [question, answer] : expected.given) {
        if (otherFormat && formatsDiffer(question))
            continue;
        const auto found = actual.given.find(question);
        const std::string other = found == actual.given.end() ? "(not asked)" : found->second;
        if (other != answer)
            lines += concat(question, "\n    ", answer, "\n    ", other, '\n');
    }
    return lines;
}

/// What every way of reading a search answers to a bad number, and the errors that it records.
struct Expected {
    std::string_view about; // "query", "rank" or "hit"
    std::string_view question;
    // Left empty where the answer is not fixed by the table, and the same goes for the errors
    // below. A row with neither, as the one for getIonsScore(q, r, false), still demands that the
    // question was asked.
    std::optional<std::string_view> given;
    std::optional<std::string_view> errors;
};

// ERR_QUERYOUTOFRANGE is 4, and leaves the file valid; ERR_PEPSUMMPEPGET is 6.
const Expected kExpected[] = {
    {"number", "input.getNumberOfPeaks(n)", "\"0\" 0 ", std::nullopt},
    {"number", "input.getPeakMass(n, 1)", "\"0\" 0 ", std::nullopt},
    {"number", "input.getPeakIntensity(n, 1)", "\"0\" 0 ", std::nullopt},
    {"query", "file_.getObservedMass(q)", "\"0\" ", "4 "},
    {"query", "file_.getObservedCharge(q)", "\"-100\" ", "4 "},
    {"query", "file_.getObservedCharge(q, true)", "\"-100\" ", "4 "},
    {"query", "file_.getObservedMrValue(q)", "\"0\" ", "4 "},
    {"query", "file_.getObservedIntensity(q)", "\"0\" ", "4 "},
    {"query", "file_.getRepeatSearchString(q)", "\"\"\"\" ", "4 "},
    {"query", "!file_.getSrcQueryAndFileIdForMultiFile(q, srcQuery, fileId)", "\"1\" ", ""},
    {"query", "file_.getMultiFileQueryNumber(q, 1)", "\"-1\" ", ""},
    {"query", "s.isValidQandP(q, r)", "\"0\" ", ""},
    {"query", "s.getPeptide(q, r, pointer)", "\"0\" 0 ", "6 invalid"},
    {"query", "copy.getAnyMatch()", "\"0\" 0 0 ", std::nullopt},
    {"query", "s.isPeptideUnique(q, r)", "\"1\" ", std::nullopt},
    {"query", "s.getIonsScore(q, r, false)", std::nullopt, std::nullopt},
    {"rank", "s.isValidQandP(q, r)", "\"0\" ", ""},
    {"rank", "s.getPeptide(q, r, pointer)", "\"0\" 0 ", "6 invalid"},
    {"rank", "s.isPeptideUnique(q, r)", "\"1\" ", std::nullopt},
    {"hit", "s.getHit(hit)", "\"null\" ", ""},
    {"hit", "s.getHit(hit, 1)", "\"null\" ", ""},
    {"hit", "s.getNextFamilyProtein(hit, 1)", "\"null\" ", ""},
    {"hit", "s.getNextSimilarProtein(hit, 1)", "\"null\" ", ""},
    {"hit", "s.getNextSubsetProtein(hit, 1)", "\"null\" ", ""},
    // Letting go of a hit that is not there keeps the others.
    {"hit", "s.getHit(1) && s.getHit(1)->getAccession() == lead", "\"1\" ", ""},
};

// Checks each row against every bad number of its topic and gives a line for each answer that is
// wrong, or an empty text if all are right. One row thus covers several questions: "hit" with
// s.getHit(hit) stands for hit 0, -1, one past the last, INT_MAX and INT_MIN.
std::string unexpected(const Answers& answers) {
    std::string lines;
    for (const Expected& expected : kExpected) {
        // A key such as "hit -1: s.getHit(hit)" has to start with "hit " and end with ":
        // s.getHit(hit)". The colon in the suffix makes the whole question match and not just its
        // end, and the space in the prefix leaves out topics that merely contain the word, such as
        // "every query".
        const std::string prefix = concat(expected.about, ' ');
        const std::string suffix = concat(": ", expected.question);
        int asked = 0;
        for (const auto& [question, given] : answers.given) {
            if (!question.starts_with(prefix) || !question.ends_with(suffix))
                continue;
            ++asked;
            const std::string& errors = answers.errors.at(question);
            if ((expected.given && given != *expected.given) ||
                (expected.errors && errors != *expected.errors))
                lines += concat(question, " = ", given, "errors ", errors, '\n');
        }
        // A row that matched nothing is a failure in itself. Otherwise a question respelled in a
        // probe would leave its row in the table checking nothing, and the test would still pass.
        if (asked == 0)
            lines += concat("not asked: ", prefix, suffix, '\n');
    }
    return lines;
}

class BadArguments : public testing::TestWithParam<Way> {};

INSTANTIATE_TEST_SUITE_P(, BadArguments, testing::ValuesIn(kWays),
                         [](const auto& way) { return std::string(way.param.name); });

TEST_P(BadArguments, AnswerAsTheHeadersSayAndAsTheTextFileDoes) {
    // Static, so the yardstick is worked out once and shared by the four ways. The way "Text" is
    // still probed afresh and compared with it, which shows that the answers do not change from
    // one opening to the next.
    static const Answers text = probe(kWays[0]);
    const Answers answers = probe(GetParam());
    EXPECT_EQ(unexpected(answers), "");
    // Questions known to differ by format are passed over for a database. A text file read through
    // its cache gets no such allowance and must agree in every answer.
    EXPECT_EQ(differences(text, answers, GetParam().database), "");
}

/// A summary built with one parameter out of its range.
struct BadParameter {
    const char* name;
    // A plain function pointer, so the lambdas in the table below must not capture anything. Each
    // changes parameters already filled from a normal report, so a summary differs from a good one
    // in that single setting.
    void (*spoil)(zv_vorlexresults_params&);
};

const BadParameter kBadParameters[] = {
    {"minProbability NaN", [](auto& p) { p.setMinProbability(kNaN); }},
    {"minProbability -1", [](auto& p) { p.setMinProbability(-1); }},
    {"minProbability 2", [](auto& p) { p.setMinProbability(2); }},
    {"minProbability inf", [](auto& p) { p.setMinProbability(kInfinity); }},
    {"minProbability 0", [](auto& p) { p.setMinProbability(0); }},
    {"targetFdr NaN", [](auto& p) { p.setTargetFDR(kNaN); }},
    {"targetFdr 1", [](auto& p) { p.setTargetFDR(1); }},
    {"targetFdr -0.5", [](auto& p) { p.setTargetFDR(-0.5); }},
    {"fdrType 99",
     [](auto& p) { p.setTargetFDRType(zv_vorlexresults::DECOY_STATS_COUNT_TYPE(99)); }},
    {"maxHits -1", [](auto& p) { p.setMaxHitsToReport(-1); }},
    {"maxHits INT_MIN", [](auto& p) { p.setMaxHitsToReport(INT_MIN); }},
    {"maxHits INT_MAX", [](auto& p) { p.setMaxHitsToReport(INT_MAX); }},
    {"ignoreBelow NaN", [](auto& p) { p.setIgnoreIonsScoreBelow(kNaN); }},
    {"ignoreBelow inf", [](auto& p) { p.setIgnoreIonsScoreBelow(kInfinity); }},
    {"ignoreBelow -inf", [](auto& p) { p.setIgnoreIonsScoreBelow(-kInfinity); }},
    {"ignoreBelow 1e300", [](auto& p) { p.setIgnoreIonsScoreBelow(1e300); }},
    {"minPepLen -1", [](auto& p) { p.setMinPepLenInPeptideSummary(-1); }},
    {"minPepLen INT_MAX", [](auto& p) { p.setMinPepLenInPeptideSummary(INT_MAX); }},
    {"minPepLen INT_MIN", [](auto& p) { p.setMinPepLenInPeptideSummary(INT_MIN); }},
    {"sigSequences 0", [](auto& p) { p.setMinNumSigUniqueSequences(0); }},
    {"sigSequences INT_MAX", [](auto& p) { p.setMinNumSigUniqueSequences(INT_MAX); }},
    {"sigSequences INT_MIN", [](auto& p) { p.setMinNumSigUniqueSequences(INT_MIN); }},
    {"singleHit long", [](auto& p) { p.setSingleHit(std::string(100000, 'A').c_str()); }},
    {"singleHit null", [](auto& p) { p.setSingleHit(nullptr); }},
    {"unigene null", [](auto& p) { p.setUnigeneIndexFile(nullptr); }},
    {"flags all", [](auto& p) { p.setFlags(~0u & ~zv_vorlexresults::ZVRES_DECOY); }},
    {"errTol", [](auto& p) { p.setFlags(p.getFlags() | zv_vorlexresults::ZVRES_ERR_TOL); }},
    {"integrated errTol",
     [](auto& p) { p.setFlags(p.getFlags() | zv_vorlexresults::ZVRES_INTEGRATED_ERR_TOL); }},
    {"decoy", [](auto& p) { p.setFlags(p.getFlags() | zv_vorlexresults::ZVRES_DECOY); }},
    {"library only",
     [](auto& p) { p.setFlags2(p.getFlags2() | zv_peptidesummary::ZVPEPSUM_SL_ONLY); }},
    {"crosslinks only",
     [](auto& p) { p.setFlags2(p.getFlags2() | zv_peptidesummary::ZVPEPSUM_CROSSLINK_ONLY); }},
    {"percolator",
     [](auto& p) { p.setFlags2(p.getFlags2() | zv_peptidesummary::ZVPEPSUM_PERCOLATOR); }},
    {"flags2 unknown", [](auto& p) { p.setFlags2(p.getFlags2() | 0xFFFF0000u); }},
};

/// What a walk over every hit of the summary found, and the errors of its results file.
struct WalkedWith {
    std::string walked;
    std::string errors;
};

template <typename Open>
WalkedWith walkWith(bool cached, const BadParameter& bad) {
    Open open(decoySearch(), {.throughIndex = cached});
    // Both the summary that is written and the one that is read later use these same spoiled
    // parameters. With different ones the second would not be asking for what the first had
    // stored.
    zv_vorlexresults_params params = (cached ? kCachedReport : kReport).params();
    bad.spoil(params);
    if (cached) {
        zv_peptidesummary written(open.file(), params);
        walkEveryHit(written);
        open.reopen();
    }
    zv_peptidesummary summary(open.file(), params);
    const Walked walked = walkEveryHit(summary);
    // Joins the figures into one line, so a single comparison covers them and a failure prints
    // them together. As showAll() adds a space after each value, 3 hits with 12 matches start as
    // "3 hits, 12 matches, ". The scores and the threshold go through show() and so compare as
    // text, which lets a NaN equal a NaN.
    WalkedWith result{.walked =
                          concat(showAll(summary.getNumberOfHits()), "hits, ",
                                 showAll(walked.matches), "matches, ", showAll(walked.residues),
                                 "residues, scores ", show(walked.scores), ", threshold ",
                                 show(summary.getProbabilityThreshold()))};
    // Nothing clears the errors here, unlike in ASK, so those recorded while the summary was being
    // made are in the list, in the order of their entries.
    for (int entry = 1; entry <= open.file().getNumberOfErrors(); ++entry)
        result.errors += std::to_string(open.file().getErrorNumber(entry)) + ' ';
    return result;
}

WalkedWith walkWith(const Way& way, const BadParameter& bad) {
    return way.database ? walkWith<OpenDatabase>(way.cached, bad)
                        : walkWith<OpenSearch>(way.cached, bad);
}

TEST_P(BadArguments, SummaryParametersOutOfRangeGiveTheTextFilesSummary) {
    const Way& way = GetParam();
    for (const BadParameter& bad : kBadParameters) {
        // Worked out anew for each parameter, since a spoiled setting may well change the hits.
        // What is asked is not that the summary equals a normal one, but that each way treats the
        // bad value as the text file does.
        const WalkedWith expected = walkWith(kWays[0], bad);
        const WalkedWith walked = walkWith(way, bad);
        EXPECT_EQ(walked.walked, expected.walked) << bad.name;
        // The SQL cache keeps no errors of the summary that wrote it.
        if (!(way.database && way.cached)) {
            EXPECT_EQ(walked.errors, expected.errors) << bad.name;
        }
    }
}

/// What a summary made with `ZVPEPSUM_DEFERRED_CREATE` answers before createSummary(), and what
/// the first and a second createSummary() return.
struct Deferred {
    Answers early;
    bool created = false;
    bool createdAgain = false;
    long matches = 0;
};

// Asks everything first, then makes the summary, then tries to make it again, then counts its
// matches; the order is the point of the test. Unlike probe(), it does not store a summary and
// reopen the file first, so the cached ways also start from a summary that is not made.
template <typename Open>
Deferred deferred(bool cached) {
    Open open(decoySearch(), {.throughIndex = cached});
    SummaryOptions options = cached ? kCachedReport : kReport;
    options.flags2 |= zv_peptidesummary::ZVPEPSUM_DEFERRED_CREATE;
    zv_peptidesummary& summary = open.summary(options);
    // Has to come before createSummary(). The probe includes calls that change the summary, such
    // as freeHit() and setSubsetsThreshold(), so the count of matches below also shows whether
    // asking early spoils what is made later.
    Deferred result{.early = Probe(open.file(), summary).ask()};
    result.created = summary.createSummary();
    result.createdAgain = summary.createSummary();
    result.matches = walkEveryHit(summary).matches;
    return result;
}

Deferred deferred(const Way& way) {
    return way.database ? deferred<OpenDatabase>(way.cached) : deferred<OpenSearch>(way.cached);
}

TEST_P(BadArguments, AskedBeforeTheSummaryIsMadeAnswerEmptyAndItIsMadeOnce) {
    static const Deferred text = deferred(kWays[0]);
    // The count from a normal summary that is made at once and was never probed, worked out once
    // for all ways. A deferred summary must reach the same number after its early questions.
    static const long walked = [] {
        OpenSearch open(decoySearch());
        return walkEveryHit(open.summary(kReport)).matches;
    }();
    const Deferred answers = deferred(GetParam());
    EXPECT_EQ(differences(text.early, answers.early, GetParam().database), "");
    // ERR_RESULTS_NOT_CREATED, a warning.
    for (const char* question : {"hit 1: s.getHit(hit)", "hit 1: s.getNextFamilyProtein(hit, 1)",
                                 "query 0: s.getUnassigned(q).getAnyMatch()"})
        EXPECT_EQ(answers.early.errors.at(question), "58 ") << question;
    EXPECT_TRUE(answers.created);
    EXPECT_FALSE(answers.createdAgain);
    EXPECT_EQ(answers.matches, walked);
    // Without this the comparison above would also hold for two summaries that found nothing.
    EXPECT_GT(walked, 0);
}

TEST(BadArgumentsOfAFileThatDidNotOpen, AnswerAsAnEmptySummary) {
    TemporaryDirectory directory;
    // The length is given because the text has a null character in the middle, where a string
    // built from the pointer alone would end. It counts 15 characters, the null, the 7 of
    // "garbage" and the null that ends the literal: 24. The start is the header of an SQLite file,
    // so the name and first bytes look like a database, while the rest is none.
    const std::string garbage =
        directory.write("F000001.vxq", std::string("SQLite format 3\0garbage", 24));
    // Three ways to fail: a file that is not there, one that has a database's header and nothing
    // sound after it, and an empty name.
    for (const std::string& name : {directory.path("F000002.dat"), garbage, std::string()}) {
        SCOPED_TRACE(name);
        auto file = zv_vorlexresfilebase::createResfile(name.c_str(), 0, "",
                                                        zv_vorlexresfilebase::RESFILE_USE_CACHE,
                                                        directory.path("cache").c_str());
        EXPECT_FALSE(file->isValid());
        zv_peptidesummary summary(*file, kCachedReport.params());
        // The whole probe is run, as getting through it on a file that did not open is itself part
        // of the test; the lines below then pick out a few answers.
        const Answers answers = Probe(*file, summary).ask();
        EXPECT_EQ(summary.getNumberOfHits(), 0);
        EXPECT_EQ(answers.given.at("hit 1: s.getHit(hit)"), "\"null\" ");
        EXPECT_EQ(answers.given.at("query 0: s.getPeptide(q, r, pointer)"), "\"0\" 0 ");
        // Here the answer is -1, while kExpected wants 0 for a bad query in a file that did open.
        // That is why these answers are not put through unexpected().
        EXPECT_EQ(answers.given.at("query 0: file_.getObservedMass(q)"), "\"-1\" ");
    }
}

/// The average identity thresholds that a summary answers, asked first at a level other than
/// its own.
struct Averages {
    /// The first answer, at 1 in 1000, of a summary asked before createSummary().
    std::optional<int> early;
    double probability = 0;
    // Three answers in the order asked: at 1 in 1000, at 1 in 20, and at the summary's own level.
    // The list for libraries below has the same order.
    std::vector<int> database;
    std::vector<int> library;
    /// A library match's threshold, the same for every query, at the summary's own level.
    int libraryThreshold = 0;
};

template <typename Open>
Averages averages(bool cached, const SummaryOptions& options, bool deferred) {
    Open open(decoySearch(), {.throughIndex = cached});
    SummaryOptions used = options;
    // The summary is stored before the deferred flag is added below, so it is really made here and
    // there is something to read back after the reopening.
    if (cached) {
        used.flags2 |= zv_peptidesummary::ZVPEPSUM_USE_CACHE;
        open.summary(used);
        open.reopen();
    }
    if (deferred)
        used.flags2 |= zv_peptidesummary::ZVPEPSUM_DEFERRED_CREATE;
    zv_peptidesummary& summary = open.summary(used);
    Averages result;
    if (deferred) {
        // Both kinds of match are asked at 1 in 1000 before the summary is made. The second answer
        // is dropped; the call is there so that, if an early question fixed a later answer, the
        // library averages would show it as well.
        result.early = summary.getAvePeptideIdentityThreshold(1000);
        summary.getAvePeptideIdentityThreshold(1000, zv_vorlexresults::DM_SPECTRAL_LIBRARY);
        summary.createSummary();
    }
    result.probability = summary.getProbabilityThreshold();
    // The order is deliberate: 1000 comes first because it is not the summary's own level, so an
    // average remembered from the first question would show in the answers that follow.
    for (const double oneInX : {1000.0, 20.0, 1 / result.probability}) {
        result.database.push_back(summary.getAvePeptideIdentityThreshold(oneInX));
        result.library.push_back(
            summary.getAvePeptideIdentityThreshold(oneInX, zv_vorlexresults::DM_SPECTRAL_LIBRARY));
    }
    result.libraryThreshold = summary.getPeptideIdentityThreshold(
        1, 1 / result.probability, zv_vorlexresults::DM_SPECTRAL_LIBRARY);
    return result;
}

TEST_P(BadArguments, AverageIdentityThresholdIsThatOfTheSummarysOwnLevelWhateverIsAskedFirst) {
    const Way& way = GetParam();
    // The mean number of candidates of the queries that have at least 20.
    double sum = 0;
    int counted = 0;
    for (const Query& query : decoySearch().queries) {
        if (query.candidates >= 20) {
            sum += query.candidates;
            ++counted;
        }
    }
    // Guards the division by the count in average() below.
    ASSERT_GT(counted, 0);
    const auto average = [&](double oneInX) {
        // With a mean of 200 candidates, a level of 1 in 1000 gives 1000 / 20 * 200 = 10000, so 10
        // * log10 is 40; at 1 in 20 it is 10 * log10(200) = 23.01, which the cast cuts to 23. The
        // product starts with a double, so no step is done in whole numbers.
        return static_cast<int>(10 * std::log10(oneInX / 20 * sum / counted));
    };
    // With MudPIT scores the hits are chosen without the average; without them, the choice works
    // it out at 1 / p truncated.
    // A summary made later by createSummary() may be asked before it is made: it then answers
    // at the level asked, as the significance level is not yet settled, but what it answers once
    // made is its own.
    for (const bool mudpit : {true, false}) {
        for (const bool deferred : {false, true}) {
            SCOPED_TRACE(testing::Message() << "MudPIT " << mudpit << ", deferred " << deferred);
            SummaryOptions options = kReport;
            if (!mudpit)
                options.flags &= ~zv_vorlexresults::ZVRES_MUDPIT_PROTEIN_SCORE;
            const Averages found = way.database
                                       ? averages<OpenDatabase>(way.cached, options, deferred)
                                       : averages<OpenSearch>(way.cached, options, deferred);
            ASSERT_GT(found.probability, 0);
            // Together with the line above this puts 1 / p above 20, so the question at 1 in 20
            // is, like the one at 1 in 1000, not asked at the summary's own level.
            ASSERT_LT(found.probability, 0.05);
            // The two cases differ by the fraction: for p = 0.03 the level is 33.33 with MudPIT
            // scores and 33 without them.
            const double level = mudpit ? 1 / found.probability : std::trunc(1 / found.probability);
            const int own = average(level);
            // Else the first question, at 1 in 1000, could not be told from the others.
            ASSERT_NE(average(1000), own);
            // One read back from its cache is made when it opens.
            if (deferred && !way.cached) {
                EXPECT_EQ(found.early, average(1000));
            }
            // All three answers must be the same number although three different levels were
            // asked.
            EXPECT_EQ(found.database, (std::vector<int>{own, own, own}));
            EXPECT_EQ(found.library, (std::vector<int>(3, found.libraryThreshold)));
        }
    }
}

/// A fingerprint of four masses, whose three hits the file itself lists.
Search fingerprint() {
    // One match used in two hits, so that query 2 belongs to both FIRST and SECOND. FIRST also has
    // query 1, SECOND query 3, and THIRD has query 4 to itself, so the questions meet both shared
    // and unshared matches.
    const Match shared{.sequence = "SHAREDK", .score = 0, .proteins = {{"", 5, 1, 'R', 'G'}}};
    return {.queries = {{.mass = 800, .charge = 1},
                        {.mass = 900, .charge = 1},
                        {.mass = 1000, .charge = 1},
                        {.mass = 1100, .charge = 1}},
            .databases = {{"One"}},
            .hits = {{{"FIRST"}, 120, {{1, {"AAAAAK"}}, {2, shared}}},
                     {{"SECOND"}, 80, {{2, shared}, {3, {"CCCCCK"}}}},
                     {{"THIRD"}, 20, {{4, {"DDDDDK"}}}}},
            .type = "PMF"};
}

/// The same for a protein summary, where the rank of a match is the number of its hit.
class ProteinProbe : public Questions {
public:
    ProteinProbe(zv_vorlexresfilebase& file, zv_proteinsummary& summary)
        : Questions(file), s(summary) {}

    Answers ask() {
        const int hits = s.getNumberOfHits();
        for (const int bad : {0, -1, hits + 1, INT_MAX, INT_MIN}) {
            topic_ = "hit " + std::to_string(bad);
            ASK(s.getHit(bad));
            // The bad number is tried as a member of a sound hit here, and as the hit itself in
            // the line above and the ones below.
            ASK(s.getHit(1, bad));
            ASK(s.getNextSimilarProtein(bad, 1));
            ASK(s.getNextSubsetProtein(bad, 1));
            ASK(s.isValidQandP(1, bad));
            zv_peptide* pointer = nullptr;
            ASK(s.getPeptide(1, bad, pointer), pointer && pointer->getAnyMatch());
            ASK(s.getPeptide(1, bad).getAnyMatch());
            ASK(s.getIonsScore(1, bad, false));
            ASK(s.getProteinsWithThisPepMatch(1, bad));
            ASK(s.getProteinScoreForHistogram(bad));
            Numbers left, right;
            std::vector<double> distances;
            ASK(s.getTreeClusterNodes(bad, left, right, distances), left);
            // Releasing a hit that does not exist must leave the first one in place, which the
            // next question checks. It is the last step for each number, so the questions before
            // it are not affected by it.
            s.freeHit(bad);
            ASK(s.getHit(1) != nullptr);
        }
        for (const int bad : {0, -1, file_.getNumQueries() + 1, INT_MAX, INT_MIN}) {
            topic_ = "query " + std::to_string(bad);
            ASK(s.isPmfQueryUsed(bad));
            ASK(s.isValidQandP(bad, 1));
            ASK(s.getPeptide(bad, 1).getAnyMatch());
            ASK(s.getIonsScore(bad, 1, false));
            ASK(s.getQmatch(bad));
            if (const zv_protein* lead = s.getHit(1)) {
                // The number that was a query above is used here as the index of a match within
                // the protein as well; both kinds of bad number come from the same loop.
                ASK(lead->getPeptideQuery(bad), lead->getPeptideP(bad));
                ASK(lead->anyMatchToQuery(bad));
            }
        }
        return answers_;
    }

private:
    zv_proteinsummary& s;
};

template <typename Open>
Answers probeProteins() {
    Open open(fingerprint());
    zv_proteinsummary& summary = open.proteinSummary({.minProbability = 0});
    // The test below looks up "hit 4", one past the last, so it depends on there being exactly
    // three hits. This check names the cause if that changes, ahead of a failed lookup.
    EXPECT_EQ(summary.getNumberOfHits(), 3);
    return ProteinProbe(open.file(), summary).ask();
}

TEST(BadArgumentsOfAProteinSummary, AnswerEmptyAndAsTheTextFileDoes) {
    const Answers text = probeProteins<OpenSearch>();
    for (const int bad : {0, -1, 4, INT_MAX, INT_MIN}) {
        const std::string hit = "hit " + std::to_string(bad) + ": ";
        EXPECT_EQ(text.given.at(hit + "s.getHit(bad)"), "\"null\" ");
        EXPECT_EQ(text.given.at(hit + "s.isValidQandP(1, bad)"), "\"0\" ");
        EXPECT_EQ(text.given.at(hit + "s.getPeptide(1, bad, pointer)"), "\"0\" 0 ");
        EXPECT_EQ(text.given.at(hit + "s.getHit(1) != nullptr"), "\"1\" ");
    }
    // The last argument says that the formats differ, but none of the questions of ProteinProbe is
    // in kFormatsDiffer, so every one of them is compared.
    EXPECT_EQ(differences(text, probeProteins<OpenDatabase>(), true), "");
}

} // namespace
} // namespace kestrix_test
