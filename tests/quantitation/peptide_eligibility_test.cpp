/*
 * Checks which peptide matches a quantitation method accepts, by running zv_quant_helper over one
 * small made-up search. A test assembles a method from modification groups, protocols and quality
 * settings, then constructs a helper from the summary, that method and the Unimod data. Most
 * checks compare a result code together with a reason text, which often starts as a marker so that
 * an unwanted write shows. Query numbers count from 1 but collected results from 0, so a result is
 * read at the query's number minus one. The last tests call the rule functions directly, without a
 * search.
 */
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/modification_group.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quant_config/quality.hpp"
#include "kestrix/quantitation/peptide_eligibility.hpp"
#include "quantitation/eligibility/rules.hpp"
#include "support/captured_log.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

#include <initializer_list>

namespace zentavo {
namespace {

using namespace kestrix_test;
using Helper = zv_quant_helper;
using Status = zv_ms1quant_peptide_status;

// Variable modifications 1 to 4 of the search, as the modification string writes them.
constexpr char kOxidation = '1';
constexpr char kPhospho = '2';
constexpr char kAcetylK = '4';

// One match a query, in this order. Positions: 0 the N-terminus, then the residues.
enum QueryNumber {
    // Starts at 1 because query numbers do. The order must follow search.queries in
    // eligibilitySearch: a match inserted there without an enumerator here shifts the later names
    // onto the wrong peptides.
    kOxidisedM = 1,
    kPlainM,
    kPhosphoS,
    kPlainC,
    kModifiedC,
    kAcetylatedK,
    kPlainK,
    kNoSites,
    kProteinNTermAcetyl,
    kLowScore,
    // Equals the last enumerator, 10, and so gives the number of queries; a query added at the end
    // needs this alias moved to it.
    kQueries = kLowScore
};

// Builds ten matches that all belong to protein P1. In the mods map a key is a position and its
// value the number of a variable modification, counted from 1 in the order of variableMods: {4, 2}
// on PEPSIDER puts Phospho (ST) on the S.
Search eligibilitySearch() {
    // Score 50 clears the minimum scores 30 and 40 and the identity threshold 30 used below. The
    // residue K before the peptide places it inside the protein, while '-' marks a peptide that
    // starts it.
    const auto match = [](std::string sequence, std::map<int, int> mods = {}, double score = 50,
                          char before = 'K') {
        return kestrix_test::Query{.matches = {{.sequence = std::move(sequence),
                                                .score = score,
                                                .proteins = {{.accession = "P1", .before = before}},
                                                .mods = std::move(mods)}}};
    };
    Search search{
        .variableMods = {{"Oxidation (M)", 15.994915},
                         {"Phospho (ST)", 79.966331},
                         {"Acetyl (Protein N-term)", 42.010565},
                         {"Acetyl (K)", 42.010565}},
        .fixedMods = {{"Carbamidomethyl (C)", 57.021464, "C"}},
    };
    search.queries = {
        match("PEPMIDER", {{4, 1}}),
        match("PEPMIDER"),
        match("PEPSIDER", {{4, 2}}),
        match("PEPCIDER"),
        match("PEPCIDER", {{4, 2}}),
        match("AKPEPTIDER", {{2, 4}}),
        match("AKPEPTIDER"),
        match("PEPTIDER"),
        match("PEPTIDER", {{0, 3}}, 50, '-'),
        match("PEPTIDER", {}, 29),
    };
    // The vector counts from 0, hence the minus one. Charge 1 and score 29 make this the match
    // that falls just short: 29 is below 30, and 1 is below a minimum charge of 2.
    search.queries.at(kLowScore - 1).charge = 1;
    return search;
}

// A null mode or a false required flag is not written to the group at all, so that field stays
// unset.
zv_quant_modgroup group(const char* name, const char* mode,
                        std::initializer_list<const char*> modFiles, bool required = false) {
    zv_quant_modgroup result;
    result.setName(name);
    if (mode)
        result.setMode(mode);
    if (required)
        result.setRequired(true);
    for (const char* modFile : modFiles)
        result.appendModFile(modFile);
    return result;
}

zv_quant_unmodified unmodified(const char* site, const char* position) {
    zv_quant_unmodified result;
    result.setSite(site);
    result.setPosition(position);
    return result;
}

/// A method with the given groups, each listed as an exclusion unless it is required.
zv_quant_method methodWith(std::initializer_list<zv_quant_modgroup> groups) {
    zv_quant_method method;
    method.setName("test");
    for (const auto& item : groups) {
        method.appendModificationGroup(&item);
        // Exclusions refer to a group by its name. A required group must stay off this list, or
        // the method would demand and reject the same modification.
        if (!item.isRequired())
            method.appendExclusion(item.getName().c_str());
    }
    return method;
}

// Gives the helpers of a test one search, its summary and the Unimod data to work on. The
// framework creates a new fixture object for each test, so nothing done to these carries over to
// the next.
class PeptideEligibility : public testing::Test {
protected:
    // Loads the modification definitions before a test body runs. A helper looks up the method's
    // modification names in them, and its construction fails for a name that is absent.
    PeptideEligibility() {
        unimod.read_buffer(readFile(sourcePath("tests/chemistry/data/unimod.xml")).c_str());
    }

    /// The outcome of isPeptideQuantifiable for each query, with its reason.
    std::vector<std::pair<int, std::string>> quantifiability(const zv_quant_method& method) {
        const Helper helper(summary, method, unimod);
        // A function that returns a value cannot use the ASSERT macros, so the loop below still
        // runs after a failure here.
        EXPECT_TRUE(helper.isValid()) << helper.getLastErrorString();
        std::vector<std::pair<int, std::string>> results;
        // Rank 1 is asked for without a protein, as a null pointer and index 0. Exclusions at a
        // protein terminus therefore do not show in these results;
        // ProteinTerminalExclusionNeedsTheProtein covers them.
        for (int query = 1; query <= kQueries; ++query) {
            // Set anew for each query, so that the text of one rejected peptide cannot pass for
            // the reason of the next.
            std::string reason = "untouched";
            const int code = helper.isPeptideQuantifiable(query, 1, nullptr, 0, reason);
            results.emplace_back(code, reason);
        }
        return results;
    }

    /// The peptide number of a query's match in the hit of "P1".
    int peptideIndexOf(const zv_protein& protein, int query) {
        // Peptide numbers within a hit count from 1, which leaves 0 free to mean not found. The
        // failure is recorded, but the caller goes on with that 0.
        for (int i = 1; i <= protein.getNumPeptides(); ++i) {
            if (protein.getPeptideQuery(i) == query)
                return i;
        }
        ADD_FAILURE() << "no peptide of query " << query;
        return 0;
    }

    OpenSearch search{eligibilitySearch()};
    // Refers into search and has to be declared after it, because members are initialised in the
    // order of their declaration.
    zv_peptidesummary& summary = search.summary();
    zv_umod_configfile unimod;
};

using Outcome = std::pair<int, std::string>;
// A peptide that passes leaves the reason alone, so the marker set in quantifiability must
// survive.
const Outcome kPasses{Helper::PEPTIDE_IS_QUANTIFIABLE, "untouched"};

// The reason tells two failures apart: a match with no variable modification at all reports just
// that, while one that carries some other modification gets the name of the missing one.
TEST_F(PeptideEligibility, RequiredVariableModificationMustBeSomewhere) {
    const auto missing = [](const char* what) {
        return Outcome{Helper::PEPTIDE_HAS_NO_REQUIRED_VARMOD,
                       std::string("Peptide is missing a required variable modification (") + what +
                           ")"};
    };
    // The capture has to start before quantifiability runs, or the expected line would not be in
    // it.
    CapturedLog log;
    const auto results =
        quantifiability(methodWith({group("oxi", "variable", {"Oxidation (M)"}, true)}));
    // Oxidation (M) is variable modification 1, hence the required list "1". The modification
    // string has ten digits for the eight residues of PEPSIDER, one extra at each end for the
    // termini, and the 2 at index 4 is the modified S.
    EXPECT_THAT(log.take(), testing::Contains(R"(testRequiredMods(): sorted required mods="1", )"
                                              R"(sequence="PEPSIDER", mods="0000200000", iter=1)"));
    EXPECT_EQ(results[kOxidisedM - 1], kPasses);
    EXPECT_EQ(results[kPlainM - 1], missing("no variable mods"));
    EXPECT_EQ(results[kPhosphoS - 1], missing("Oxidation (M)"));
    EXPECT_EQ(results[kNoSites - 1], missing("no variable mods"));
}

// A required fixed modification counts as present where its residue carries no variable one.
// PEPCIDER passes with a plain C. With modification 2 on that C no site is left, so it fails just
// like PEPTIDER, which has no C.
TEST_F(PeptideEligibility, RequiredFixedModificationNeedsAnUnmodifiedSite) {
    const Outcome missing{Helper::PEPTIDE_HAS_NO_REQUIRED_FIXEDMOD,
                          "Peptide is missing a required fixed modification (Carbamidomethyl (C))"};
    const auto results =
        quantifiability(methodWith({group("cam", "fixed", {"Carbamidomethyl (C)"}, true)}));
    EXPECT_EQ(results[kPlainC - 1], kPasses);
    EXPECT_EQ(results[kModifiedC - 1], missing);
    EXPECT_EQ(results[kNoSites - 1], missing);
}

// The groups are those of RequiredVariableModificationMustBeSomewhere, where the unoxidised
// PEPMIDER is rejected. The precursor protocol is the one difference, and with it the same peptide
// passes.
TEST_F(PeptideEligibility, PrecursorProtocolsTestNoRequiredModification) {
    zv_quant_method method = methodWith({group("oxi", "variable", {"Oxidation (M)"}, true)});
    zv_quant_protocol protocol;
    const zv_quant_precursor precursor;
    protocol.setPrecursor(&precursor);
    method.setProtocol(&protocol);
    EXPECT_EQ(quantifiability(method)[kPlainM - 1], kPasses);
}

// A failed construction leaves an invalid helper that holds an error code and a message. The
// message separates a name that Unimod lacks from a known one that the search did not use. The
// last case shows that an unknown name in an exclusion is as fatal as in a requirement.
TEST_F(PeptideEligibility, ConstructionFailsForModificationsTheSearchOrUnimodLacks) {
    const struct {
        zv_quant_modgroup group;
        std::string message;
    } cases[] = {
        // Fixed at a protein terminus, so required as the variable modification it is not.
        {group("pyro", "fixed", {"Gln->pyro-Glu (N-term Q)"}, true),
         "modification 'Gln->pyro-Glu (N-term Q)' has no number in the results file"},
        {group("dss", "variable", {"Xlink:DSS (K)"}, true),
         "modification 'Xlink:DSS (K)' has no number in the results file"},
        {group("made up", "fixed", {"Made up (K)"}, true),
         "modification 'Made up (K)' is not in Unimod"},
        {group("excluded", "variable", {"Made up (K)"}),
         "modification 'Made up (K)' is not in Unimod"},
    };
    for (const auto& c : cases) {
        const Helper helper(summary, methodWith({c.group}), unimod);
        EXPECT_FALSE(helper.isValid());
        EXPECT_EQ(helper.getLastError(), zv_errs::ERR_KTX_QUANT_HELPER_FAILEDINIT);
        EXPECT_EQ(helper.getLastErrorString(),
                  "Failed to initialise zv_quant_helper: " + c.message);
        // An invalid helper can still be called: the methods below answer with their own
        // unavailable or not-part value and leave the marker in place.
        std::string reason = "untouched";
        EXPECT_EQ(helper.isPeptideQuantifiable(kPlainM, 1, nullptr, 0, reason),
                  Helper::PEPTIDE_QUANTIFIABILITY_UNAVAILABLE);
        EXPECT_EQ(helper.isPeptideQualityOK(kPlainM, 1, reason),
                  Helper::PEPTIDE_QUALITY_UNAVAILABLE);
        zv_quant_component component;
        EXPECT_EQ(helper.group_peptide(summary.getPeptide(kPlainM, 1), component),
                  Status::PS_NOTPARTOFQUANTITATION);
        EXPECT_EQ(reason, "untouched");
    }
}

// Exclusion goes by the residue alone, so PEPCIDER is rejected even when its C carries a variable
// modification. For a required group that same C does not count, which is why the two rules cannot
// share one test of the site.
TEST_F(PeptideEligibility, FixedExclusionRejectsPeptidesThatCarryIt) {
    const Outcome excluded{Helper::PEPTIDE_HAS_EXCLUDED_FIXEDMOD,
                           "Peptide has an excluded fixed modification (Carbamidomethyl (C))"};
    const auto results =
        quantifiability(methodWith({group("cam", "fixed", {"Carbamidomethyl (C)"})}));
    EXPECT_EQ(results[kPlainC - 1], excluded);
    EXPECT_EQ(results[kModifiedC - 1], excluded);
    EXPECT_EQ(results[kNoSites - 1], kPasses);
    EXPECT_EQ(results[kPlainM - 1], kPasses);
}

// The number at the site has to be that of the excluded modification. An unmodified M passes, and
// so does PEPSIDER, whose modified site carries 2 and not 1.
TEST_F(PeptideEligibility, VariableExclusionRejectsTheFirstModifiedSite) {
    const Outcome excluded{Helper::PEPTIDE_HAS_EXCLUDED_VARMOD,
                           "Peptide has an excluded variable modification (Oxidation (M))"};
    const auto results = quantifiability(methodWith({group("oxi", "variable", {"Oxidation (M)"})}));
    EXPECT_EQ(results[kOxidisedM - 1], excluded);
    EXPECT_EQ(results[kPlainM - 1], kPasses);
    EXPECT_EQ(results[kPhosphoS - 1], kPasses);
}

// The entry demands that a K is present and modified. The group lists no modification file, yet
// the acetylated K satisfies it. PEPTIDER has no K at all and is rejected with the same reason, so
// lacking the site does not excuse a peptide.
TEST_F(PeptideEligibility, UnmodifiedEntryRejectsPeptidesWithoutTheModification) {
    zv_quant_modgroup lysines = group("lysines", "variable", {});
    const zv_quant_unmodified entry = unmodified("K", "Anywhere");
    lysines.appendUnmodified(&entry);
    const Outcome unmodifiedSite{Helper::PEPTIDE_HAS_UNMODIFIED_SITE,
                                 "Peptide has an unmodified site (Any K)"};
    const auto results = quantifiability(methodWith({lysines}));
    EXPECT_EQ(results[kAcetylatedK - 1], kPasses);
    EXPECT_EQ(results[kPlainK - 1], unmodifiedSite);
    EXPECT_EQ(results[kNoSites - 1], unmodifiedSite);
}

// Whether a peptide starts its protein depends on the protein hit, so the check needs the protein
// and the peptide's number within it. Without them the helper lets the acetylated peptide pass;
// with them it rejects the same query and rank.
TEST_F(PeptideEligibility, ProteinTerminalExclusionNeedsTheProtein) {
    const Helper helper(
        summary, methodWith({group("acetyl", "variable", {"Acetyl (Protein N-term)"})}), unimod);
    ASSERT_TRUE(helper.isValid()) << helper.getLastErrorString();
    const zv_protein* protein = summary.getHit(1);
    // Fatal on failure, because the following lines dereference the pointer.
    ASSERT_NE(protein, nullptr);
    ASSERT_EQ(protein->getAccession(), "P1");
    // Looked up so that the test does not assume that the hit lists its peptides in query order.
    const int index = peptideIndexOf(*protein, kProteinNTermAcetyl);
    std::string reason;
    EXPECT_EQ(helper.isPeptideQuantifiable(kProteinNTermAcetyl, 1, nullptr, 0, reason), 0);
    EXPECT_EQ(helper.isPeptideQuantifiable(kProteinNTermAcetyl, 1, protein, index, reason),
              Helper::PEPTIDE_HAS_EXCLUDED_VARMOD);
    EXPECT_EQ(reason, "Peptide has an excluded variable modification (Acetyl (Protein N-term))");
    EXPECT_EQ(helper.testProteinTerminusExclusion(kProteinNTermAcetyl, 1, protein, index, reason),
              Helper::PEPTIDE_HAS_EXCLUDED_VARMOD);
    // The same modification string where the protein goes on before the peptide.
    const int elsewhere = peptideIndexOf(*protein, kNoSites);
    EXPECT_EQ(helper.testProteinTerminusExclusion(kNoSites, 1, protein, elsewhere, reason), 0);

    // This method excludes the oxidised peptide, but not because of a protein terminus. The
    // terminus check alone therefore returns 0, even with the protein at hand.
    const Helper withoutTermini(summary, methodWith({group("oxi", "variable", {"Oxidation (M)"})}),
                                unimod);
    EXPECT_EQ(withoutTermini.testProteinTerminusExclusion(
                  kOxidisedM, 1, protein, peptideIndexOf(*protein, kOxidisedM), reason),
              0);
}

// An exclusive group is enforced once the method says explicitly that the search is not
// constrained. It then rejects a peptide whose K lacks the acetyl, while a peptide without any K
// passes, as it offers the group no site.
TEST_F(PeptideEligibility, ExclusiveGroupsApplyOnlyToUnconstrainedSearches) {
    zv_quant_method method;
    zv_quant_component light;
    light.setName("light");
    const zv_quant_modgroup acetyl = group("acetyl", "exclusive", {"Acetyl (K)"});
    light.appendModificationGroup(&acetyl);
    method.appendComponent(&light);

    // The unset state has to come first: the method is reused, and a value once set stays set.
    for (const auto constrained : {std::optional<bool>(), std::optional(true)}) {
        // Tests whether a value is present, not whether it is true.
        if (constrained)
            method.setConstrainSearch(*constrained);
        EXPECT_EQ(quantifiability(method)[kPlainK - 1], kPasses);
    }
    method.setConstrainSearch(false);
    const auto results = quantifiability(method);
    EXPECT_EQ(results[kAcetylatedK - 1], kPasses);
    EXPECT_EQ(results[kNoSites - 1], kPasses);
    EXPECT_EQ(results[kPlainK - 1],
              Outcome(Helper::PEPTIDE_HAS_NO_EXCLUSIVE_MODS,
                      "Failed to match any of the exclusive modification groups"));
}

// Each row is tried on two matches: kLowScore, with score 29 and charge 1, must give the listed
// code and reason, and kPlainM serves as the control. A score equal to the minimum passes, as 29
// against "29" shows. Letter case in the type does not matter: "Minimum Score" rejects a match
// here and "minimum score" does so in the grouping test.
TEST_F(PeptideEligibility, QualityThresholdsOfTheMethod) {
    const struct {
        const char* type;
        const char* value; // null: none
        // Left unset, no minimum is written to the quality. The sign has no effect on the outcome:
        // -2 rejects charge 1 but accepts charge 2.
        std::optional<int> minCharge;
        int expected;
        const char* reason;
    } cases[] = {
        {"Minimum Score",
         "30",
         {},
         Helper::PEPTIDE_SCORE_BELOW_SCORE_THR,
         "Peptide score is below threshold"},
        {"minimum score", "-5", {}, Helper::PEPTIDE_QUALITY_IS_OK, "untouched"},
        {"minimum score", "25x", {}, Helper::PEPTIDE_QUALITY_IS_OK, "untouched"},
        {"minimum score", "29", {}, Helper::PEPTIDE_QUALITY_IS_OK, "untouched"},
        {"maximum expect",
         "1e-30",
         {},
         Helper::PEPTIDE_EXPECT_ABOVE_THRESHOLD,
         "Peptide expect value exceeds threshold"},
        {"maximum expect", "1e30", {}, Helper::PEPTIDE_QUALITY_IS_OK, "untouched"},
        // A candidate count of 1000 puts the identity threshold at 30.
        {"at least identity",
         nullptr,
         {},
         Helper::PEPTIDE_SCORE_BELOW_IDENTITY_THR,
         "Peptide score is below identity threshold"},
        // Without a homology threshold the identity threshold counts.
        {"at least homology",
         nullptr,
         {},
         Helper::PEPTIDE_SCORE_BELOW_IDENTITY_THR_NOHOM,
         "Peptide score is below identity threshold (no homology threshold)"},
        {"anything else", "1000", -2, Helper::PEPTIDE_CHARGE_BELOW_PRECURSOR_MIN,
         "Peptide charge is less than minimum precursor charge"},
        {"anything else", "1000", 1, Helper::PEPTIDE_QUALITY_IS_OK, "untouched"},
    };
    for (const auto& c : cases) {
        zv_quant_quality quality;
        quality.setPepThresholdType(c.type);
        if (c.value)
            quality.setPepThresholdValue(c.value);
        if (c.minCharge)
            quality.setMinPrecursorCharge(*c.minCharge);
        zv_quant_method method;
        method.setQuality(&quality);
        const Helper helper(summary, method, unimod);
        std::string reason = "untouched";
        EXPECT_EQ(helper.isPeptideQualityOK(kLowScore, 1, reason), c.expected) << c.type;
        EXPECT_EQ(reason, c.reason) << c.type;
        // A match of score 50 and charge 2 fails only the impossible expectation value.
        EXPECT_EQ(helper.isPeptideQualityOK(kPlainM, 1, reason) == Helper::PEPTIDE_QUALITY_IS_OK,
                  std::string_view(c.value ? c.value : "") != "1e-30")
            << c.type;
    }
    // Without quality settings there is no threshold to miss, so even the weakest match is
    // accepted.
    const Helper noQuality(summary, zv_quant_method(), unimod);
    std::string reason;
    EXPECT_EQ(noQuality.isPeptideQualityOK(kLowScore, 1, reason), 0);
    // Query 11 lies past the last one. It is reported as unavailable even though this method sets
    // no thresholds.
    EXPECT_EQ(noQuality.isPeptideQualityOK(kQueries + 1, 1, reason),
              Helper::PEPTIDE_QUALITY_UNAVAILABLE);
}

// One status from group_peptide covers the fraction of the results file, the quality of the match
// and the component. The minimum score of 40 separates the two matches used here: 29 fails and 50
// passes.
TEST_F(PeptideEligibility, GroupingCombinesFractionQuantifiabilityQualityAndComponent) {
    zv_quant_method method;
    zv_quant_quality quality;
    quality.setPepThresholdType("minimum score");
    quality.setPepThresholdValue("40");
    method.setQuality(&quality);
    zv_quant_component light;
    light.setName("light");
    zv_quant_file_index file;
    file.setContent(1);
    file.setFraction(2);
    light.appendFileIndex(&file);
    method.appendComponent(&light);

    zv_quant_component component;
    const Helper all(summary, method, unimod);
    // The component lists file 1 with fraction 2; a file number that is not listed gives -1.
    EXPECT_EQ(all.getFraction(1), 2);
    EXPECT_EQ(all.getFraction(3), -1);
    // Starts at a value other than the expected one, so the check below proves that it was
    // written.
    Helper::PEPTIDE_QUALITY qualityCode = Helper::PEPTIDE_QUALITY_UNAVAILABLE;
    EXPECT_EQ(all.group_peptide(summary.getPeptide(kLowScore, 1), component, nullptr, &qualityCode),
              Status::PS_SCORELESSTHRESHOLD);
    EXPECT_EQ(qualityCode, Helper::PEPTIDE_SCORE_BELOW_SCORE_THR);
    // The single results file is file 1, whose fraction is 2; file 3 has none.
    const Helper third(summary, method, unimod, 3);
    EXPECT_EQ(third.group_peptide(summary.getPeptide(kPlainM, 1), component),
              Status::PS_NOMATCHINTHISFRACTION);
    const Helper first(summary, method, unimod, 1);
    auto componentStatus = zv_vorlexresults::QCS_OK_NO_MATCH;
    std::string reason = "untouched";
    const auto status = first.group_peptide(summary.getPeptide(kPlainM, 1), component, nullptr,
                                            nullptr, &componentStatus, &reason);
    // Ties the two results together without fixing the component status: grouping is OK exactly
    // when the component match is, and otherwise the peptide is not part of the quantitation.
    EXPECT_EQ(status, componentStatus == zv_vorlexresults::QCS_OK
                          ? Status::PS_OK
                          : Status::PS_NOTPARTOFQUANTITATION);
    EXPECT_EQ(reason, "untouched");

    zv_quant_protocol protocol;
    const zv_quant_average average;
    protocol.setAverage(&average);
    method.setProtocol(&protocol);
    // Built anew because the method has gained a protocol since the earlier helpers were made.
    const Helper averaging(summary, method, unimod);
    // Reset because the earlier call may have left QCS_OK here, which would hide a missing write.
    componentStatus = zv_vorlexresults::QCS_OK_NO_MATCH;
    EXPECT_EQ(averaging.group_peptide(summary.getPeptide(kPlainM, 1), component, nullptr, nullptr,
                                      &componentStatus),
              Status::PS_OK);
    EXPECT_EQ(componentStatus, zv_vorlexresults::QCS_OK);

    const zv_protein& protein = *summary.getHit(1);
    zv_peptide* peptide = nullptr;
    // This overload finds the peptide from the protein and the peptide's number. It hands the
    // pointer back even when the status is a rejection, so a caller can still see which match
    // failed.
    EXPECT_EQ(
        averaging.group_peptide(protein, peptideIndexOf(protein, kLowScore), peptide, component),
        Status::PS_SCORELESSTHRESHOLD);
    ASSERT_NE(peptide, nullptr);
    EXPECT_EQ(peptide->getQuery(), kLowScore);
}

// A letter is looked for among the residues, while '0' and '1' stand for the peptide's own
// termini, which is why PEPTIDER matches them without containing either. A letter combined with a
// terminal position gives false, even Q at the start of QEPTIDER. An empty sequence has no residue
// to match.
TEST(PeptideEligibilityRules, FixedModificationsSitOnTheirSitesAndOnPeptideTermini) {
    using kestrix_internal::excludedDueToFixedMod;
    using P = kestrix_internal::QuantSitePosition;
    const struct {
        const char* sequence;
        char site;
        P position;
        bool excluded;
    } cases[] = {
        {"PEPCIDER", 'C', P::kPositionAnywhere, true},
        {"PEPTIDER", 'C', P::kPositionAnywhere, false},
        {"", 'C', P::kPositionAnywhere, false},
        {"PEPTIDER", '0', P::kPositionAnywhere, true},
        {"PEPTIDER", '0', P::kPositionAnyNTerm, true},
        {"PEPTIDER", '1', P::kPositionAnyCTerm, true},
        {"QEPTIDER", 'Q', P::kPositionAnyNTerm, false},
        {"PEPTIDER", '0', P::kPositionProteinNTerm, false},
        {"PEPTIDER", 'R', P::kPositionProteinCTerm, false},
        {"PEPTIDER", 'R', static_cast<P>(64), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(excludedDueToFixedMod(c.sequence, c.site, c.position), c.excluded)
            << c.sequence << ' ' << c.site << ' ' << c.position;
}

// Index 0 of the modification string is the N-terminus, so residue n sits at index n. The K
// residues of AKAKR are at 2 and 4; "000020" has 0 at the first and 2 at the second, so the
// unmodified K is passed over and '2' returned. Without a modified K the answer is '0', as it is
// for an empty sequence.
TEST(PeptideEligibilityRules, FirstModifiedOccurrenceDecides) {
    using kestrix_internal::firstModifiedLetter;
    EXPECT_EQ(firstModifiedLetter("AKAKR", 'K', "000020"), '2');
    EXPECT_EQ(firstModifiedLetter("AKAKR", 'K', "0000000"), '0');
    EXPECT_EQ(firstModifiedLetter("AAR", 'K', "00000"), '0');
    EXPECT_EQ(firstModifiedLetter("", 'K', ""), '0');
}

// A code without a text of its own still yields a message, with the number in it. The homology
// text is checked directly, as no row of the quality table above produces that code.
TEST(PeptideEligibilityRules, UnknownCodesHaveAGenericText) {
    EXPECT_EQ(kestrix_internal::quantifiabilityText(99),
              "Vorlex Zarove error (zv_quant_helper): 99 (no description available)");
    EXPECT_EQ(kestrix_internal::qualityText(Helper::PEPTIDE_SCORE_BELOW_HOMOLOGY_THR),
              "Peptide score is below homology threshold");
}

} // namespace
} // namespace zentavo
