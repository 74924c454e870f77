/*
 * Puts a long, fixed series of questions to a search summary and keeps each answer as text under
 * the wording of its question, so that two summaries can be compared by comparing two maps. The
 * questions walk through hits, their proteins and matches, single query and rank pairs, unassigned
 * matches, totals, thresholds, modification counts and text searches. They share a running topic
 * that tells apart the same call made for different arguments. The sequence matters: one order
 * frees each hit after use, and the subset threshold is changed near the end. A final comparison
 * turns two sets of answers into a short report of what differs.
 */
#include "answers.hpp"

#include "kestrix/quant_config/component.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/summary/linker_site.hpp"
#include "kestrix/summary/protein.hpp"
#include "kestrix/summary/results_params.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <ranges>
#include <set>
#include <vector>

namespace kestrix_test {

using namespace zentavo;
using kestrix_internal::concat;
using kestrix_internal::formatGeneral;

namespace {

using enum zv_vorlexresults::DB_MATCH_TYPE;
using enum zv_vorlexresults::FIND_COMPARE_FLAGS;
using enum zv_vorlexresults::FIND_FLAGS;
using Numbers = std::vector<int>;
using Texts = std::vector<std::string>;

// A value asked for without a part covers only the default one, so questions about sequences loop
// over these three. The part is written into the topic as its enumerator's number.
constexpr zv_peptide::PSM kParts[] = {zv_peptide::PSM_COMPLETE, zv_peptide::PSM_CROSSLINK_ALPHA,
                                      zv_peptide::PSM_CROSSLINK_BETA};

// Turns an answer of any supported type into text. The order of the branches matters: a
// std::string is also a range, so text must be caught first, and floating-point values must be
// caught before the final cast, which would cut 2.5 down to 2. Booleans and enumerators reach that
// cast and appear as numbers. Ranges and pairs recurse, so a vector of pairs reads like [1/a,2/b].
template <typename Value>
std::string show(const Value& value) {
    // This branch takes character pointers as well as strings, so it must come before the protein
    // pointer test and the numeric fallback.
    if constexpr (std::is_convertible_v<Value, std::string_view>)
        return std::string(value);
    else if constexpr (std::is_convertible_v<Value, const zv_protein*>)
        return value ? concat(show(value->getDB()), ':', value->getAccession()) : "null";
    else if constexpr (std::is_floating_point_v<Value>)
        return kestrix_internal::formatShortest(value);
    else if constexpr (std::ranges::range<Value>)
        return concat('[', kestrix_internal::join(value, ",", show<typename Value::value_type>),
                      ']');
    else if constexpr (requires { value.first; })
        return concat(show(value.first), '/', show(value.second));
    else
        return std::to_string(static_cast<long long>(value));
}

// Puts a space after every value, the last one included: showAll("hit", 3) gives "hit 3 ". Topics
// can therefore be extended by simply appending text. At least one argument is needed, as a fold
// over + has no value for an empty pack.
template <typename... Values>
std::string showAll(const Values&... values) {
    return ((show(values) + ' ') + ...);
}

/// What `next` gives for 1, 2 and so on, up to the first null.
std::vector<const zv_protein*> allOf(auto next) {
    // The length of the list doubles as the counter: with two proteins stored, the next call asks
    // for number 3. A null for number 1 gives an empty list. Only a null ends the loop, so the
    // function passed in must return one at some point.
    std::vector<const zv_protein*> proteins;
    while (const zv_protein* protein = next(static_cast<int>(proteins.size()) + 1))
        proteins.push_back(protein);
    return proteins;
}

// Records an answer under the text of its question. Further arguments are the question's outputs.
#define ASK(question, ...)                                                                         \
    do {                                                                                           \
        const std::string answer = show(question);                                                 \
        answers_[concat(topic_, ": " #question)] = showAll(answer __VA_OPT__(, ) __VA_ARGS__);     \
    } while (false)

// Holds the state of one round of questions. An answer's key is the current topic plus the source
// text of the first ASK argument, so the topic must be set before asking and must name whatever
// the local variables stand for. Two questions with the same wording under the same topic share
// one entry, and the later answer replaces the earlier. The summary is held by reference and must
// outlive the object.
class Interview {
public:
    explicit Interview(zv_peptidesummary& summary)
        // A file whose count of queries cannot be read has -1 of them.
        : s(summary), numQueries_(std::max(summary.getResfile().getNumQueries(), 0)) {}

    // Both orders ask the same questions by different routes, so an answer that depends on what
    // was loaded before shows up as a difference between the maps. Matches first means the hits
    // follow from last to first and stay loaded; otherwise each hit is freed as soon as it has
    // been asked about, and the matches come afterwards.
    Answers hold(AskingOrder order) {
        if (order == AskingOrder::MatchesFirst) {
            askMatches();
            askUnassigned();
            for (int hit = s.getNumberOfHits(); hit >= 1; --hit)
                askHit(hit);
        } else {
            for (int hit = 1; hit <= s.getNumberOfHits(); ++hit) {
                askHit(hit);
                // Answers are stored as text and askHit keeps no protein pointers after it
                // returns, so nothing here still refers to the hit when it is freed.
                s.freeHit(hit);
            }
            askMatches();
            askUnassigned();
        }
        askTotals();
        askModificationCounts();
        askFinds();
        // The summary's own level last, too: the counts made for it must come back.
        for (const double oneInX : {ownOneInX(), 1000.0, ownOneInX()})
            askThresholds(oneInX);
        askFdr();
        // Has to follow the other questions about hits and proteins, because it changes the subset
        // threshold of the summary and does not put it back.
        askCloseSubsets();
        // Comes last so that the errors raised while answering all the earlier questions are
        // included.
        askErrors();
        return answers_;
    }

private:
    // Turns the summary's probability threshold into the "one in X" form that the threshold calls
    // take: 0.05 becomes 1 / 0.05 = 20. A threshold of zero or less cannot be inverted, and 20 is
    // used instead.
    double ownOneInX() const {
        return s.getProbabilityThreshold() > 0 ? 1 / s.getProbabilityThreshold() : 20;
    }

    // Collects the numbers of the queries, counted from 1, for which the predicate holds. One
    // answer thus covers all queries: if it holds for 2 and 5, the text is [2,5]. The lower bound
    // of 0 on the count matters here, since iota(1, 0) would not be a valid range, while iota(1,
    // 1) is an empty one.
    Numbers queriesWhere(auto holds) const {
        Numbers queries;
        std::ranges::copy_if(std::views::iota(1, numQueries_ + 1), std::back_inserter(queries),
                             holds);
        return queries;
    }

    // Gathers the three lists of related proteins first, records them, and then puts the full
    // protein questions to the lead and to each relative. The lists are fetched before askProtein
    // runs because that method moves the topic on to other subjects.
    void askHit(int hit) {
        topic_ = showAll("hit", hit);
        const auto family = allOf([&](int id) { return s.getNextFamilyProtein(hit, id); });
        const auto sameSets = allOf([&](int id) { return s.getNextSimilarProtein(hit, id); });
        const auto subsets = allOf([&](int id) { return s.getNextSubsetProtein(hit, id); });
        ASK(s.getHit(hit), family, sameSets, subsets);
        ASK(s.getHit(hit, 2));
        ASK(allOf([&](int id) { return s.getNextSubsetProtein(hit, id, false); }));
        // The question reads the same for each method, so the method has to be part of the topic;
        // otherwise the third answer would overwrite the first two. The output vectors are
        // declared inside the loop, so each method starts with empty ones.
        for (const int method : {1, 2, 3}) {
            topic_ = showAll("hit", hit, "method", method);
            Numbers left, right;
            std::vector<double> distances;
            ASK(s.getTreeClusterNodes(hit, left, right, distances,
                                      zv_vorlexresults::TREE_CLUSTER_METHOD{method}),
                left, right, distances);
        }
        // A hit number without a protein gives null here. The list questions above are still
        // recorded for it, and only the questions about the lead itself are left out.
        if (const zv_protein* lead = s.getHit(hit))
            askProtein(hit, *lead);
        // The topic names the hit and the protein but not the list it came from. A protein found
        // in more than one list is asked again under the same keys, and the last answers stay.
        for (const auto& relatives : {family, sameSets, subsets}) {
            for (const zv_protein* protein : relatives)
                askProtein(hit, *protein);
        }
    }

    void askCloseSubsets() {
        // Every hit is asked for its subsets again under this threshold. The topic has its own
        // wording, so these answers do not replace the ones that askHit recorded under the earlier
        // threshold.
        s.setSubsetsThreshold(0.5);
        for (int hit = 1; hit <= s.getNumberOfHits(); ++hit) {
            topic_ = showAll("close subsets of hit", hit);
            ASK(allOf([&](int id) { return s.getNextSubsetProtein(hit, id); }));
        }
    }

    // Asks everything about one protein of a hit. The topic is saved in a local name because the
    // loops below extend it for members, matches, rules and flags; it is set back before any
    // further question about the protein as a whole.
    void askProtein(int hit, const zv_protein& p) {
        const std::string name = topic_ = showAll("hit", hit, "protein", &p);
        const char* accession = p.getAccessionStr();
        const int db = p.getDB();
        ASK(p.getScore(), p.getNonMudpitScore(), p.getScoreWithET());
        ASK(p.getHitNumber(), p.getMemberNumber(), p.getGrouping(), p.getProteinSummaryHit());
        ASK(p.isUnigene(), p.isPMFMixture(), p.isUpdateScoreFromPepScores());
        const auto members = allOf([&](int n) { return p.getComponent(n); });
        ASK(members, p.getNumComponents());
        // Not their scores: only a cache has the members of a cluster score their own matches.
        for (const zv_protein* member : members) {
            topic_ = showAll(name, "member", member);
            ASK(s.getProtein(member->getAccessionStr(), member->getDB()));
        }
        // Without this, the questions that follow would be filed under the last member, or under
        // the protein itself when there are no members, and their keys would depend on the
        // contents of the cluster.
        topic_ = name;
        ASK(p.getNumPeptides(), p.getNumDisplayPeptides(), p.getNumDisplayPeptides(true));
        ASK(p.getNumDistinctPeptides(), p.getNumDistinctPeptides(true));
        ASK(p.getLongestPeptideLen(), p.getLongestSigPeptideLen(), p.getCoverage(), p.getFrame());
        ASK(s.getProteinEmPAI(accession, db));
        ASK(p.getNumObservedForEmPAI());
        ASK(s.getProteinDescription(accession, db), s.getProteinMass(accession, db));
        ASK(s.getProtein(accession, db), s.getComponentProtein(accession, db));
        ASK(p.getProteinId(), p.getSimilarProteinName(), p.getSimilarProteinDB());
        if (const zv_protein* lead = s.getHit(hit))
            ASK(p.isSimilarProtein(lead->getAccession(), lead->getDB()));
        // These look up relatives by accession and database, whereas askHit finds them by hit
        // number, so both ways to reach a protein's relatives are covered.
        ASK(allOf([&](int id) { return s.getNextSimilarProteinOf(accession, db, id); }));
        ASK(allOf([&](int id) { return s.getNextSubsetProteinOf(accession, db, id); }));
        Texts accessions;
        Numbers databases;
        ASK(p.getSimilarProteins(accessions, databases), accessions, databases);
        Numbers species;
        // This call is not itself recorded as a question. Its two outputs are stored by the next
        // line, under the key made from the word species.
        s.getProteinTaxonomyIDs(accession, db, species, accessions);
        ASK(species, accessions);
        std::vector<std::pair<int, std::string>> similar, components;
        ASK(p.getForCache(similar, components), similar, components);
        ASK(queriesWhere([&](int query) { return p.anyMatchToQuery(query); }));
        ASK(queriesWhere([&](int query) { return p.anyMatchToQueryAndP(query, 2); }));
        ASK(queriesWhere([&](int query) { return p.isIgnoredQP(query, 1); }));

        // Matches of a protein are numbered from 1 to its count, inclusive. Each gets its own
        // topic, built from the saved name rather than from whatever the previous match left
        // behind.
        for (int n = 1; n <= p.getNumPeptides(); ++n)
            askProteinMatch(hit, p, n, showAll(name, "match", n));
        topic_ = name;
        ASK(p.getIgnoredQPs());
        ASK(p.anyBoldRedPeptides(s));
        ASK(p.getRMSDeltas(s));
        for (const int rules : {1, 2, 5, 6}) {
            topic_ = showAll(name, "rules", rules);
            // Declared inside the loop so that the pairs gathered under one set of rules cannot
            // appear in the answer for the next.
            std::set<std::pair<int, int>> units;
            ASK(s.getHitAndFamilyMember(&p, units, zv_vorlexresults::UNIQUE_PEP_RULES{rules}),
                units);
        }
        // Four flag values with and without the significance limit make eight topics for each
        // protein. Both settings are in the topic, as the questions inside have the same wording
        // each time.
        for (const int flags : {1, 7, 9, 17}) {
            for (const bool significant : {false, true})
                askDistinctPeptides(p, significant, zv_protein::DISTINCT_PEPTIDE_FLAGS{flags},
                                    showAll(name, "distinct", flags, significant));
        }
    }

    // Translates the protein's own match number into a query and a rank, then uses that pair for
    // the questions that the summary answers. The first ASK goes the other way, from query and
    // rank back to a match number, and records all three values together.
    void askProteinMatch(int hit, const zv_protein& p, int n, const std::string& topic) {
        topic_ = topic;
        const int query = p.getPeptideQuery(n);
        const int rank = p.getPeptideP(n);
        ASK(p.getPepNumber(query, rank), query, rank);
        ASK(p.getPeptideIonsScore(n), p.getPeptideComponentID(n));
        ASK(p.getPeptideDuplicate(n), p.getPeptideDuplicate(n, false));
        ASK(p.getPeptideIsBold(n), p.getPeptideShowCheckbox(n));
        ASK(s.getNumberOfFamilyAccessionDBTypes(hit, query, rank));
        Numbers databases, states;
        Texts accessions;
        ASK(s.getAllFamilyMembersWithThisPepMatch(hit, query, rank, databases, accessions, states),
            databases, accessions, states);
        for (const auto part : kParts) {
            topic_ = showAll(topic, "part", part);
            ASK(p.getPeptideStart(n, part), p.getPeptideEnd(n, part), p.getPeptideFrame(n, part),
                p.getPeptideMultiplicity(n, part), p.getPeptideResidueBefore(n, part),
                p.getPeptideResidueAfter(n, part));
        }
    }

    // Rebuilds the grouping of repeated matches as a list of lists. Two distinct peptides, the
    // first matched by queries 4 and 9 and the second by query 6, give [[4,9],[6]]. The same
    // significance setting and flags must go to all three calls, since the numbering of groups and
    // repeats belongs to that combination.
    void askDistinctPeptides(const zv_protein& p, bool significant,
                             zv_protein::DISTINCT_PEPTIDE_FLAGS flags, const std::string& topic) {
        topic_ = topic;
        std::vector<Numbers> groups(p.getNumDistinctPeptides(significant, flags));
        for (int n = 1; n <= std::ssize(groups); ++n) {
            // Groups and repeats are counted from 1 in the calls but from 0 in the vector, hence
            // the n - 1.
            for (int m = 1; m <= p.getNumDistinctPeptideRepeats(n, significant, flags); ++m)
                groups[n - 1].push_back(p.getDistinctPeptide(n, m, significant, flags).getQuery());
        }
        ASK(groups);
    }

    // Visits every query and every rank up to the summary's maximum, whether or not a match exists
    // there, so the answers for empty ranks are compared as well.
    void askMatches() {
        for (int query = 1; query <= numQueries_; ++query) {
            // The last first, so that a match is not always loaded after those before it.
            for (int rank = s.getMaxRankValue(); rank >= 1; --rank)
                askMatch(query, rank);
            topic_ = showAll("query", query);
            ASK(s.getQmatch(query), s.getQmatch(query, zv_vorlexresfile_dat::SEC_DECOYSUMMARY),
                s.getQmatch(query, zv_vorlexresfile_dat::SEC_ERRTOLSUMMARY),
                s.getResfile().getObservedCharge(query));
        }
    }

    // Asks about one query and rank. The saved name serves the loops over rules and parts at the
    // end, which need topics of their own.
    void askMatch(int q, int r) {
        const std::string name = topic_ = showAll("query", q, "rank", r);
        ASK(s.getIonsScore(q, r, false));
        ASK(s.getIonsScore(q, r, true));
        ASK(s.getProteinsWithThisPepMatch(q, r), s.getProteinsWithThisPepMatch(q, r, true));
        const zv_peptide m = s.getPeptide(q, r);
        ASK(m.getAnyMatch(), m.getQuery(), m.getRank(), m.getObserved(), m.getIonsScore());
        ASK(m.getPrettyRank());
        ASK(m.getAmbiguityGroupId());
        ASK(s.getPeptideAmbiguityRanks(q, r));
        ASK(s.getPepsWithSameScore(q, r));
        ASK(m.getIsFromLibrary(), m.getIsFromErrorTolerant());
        // The questions above are asked of empty ranks too. Those below concern the details of a
        // match and are skipped when there is none, so a match present in only one of two
        // summaries also shows up as questions that were not asked of the other.
        if (!m.getAnyMatch())
            return;
        ASK(m.getIonsScore(), m.getExpectationValue());
        ASK(s.getPeptideExpectationValue(m.getIonsScore(), q, r));
        ASK(m.getObserved(), m.getCharge(), m.getDelta(), m.getNumIonsMatched(),
            m.getSeriesUsedStr(), m.getLessThanMinPepLen());
        ASK(m.getMrExperimental(), m.getNum13C(10, "ppm", "Monoisotopic"),
            m.getPeaksUsedFromIons1(), m.getPeaksUsedFromIons2(), m.getPeaksUsedFromIons3(),
            m.getNumberOfLinkedPeptides());
        ASK(m.getInternalSortingScore());
        ASK(s.getProbOfPepBeingRandomMatch(m.getIonsScore(), q));
        ASK(m.getFirstProtAppearedIn(), m.getProteins(), m.getNumProteins());
        ASK(allOf([&](int n) { return m.getProtein(n); }));
        ASK(s.getSrcRank(q, r), s.getSrcSection(q, r));
        // Must run before the loops below change the topic, because askAnnotations sets none and
        // files its answers under this query and rank.
        askAnnotations(q, r, m);
        ASK(s.getNumberOfAccessionDBTypes(q, r));
        ASK(m.getIntactLinks().stringify());
        // Starting from zero gives the record a defined value even for an output that the call
        // leaves alone.
        double errorProbability = 0, qValue = 0, score = 0, scoreBefore = 0;
        m.getPercolatorScores(&errorProbability, &qValue, &score, &scoreBefore);
        ASK(m.anyPercolatorResults(), errorProbability, qValue, score, scoreBefore);
        Numbers start, end, frame, multiplicity, db, parts;
        Texts before, after;
        ASK(s.getAllProteinsWithThisPepMatch(q, r, start, end, before, after, frame, multiplicity,
                                             db, parts),
            start, end, before, after, frame, multiplicity, db, parts);
        for (const int rules : {1, 2, 5, 6}) {
            topic_ = showAll(name, "rules", rules);
            ASK(s.isPeptideUnique(q, r, zv_vorlexresults::UNIQUE_PEP_RULES{rules}));
        }
        for (const auto part : kParts) {
            topic_ = showAll(name, "part", part);
            ASK(m.getPeptideStr(true, part), m.getMrCalc(part), m.getVarModsStr(part),
                m.getLocalModsStr(part), m.getMissedCleavages(part));
            ASK(m.getPeptideStr(false, part), m.getPeptideLength(part), m.getAmbiguityString(part),
                m.getSummedModsStr(part), m.getParsedLocalModsStr(part), m.getMonoLinkStr(part),
                m.getPrimaryNlStr(part), m.getSummedModsNlStr(part), m.getLocalModsNlStr(part),
                m.getComponentStr(part));
            ASK(m.getLoopLinks(part).stringify());
            ASK(s.getReadableVarMods(q, r, 2, part), s.getTerminalResiduesString(q, r, part),
                s.getComponentString(q, r, part), s.getVarModsForQP(q, r, m, part),
                s.getLocalModsForQP(q, r, m, part));
            bool nTerminal = false, cTerminal = false;
            m.getAnyProteinTermination(nTerminal, cTerminal, part);
            ASK(nTerminal, cTerminal);
        }
    }

    void askAnnotations(int q, int r, const zv_peptide& m) {
        ASK(s.getErrTolModString(q, r), s.getErrTolModName(q, r), s.getErrTolModDelta(q, r),
            s.getErrTolModNeutralLoss(q, r), s.getErrTolOriginalNaSeq(q, r),
            s.getErrTolModifiedNaSeq(q, r));
        ASK(s.getErrTolModMasterString(q, r), s.getErrTolModSlaveString(q, r),
            s.getErrTolModPepString(q, r), s.getErrTolModReqPepString(q, r),
            s.getErrTolModMasterNeutralLoss(q, r), s.getErrTolModSlaveNeutralLoss(q, r),
            s.getErrTolModPepNeutralLoss(q, r), s.getErrTolModReqPepNeutralLoss(q, r));
        ASK(s.getTagString(q, r), s.getTagStart(q, r, 1), s.getTagEnd(q, r, 1),
            s.getTagSeries(q, r, 1), s.getTagDeltaRangeStart(q, r), s.getTagDeltaRangeEnd(q, r));
        ASK(s.lookupParsedLocalModsStr(&m));
        Numbers libraries, entries;
        Texts checksums, mods;
        // Its outputs are recorded by the next statement, together with the library modification
        // texts, and have no key of their own.
        s.getLibraryEntryId(q, r, libraries, entries, checksums, mods);
        ASK(s.getLibraryModString(q, r), s.getLibraryModsForQP(q, r, m), libraries, entries,
            checksums, mods);
        // Component questions apply only when the summary has a quantitation method. The component
        // filled in by the first one is the input of the second, so the two must stay in this
        // order.
        if (s.hasQuantMethod()) {
            zv_quant_component component;
            double intensity = 0, rawIntensity = 0;
            ASK(s.getQuantitationComponentForPeptide(m, component), component.getName());
            ASK(s.isPeptideComponentMatch(component, m));
            ASK(s.getComponentIntensity(q, r, "heavy", intensity, rawIntensity), intensity,
                rawIntensity);
        }
    }

    // Builds the list of unassigned matches in each of three orders and reads it through by
    // position. The list must be created before it is counted or read; ASK ensures this by
    // evaluating its first argument in a statement of its own, before the count.
    void askUnassigned() {
        for (const auto order :
             {zv_vorlexresults::QUERY, zv_vorlexresults::SCORE, zv_vorlexresults::INTENSITY}) {
            topic_ = showAll("unassigned by", order);
            ASK(s.createUnassignedList(order), s.getNumberOfUnassigned());
            for (int n = 1; n <= s.getNumberOfUnassigned(); ++n) {
                topic_ = showAll("unassigned by", order, "number", n);
                const zv_peptide m = s.getUnassigned(n);
                ASK(m.getQuery(), m.getRank(), m.getIonsScore(), m.getPeptideStr());
                // An uncached list has intensities only once it has been sorted by them.
                if (order == zv_vorlexresults::INTENSITY)
                    ASK(m.getIonsIntensity());
                ASK(s.getUnassignedIsBold(n), s.getUnassignedShowCheckbox(n));
            }
        }
    }

    void askTotals() {
        topic_ = "summary";
        ASK(s.getNumberOfHits(), s.getNumberOfFamilyMembers());
        ASK(s.getProbabilityThreshold(), s.getErrTolProbabilityThreshold());
        ASK(s.isNA(), s.getMaxRankValue(), s.isEmPAIallowed(), s.anyEmPAI());
        const zv_vorlexresults_params params = s.getResultsParameters();
        ASK(s.getFlags(), s.getMinPepLenInPepSummary(), params.getMinProbability(),
            params.getIgnoreIonsScoreBelow(), params.getMaxHitsToReport(), params.getTargetFDR());
        ASK(s.getProteinExpectationValue(50), s.getProbOfProteinBeingRandomMatch(50),
            s.getProbFromScore(50));
        ASK(s.hasQuantMethod(), s.hasCrosslinkingMethod());
        ASK(s.getCreateSummaryProgress(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr));
        // The rank is part of the topic, so all fifty positions are recorded, including any beyond
        // the number of proteins.
        for (int n = 1; n <= 50; ++n) {
            topic_ = showAll("top score", n);
            // A cache keeps six digits of these.
            ASK(formatGeneral(s.getProteinScoreForHistogram(n)));
        }
        // Walks the query list kinds by number, both ends included, which relies on the
        // enumerators between them being consecutive.
        for (int flag = zv_peptidesummary::QL_FIRST; flag <= zv_peptidesummary::QL_LAST; ++flag) {
            topic_ = showAll("query list", flag);
            ASK(s.getQueryList(zv_peptidesummary::QL_FLAG{flag}));
            // The line ends with the flags that ask for the cache.
            const std::string title =
                s.getQueryList(zv_peptidesummary::QL_FLAG{flag}, /*outputList=*/false);
            // Keeps only the text before the marker. If the marker is absent, find returns npos
            // and substr keeps the whole line.
            ASK(title.substr(0, title.find("flags2=")));
        }
        for (const auto type : {DM_FASTA, DM_SPECTRAL_LIBRARY}) {
            topic_ = showAll("match type", type);
            ASK(s.getIonsScoreHistogram(zv_vorlexresults::IH_INCLUDE_TOP_MATCHES, type));
            ASK(s.getIonsScoreHistogram(zv_vorlexresults::IH_INCLUDE_TOP_10_MATCHES, type));
            // Only at this level: a summary keeps the first average that it works out.
            ASK(s.getAvePeptideIdentityThreshold(ownOneInX(), type));
        }
    }

    // Asks for every threshold and count at one significance level.
    void askThresholds(double oneInX) {
        // The round number keeps apart the answers for a level that is asked about twice. With an
        // own level of 20, the rounds are 1 at 20, 2 at 1000 and 3 at 20, and the first and third
        // are stored separately instead of one replacing the other.
        const std::string name = topic_ = showAll("round", ++rounds_, "one in", oneInX);
        ASK(s.getProteinThreshold(oneInX), s.getProteinScoreCutoff(oneInX));
        for (const auto type :
             {DM_FASTA, DM_SPECTRAL_LIBRARY, DM_BOTH, DM_FASTA_FIRST_PASS, DM_FASTA_SECOND_PASS}) {
            topic_ = showAll(name, "type", type);
            ASK(s.getMaxPeptideIdentityThreshold(oneInX, type));
            ASK(s.getHomologyThresholdForHistogram(oneInX, type));
            for (const auto unit :
                 {zv_vorlexresults::DS_COUNT_PSM, zv_vorlexresults::DS_COUNT_SEQUENCE}) {
                topic_ = showAll(name, "type", type, "unit", unit);
                ASK(s.getNumHitsAboveIdentity(oneInX, unit, type),
                    s.getNumDecoyHitsAboveIdentity(oneInX, unit, type),
                    s.getNumHitsAboveHomology(oneInX, unit, type),
                    s.getNumDecoyHitsAboveHomology(oneInX, unit, type));
            }
        }
        for (int q = 1; q <= numQueries_; ++q) {
            topic_ = showAll(name, "query", q);
            ASK(s.getPeptideIdentityThreshold(q, oneInX),
                s.getPeptideIdentityThreshold(q, oneInX, DM_SPECTRAL_LIBRARY));
            ASK(s.getHomologyThreshold(q, oneInX), s.getHomologyThreshold(q, oneInX, 2));
            ASK(s.getPeptideThreshold(q, oneInX), s.getPeptideThreshold(q, oneInX, 2));
        }
    }

    // Asks which threshold gives a false discovery rate of 0.2, once above identity and once above
    // homology, for each type and counting unit.
    void askFdr() {
        for (const auto type : {DM_FASTA, DM_FASTA_FIRST_PASS, DM_FASTA_SECOND_PASS}) {
            for (const auto unit :
                 {zv_vorlexresults::DS_COUNT_PSM, zv_vorlexresults::DS_COUNT_SEQUENCE}) {
                topic_ = showAll("FDR of type", type, "unit", unit);
                // Declared anew for each type and unit, so that no value from one combination can
                // turn up under another.
                double fdr = 0, level = 0;
                int targets = 0, decoys = 0;
                ASK(s.getThresholdForFDRAboveIdentity(0.2, unit, type, &fdr, &level, &targets,
                                                      &decoys),
                    fdr, level, targets, decoys);
                ASK(s.getThresholdForFDRAboveHomology(0.2, unit, type, &fdr, &level, &targets,
                                                      &decoys),
                    fdr, level, targets, decoys);
            }
        }
    }

    // Records the lists of discovered modifications first, then the counts by position and site
    // for each number or name.
    void askModificationCounts() {
        topic_ = "modifications";
        ASK(s.anyNumDiscoveredMods(), s.getNumDiscoveredNonSpecCleavage());
        ASK(s.getDiscoveredLocalModNames(), s.getDiscoveredLocalModDeltas());
        ASK(s.getDiscoveredErrTolModNames(), s.getDiscoveredErrTolModDeltas());
        Numbers modsA, modsB, kinds;
        Texts positions, sites, positionsB, sitesB, names;
        std::vector<double> deltas;
        ASK(s.getNumDiscoveredIntactLinks(modsA, positions, sites, modsB, positionsB, sitesB,
                                          kinds),
            modsA, positions, sites, modsB, positionsB, sitesB, kinds);
        for (int mod = 0; mod <= 4; ++mod) {
            topic_ = showAll("modification", mod);
            ASK(s.getNumDiscoveredFixedMods(mod, positions, sites), positions, sites);
            ASK(s.getNumDiscoveredLibraryMods(mod, positions, sites), positions, sites);
            ASK(s.getNumDiscoveredVariableMods(mod, positions, sites, deltas, names), positions,
                sites, deltas, names);
        }
        // The names come from the summary itself, so if two summaries disagree on them, the
        // questions differ as well as the lists. The name alone is the topic here; a name found in
        // both this loop and the next causes no clash, because the two calls are worded
        // differently.
        for (const std::string& name : s.getDiscoveredErrTolModNames()) {
            topic_ = name;
            ASK(s.getNumDiscoveredErrTolMods(name, positions, sites), positions, sites);
        }
        for (const std::string& name : s.getDiscoveredLocalModNames()) {
            topic_ = name;
            ASK(s.getNumDiscoveredLocalMods(name, positions, sites), positions, sites);
        }
    }

    // Runs ten item and text pairs through nine sets of comparison flags from two starting hits,
    // which makes 180 rounds, each with a peptide search and a protein search. Searches by
    // accession and by description then follow for each set of flags and start.
    void askFinds() {
        const struct {
            zv_vorlexresults::FIND_FLAGS item;
            const char* text;
        } peptideQuestions[] = {
            {FT_PEPTIDE_STRING, "AMC"},
            {FT_PEPTIDE_QUERY, "7"},
            {FT_PEPTIDE_VARMOD, "1"},
            {FT_PEPTIDE_FIXMOD, "C"},
            {FT_PEPTIDE_ETMOD, "14.01565"},
            {FT_PEPTIDE_ETMOD, "0"},
            {FT_PEPTIDE_CALC_MR, "981"},
            {FT_PEPTIDE_SLMOD, "deamidated"},
            {FT_PEPTIDE_VARMOD_BYNAME, "oxidation (m)"},
            {FT_PEPTIDE_VARMOD_BYNAME, "Oxid"},
        };
        constexpr int kAnyDatabase = -1;
        // Adding 0U turns a lone enumerator into an unsigned int. All elements of the braced list
        // must have the same type for the loop to deduce one.
        for (const unsigned int flags :
             {0U + FC_COMPLETESTR, 0U + FC_SUBSTR, FC_STARTSTR | FC_REVERSE,
              FC_STARTSTR | FC_CASE_SENSITIVE, FC_SUBSTR | FC_SIGNIFICANT_PEPTIDES,
              FC_STARTSTR | FC_SEARCH_ALL_RANKS, FC_STARTSTR | FC_SEARCH_IGNORED_RANKS,
              FC_STARTSTR | FC_PROTEIN_IGN_SAMESETS | FC_PROTEIN_IGN_SUBSETS |
                  FC_PROTEIN_IGN_FAMILY,
              FC_STARTSTR | FC_LOOP_INTO_UNASSIGNED}) {
            const zv_vorlexresults::FIND_COMPARE_FLAGS how{flags};
            for (const int start : {1, 3}) {
                // Marks in the key that the search begins beyond the last hit: with two hits, a
                // start of 3 is marked and a start of 1 is not.
                const std::string past = start > s.getNumberOfHits() ? "past the last hit " : "";
                for (const auto& [item, text] : peptideQuestions) {
                    topic_ = showAll("find", item, text, "flags", flags, "from", start) + past;
                    Numbers queries, ranks, databases;
                    Texts accessions;
                    // Called outside ASK because the result is to be filed as two answers, which
                    // askFound does from the hit and the two lists.
                    const int hit = s.findPeptides(start, text, item, how, queries, ranks);
                    // A result of 0 gets a different wording, so differences in the order of
                    // unassigned matches are counted apart from those in the order of other
                    // matches when the report is cut short.
                    askFound("s.findPeptides", hit, queries, ranks,
                             hit == 0 ? "the unassigned matches" : "the matches");
                    const int proteinHit =
                        s.findProteins(start, text, kAnyDatabase, item, how, accessions, databases);
                    askFound("s.findProteins", proteinHit, accessions, databases, "the proteins");
                }
                topic_ = showAll("find proteins, flags", flags, "from", start) + past;
                // Each find with lists of its own: a results database appends to them.
                Numbers databases;
                Texts accessions;
                ASK(s.findProteinsByAccession(start, "F1", kAnyDatabase, how, accessions,
                                              databases),
                    accessions, databases);
                Numbers describedDatabases;
                Texts described;
                ASK(s.findProteinsByDescription(start, "Protein F2", how, described,
                                                describedDatabases),
                    described, describedDatabases);
            }
        }
    }

    /// What a find gave, in a fixed order, and the order that it gave it in, as two answers.
    void askFound(std::string_view find, int hit, const auto& found, const auto& foundWith,
                  std::string_view what) {
        // Joins the two lists position by position, up to the shorter length, and sorts the pairs
        // as text. Queries {7, 10} with ranks {1, 2} found in hit 1 give "1 [10/2,7/1] ", as "10"
        // sorts before "7", while the order answer keeps "[7,10] [1,2] ". A mere change of order
        // thus alters only the second answer.
        std::vector<std::pair<std::string, std::string>> pairs;
        for (std::size_t i = 0; i < found.size() && i < foundWith.size(); ++i)
            pairs.emplace_back(show(found[i]), show(foundWith[i]));
        std::ranges::sort(pairs);
        answers_[concat(topic_, ": ", find)] = showAll(hit, pairs);
        answers_[concat(topic_, ": ", find, ", the order of ", what)] = showAll(found, foundWith);
    }

    /// How often a warning is repeated depends on how often a match had to be read.
    void askErrors() {
        topic_ = "file";
        // A set drops repeats and sorts the numbers, so neither how often nor in what order the
        // errors were raised affects the answer.
        std::set<int> errors;
        for (int entry = 1; entry <= s.getResfile().getNumberOfErrors(); ++entry)
            errors.insert(s.getResfile().getErrorNumber(entry));
        ASK(errors);
    }

    zv_peptidesummary& s;
    int numQueries_;
    int rounds_ = 0;
    std::string topic_;
    Answers answers_;
};

} // namespace

// The summary is changed by this: its subset threshold stays at 0.5, and in the order that starts
// with hits every hit has been freed. A second call on the same object therefore does not begin
// from the same state as the first.
Answers askEverything(zv_peptidesummary& summary, AskingOrder order) {
    return Interview(summary).hold(order);
}

// Returns an empty string when the two sets are equal, otherwise one line for each difference
// shown, with the actual answer first and the expected one after it.
std::string differences(const Answers& expected, const Answers& actual) {
    constexpr int kTimesShown = 2;
    if (actual == expected)
        return "";
    // Only the keys of this union are used, so it does not matter that insert keeps the expected
    // answer where both have one. It brings in questions that were asked of one side only.
    Answers both = expected;
    both.insert(actual.begin(), actual.end());
    std::map<std::string, int> timesFailed;
    std::string report;
    for (const std::string& question : std::views::keys(both)) {
        const auto answerIn = [&](const Answers& answers) {
            return answers.contains(question) ? answers.at(question) : "(not asked)";
        };
        // Failures are counted by the part of the key from the first ": " on, that is, by question
        // without its topic. If p.getScore() differs for 40 proteins, only two lines appear, which
        // leaves room for other questions. The count rises only for real differences, because &&
        // skips the increment when the answers agree.
        if (answerIn(expected) != answerIn(actual) &&
            ++timesFailed[question.substr(question.find(": "))] <= kTimesShown)
            report +=
                concat('\n', question, " is ", answerIn(actual), "and not ", answerIn(expected));
    }
    return report;
}

} // namespace kestrix_test
