/*
 * Builds a protein summary for peptide mass fingerprint results out of SQL rows, and answers later
 * lookups from the same connection. initialise prepares the shared access object and then starts
 * the load. Protein hits are read by number, each drawing in its peptide matches query by query,
 * while mixtures are assembled from proteins already stored. In the match records the rank is the
 * hit number, so a (query, hit) pair identifies one peptide match throughout. The string and
 * cached-data lookups go back to the database each time and filter by typeSummary().
 */
#include "summary/database/database_protein_summary.hpp"

#include "kestrix/results/results_database.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "sql/shared_connection.hpp"
#include "summary/database/database_format_access.hpp"
#include "summary/database/match_detail_rows.hpp"
#include "summary/database/psm_statements.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

namespace sql = psm_statements;

namespace {

// Returned by firstInteger when there is no row or the column is null, which keeps a stored 0
// distinguishable from no value.
constexpr int kNoRange = -1;

/// The residues beside a hit's peptide, from its term_start and term_end.
void readFlanks(const SqlRows& rows, char unknown, zv_protein_match_data::PEPPOS& place) {
    // One gap spoils both sides: "K" before and "R" after give K and R, but "K" before and an
    // empty text after give the unknown character twice. The caller picks that character, '?'
    // while loading and '@' in getAllProteinsWithThisPepMatch.
    const std::string_view before = rows.textView(sql::kPmfTermStart);
    const std::string_view after = rows.textView(sql::kPmfTermEnd);
    const bool known = !rows.isNull(sql::kPmfTermStart) && !before.empty() && !after.empty();
    place.residueBefore = known ? before.front() : unknown;
    place.residueAfter = known ? after.front() : unknown;
}

} // namespace

// Delegates so that a single results object is created and then shared by the base class and
// resultsImpl_.
zv_proteinsummary_vxq::zv_proteinsummary_vxq(const zv_vorlexresults_params& params,
                                             const zentavo::zv_vorlexresfile_vxq& resfile,
                                             zv_vorlexresults& results)
    : zv_proteinsummary_vxq(std::make_shared<zv_vorlexresults_vxq>(resfile, params), resfile,
                            results) {}

// The base is initialised before the members, so it must take a copy of access; only afterwards
// may resultsImpl_ move from it. noMatch_ is built once and stands in for every empty match slot
// handed out by loadPmfHitPeptide.
zv_proteinsummary_vxq::zv_proteinsummary_vxq(std::shared_ptr<zv_vorlexresults_vxq> access,
                                             const zentavo::zv_vorlexresfile_vxq& resfile,
                                             zv_vorlexresults& results)
    : zv_proteinsummarybase(access, results), resultsImpl_(std::move(access)), resfile_(resfile),
      connection_(resfile.sqlite3_connection()),
      noMatch_(std::make_shared<zv_peptide>(zv_peptide_implbase::nil())) {}

// The body runs before any member is destroyed, so the members are still intact while the copies
// are being cut off.
zv_proteinsummary_vxq::~zv_proteinsummary_vxq() {
    // A copy of a match may be read on another thread: it finds this engine whole or not at all.
    closeToMatchCopies();
}

void zv_proteinsummary_vxq::initialise() {
    resultsImpl_->initialise();
    loadSummary();
}

// Loads one protein and then its peptides; false means the database has no row for this hit and
// summary type. A hit that includesHit rejects is not stored, yet its peptides are still loaded,
// with a null protein passed along.
bool zv_proteinsummary_vxq::loadProteinHit(int hit) {
    // Column positions in the result of kPmfProteinScores. The unused names hold the numbering in
    // place, so kAccession stays 6.
    enum { kHit, kType, kProteinId, kScore, kFrame, kDb, kAccession };
    auto rows = connection_.run(sql::kPmfProteinScores, {hit, int{typeSummary()}});
    if (!rows)
        return false;
    const std::string accession = rows.text(kAccession);
    const int database = static_cast<int>(rows.integer(kDb));
    const int frame = static_cast<int>(rows.integer(kFrame));
    zv_protein protein(rows.real(kScore), accession, /*updateScoreFromPepScores=*/false, hit);
    protein.setDB(database);
    protein.setProteinId(rows.integer(kProteinId));
    // The flag is only ever raised here: one hit with a positive frame marks the whole summary,
    // and later hits with frame 0 leave it set.
    if (frame > 0)
        setNucleicAcid(true);
    zv_protein* const stored = includesHit(hit) ? proteins().insert(std::move(protein)) : nullptr;
    // Releases the finished row set first, because the callback below runs statements of its own
    // on the same connection.
    rows = {};
    // Only the low five bits of the frame are passed on, giving 0 to 31: frame 3 stays 3, and 35
    // would become 3 as well.
    loadHitPeptides(hit, stored, frame & 0x1f,
                    [&](int query, Place& place) { return loadPmfHitPeptide(query, hit, place); });
    return true;
}

// Returns the slot for one query under one hit and fills place from the row. Hits after the first
// share noMatch_ when nothing matched, which avoids a record per empty pair; hit 1 goes on to
// build a record even without a row.
MatchSlot zv_proteinsummary_vxq::loadPmfHitPeptide(int query, int hit, Place& place) const {
    peptide_impl_args match{.query = query, .rank = hit};
    auto rows = connection_.run(sql::kPmfPeptidesOfType, {hit, query, int{typeSummary()}});
    // The first hit keeps a record of every query, for the sake of its observed mass.
    if (!rows && hit != 1)
        return MatchSlot::sharing(*noMatch_);

    const auto integer = [&](int column) { return static_cast<int>(rows.integer(column)); };
    // Declared outside the block below so that a first hit without a row carries empty strings
    // through the same assignments.
    std::string texts[8];
    if (rows) {
        match.missedCleavages = integer(sql::kPmfMissedCleavages);
        match.mrCalc = rows.real(sql::kPmfPeptideMr);
        match.reloadableData.delta = rows.real(sql::kPmfDelta);
        match.ionsScore = rows.real(sql::kPmfIonsScore);
        match.reloadableData.numIonsMatched = integer(sql::kPmfIonsMatched);
        match.reloadableData.peaksUsedFromIons1 = integer(sql::kPmfPeaksUsedFromIons1);
        match.reloadableData.peaksUsedFromIons2 = integer(sql::kPmfPeaksUsedFromIons2);
        match.reloadableData.peaksUsedFromIons3 = integer(sql::kPmfPeaksUsedFromIons3);
        match.reloadableData.seriesUsed = rows.textView(sql::kPmfIonSeriesFound);
        place.start = integer(sql::kPmfStartIdx);
        place.end = integer(sql::kPmfEndIdx);
        place.multiplicity = integer(sql::kPmfMultiplicity);
        readFlanks(rows, '?', place);
        const int columns[8] = {sql::kPmfSequence,           sql::kPmfVarmodsString,
                                sql::kPmfSummedModsString,   sql::kPmfLocalModsString,
                                sql::kPmfPrimaryNl,          sql::kPmfSummedModsPrimaryNl,
                                sql::kPmfLocalModsPrimaryNl, sql::kPmfSequence};
        for (int i = 0; i < 7; ++i)
            texts[i] = rows.text(columns[i]);
    }
    // A row can exist and still say that nothing matched, through its missed cleavage count. By
    // this point place has already been filled from that row.
    if (match.missedCleavages == kNoMatch && hit != 1)
        return MatchSlot::sharing(*noMatch_);
    match.peptide = texts[0];
    match.varMods = texts[1];
    match.summedMods = texts[2];
    match.localMods = texts[3];
    match.primaryNl = texts[4];
    match.summedModsNl = texts[5];
    match.localModsNl = texts[6];
    // Mass and charge come from the results file rather than the row, so they are present even for
    // a first hit that has no row.
    match.reloadableData.observed = resfile_.getObservedMass(query);
    match.reloadableData.charge = resfile_.getObservedCharge(query, typeSummary() == PSM_DECOY);
    // The record is given this engine to reload from, which is why the destructor has to close the
    // engine to copies of matches.
    return MatchSlot(zv_peptide_implbase::reloading(match, zentavo::zv_linker_site_vector(), this));
}

// Needs the protein hits to be loaded already, since components are looked up among the stored
// proteins. A component that is not found there is left out without notice.
void zv_proteinsummary_vxq::loadMixtureHits() {
    struct Component {
        int database;
        std::string accession;
    };
    struct Mixture {
        int number;
        double score;
        std::vector<Component> components;
    };
    // All rows first: adding to a mixture may read the database.
    std::vector<Mixture> mixtures;
    for (auto rows = connection_.run(sql::kPmfMixture, {int{typeSummary()}}); rows; rows.next()) {
        const int number = static_cast<int>(rows.integer(sql::kMixtureId));
        // Only neighbouring rows are grouped, so the rows of a mixture must arrive together:
        // numbers 1, 1, 2 give two mixtures, while 1, 2, 1 would give three entries.
        if (mixtures.empty() || mixtures.back().number != number)
            mixtures.push_back({number, rows.real(sql::kMixtureScore), {}});
        mixtures.back().components.push_back({static_cast<int>(rows.integer(sql::kComponentDbId)),
                                              rows.text(sql::kComponentAccession)});
    }
    for (const Mixture& each : mixtures) {
        // Written as a negation so that a NaN score is skipped along with zero and negative ones.
        if (!(each.score > 0))
            continue;
        const std::string accession = "Mixture " + std::to_string(each.number);
        zv_protein fresh(each.score, accession, /*updateScoreFromPepScores=*/false, each.number);
        fresh.setDB(1);
        zv_protein* const mixture = proteins().insert(std::move(fresh));
        for (const Component& part : each.components) {
            const zv_protein* component = proteins().find(part.database, part.accession);
            // The mixture is already in the container but not yet flagged, so the pointer
            // comparison is what stops it from becoming its own component. isPMFMixture excludes
            // mixtures completed in earlier rounds.
            if (component && component != mixture && !component->isPMFMixture())
                addComponentToMixture(accession, *component);
        }
        mixture->setIsPMFMixture();
    }
}

// Lookups

std::string zv_proteinsummary_vxq::firstText(std::string_view statement, int query, int hit) const {
    // The statement takes the hit before the query, the reverse of this function's parameters. A
    // missing row and an empty stored text both come back as an empty string.
    auto rows = connection_.run(statement, {hit, query, int{typeSummary()}});
    return rows ? rows.text(0) : std::string();
}

int zv_proteinsummary_vxq::firstInteger(std::string_view statement, int query, int hit) const {
    auto rows = connection_.run(statement, {hit, query, int{typeSummary()}});
    return rows && !rows.isNull(0) ? static_cast<int>(rows.integer(0)) : kNoRange;
}

// Finds the hits whose match for this query has the same peptide and variable modifications, the
// given hit included. The output vectors are appended to and not cleared, so they line up with the
// returned accessions only if they arrive empty.
std::vector<std::string> zv_proteinsummary_vxq::getAllProteinsWithThisPepMatch(
    int query, int hit, std::vector<int>& start, std::vector<int>& end,
    std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
    std::vector<int>& multiplicity, std::vector<int>& db,
    std::vector<std::int64_t>& proteinIds) const {
    // Column positions for kPmfProteins, which differ from those in loadProteinHit: the accession
    // is column 2 here and 6 there.
    enum { kProteinId, kDb, kAccession, kFrame };
    std::vector<std::string> accessions;
    const zv_peptide reference = getPeptide(query, hit);
    // The loop variable is a rank and a hit number at once. If the reference holds no match, the
    // loop never starts and the result is empty.
    for (int other = 1; reference.getAnyMatch() && other <= getMaxRankValue(); ++other) {
        const zv_peptide* match = matches_.find(query, other);
        if (!reference.isSamePeptideStr(match) || !reference.isSameVarModsStr(match))
            continue;
        auto protein = connection_.run(sql::kPmfProteins, {other, int{typeSummary()}});
        auto peptide = connection_.run(sql::kPmfPeptidesOfType, {other, query, int{typeSummary()}});
        // The lists stay parallel: a hit without both rows adds to none of them.
        if (!protein || !peptide)
            continue;
        Place place;
        readFlanks(peptide, '@', place);
        accessions.push_back(protein.text(kAccession));
        start.push_back(static_cast<int>(peptide.integer(sql::kPmfStartIdx)));
        end.push_back(static_cast<int>(peptide.integer(sql::kPmfEndIdx)));
        multiplicity.push_back(static_cast<int>(peptide.integer(sql::kPmfMultiplicity)));
        // The count-and-character form makes a one-character string.
        pre.emplace_back(1, place.residueBefore);
        post.emplace_back(1, place.residueAfter);
        frame.push_back(static_cast<int>(protein.integer(kFrame)));
        db.push_back(static_cast<int>(protein.integer(kDb)));
        proteinIds.push_back(protein.integer(kProteinId));
    }
    return accessions;
}

// Joins two numbers, each with six decimals, and a text: 1.5, 0 and "X" give
// "1.500000,0.000000,X". Only the first row is used.
std::string zv_proteinsummary_vxq::getErrTolModString(int query, int hit) const {
    auto rows = connection_.run(sql::kPmfEtModsMass, {hit, query, int{typeSummary()}});
    if (!rows)
        return {};
    return concat(formatText("%f", rows.real(0)), ',', formatText("%f", rows.real(1)), ',',
                  rows.textView(2));
}

std::string zv_proteinsummary_vxq::getErrTolModMasterString(int query, int hit) const {
    return firstText(sql::kPmfEtModsScoringNl, query, hit);
}

std::string zv_proteinsummary_vxq::getErrTolModSlaveString(int query, int hit) const {
    return firstText(sql::kPmfEtModsSatelliteNl, query, hit);
}

std::string zv_proteinsummary_vxq::getErrTolModPepString(int query, int hit) const {
    return firstText(sql::kPmfEtModsPepNl, query, hit);
}

std::string zv_proteinsummary_vxq::getErrTolModReqPepString(int query, int hit) const {
    return firstText(sql::kPmfEtModsReqPepNl, query, hit);
}

std::string zv_proteinsummary_vxq::getErrTolOriginalNaSeq(int query, int hit) const {
    return firstText(sql::kPmfEtModsOriginalNaSeq, query, hit);
}

std::string zv_proteinsummary_vxq::getErrTolModifiedNaSeq(int query, int hit) const {
    return firstText(sql::kPmfEtModsModifiedNaSeq, query, hit);
}

// Writes each tag as number:start:end:series, separated by commas. Rows (1, 2, 5, 3) and (2, 4, 6,
// 1) give "1:2:5:3,2:4:6:1".
std::string zv_proteinsummary_vxq::getTagString(int query, int hit) const {
    enum { kHit, kQuery, kType, kTagNumber, kStart, kEnd, kSeries };
    std::string text;
    for (auto rows = connection_.run(sql::kPmfSeqTags, {hit, query, int{typeSummary()}}); rows;
         rows.next()) {
        text +=
            concat(std::to_string(rows.integer(kTagNumber)), ':',
                   std::to_string(rows.integer(kStart)), ':', std::to_string(rows.integer(kEnd)),
                   ':', std::to_string(rows.integer(kSeries)), ',');
    }
    // Drops the trailing comma; the check matters because pop_back on an empty string is
    // undefined.
    if (!text.empty())
        text.pop_back();
    return text;
}

int zv_proteinsummary_vxq::getTagDeltaRangeStart(int query, int hit) const {
    return firstInteger(sql::kPmfPeptidesDrangeStartPos, query, hit);
}

int zv_proteinsummary_vxq::getTagDeltaRangeEnd(int query, int hit) const {
    return firstInteger(sql::kPmfPeptidesDrangeEndPos, query, hit);
}

// Here the comma separates the two residue texts of a row and the colon separates rows: (K, A) and
// (R, L) give "K,A:R,L". The last argument is ignored.
std::string zv_proteinsummary_vxq::getTerminalResiduesString(int query, int hit,
                                                             zv_peptide::PSM) const {
    std::string text;
    for (auto rows = connection_.run(sql::kPmfPeptidesTerms, {hit, query, int{typeSummary()}});
         rows; rows.next())
        text += concat(rows.textView(0), ',', rows.textView(1), ':');
    if (!text.empty())
        text.pop_back();
    return text;
}

// Fetches the records of every hit for a query in one statement, keyed by hit. The type argument
// is ignored in favour of typeSummary(), and try_emplace keeps the first row if a hit appears
// twice.
std::map<int, vxq_cached_data::EtModsData>
zv_proteinsummary_vxq::getEtModsCachedData(int query, PSM_TYPE) const {
    enum { kHit, kQuery, kType };
    std::map<int, vxq_cached_data::EtModsData> records;
    for (auto rows = connection_.run(sql::kPmfEtModsForQuery, {query, int{typeSummary()}}); rows;
         rows.next())
        records.try_emplace(static_cast<int>(rows.integer(kHit)), etModsOfRow(rows));
    return records;
}

// A hit may have several tags, so the key pairs the hit with the tag number, and the map orders
// them by hit and then tag. A repeated pair keeps its first row.
std::map<std::pair<int, int>, vxq_cached_data::TagData>
zv_proteinsummary_vxq::getTagCachedData(int query, PSM_TYPE) const {
    enum { kHit, kQuery, kType };
    std::map<std::pair<int, int>, vxq_cached_data::TagData> tags;
    for (auto rows = connection_.run(sql::kPmfSeqTagsForQuery, {query, int{typeSummary()}}); rows;
         rows.next()) {
        const vxq_cached_data::TagData tag = tagOfRow(rows);
        tags.try_emplace({static_cast<int>(rows.integer(kHit)), tag.tagNumber}, tag);
    }
    return tags;
}

} // namespace kestrix_internal
