#include "summary/text/text_protein_summary.hpp"

#include "platform/string_utilities.hpp"
#include "results/text/text_results_access.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/text/field_reader.hpp"
#include "summary/text/match_lines.hpp"
#include "summary/text/text_format_access.hpp"

#include <algorithm>

namespace kestrix_internal {

namespace {

/// Reads a match up to its multiplicity, the last field that says where it lies in the protein.
void readPlacedMatch(FieldReader& fields, peptide_impl_args& match,
                     zv_protein_match_data::PEPPOS& place) {
    match.mrCalc = fields.real("mrCalc");
    match.reloadableData.delta = fields.real("delta");
    place.start = fields.integer("start");
    place.end = fields.integer("end");
    match.reloadableData.numIonsMatched = fields.integer("ions matched");
    match.peptide = fields.text("peptide string");
    match.reloadableData.peaksUsedFromIons1 = fields.integer("peaks from ions 1");
    match.varMods = fields.text("var mods string");
    match.ionsScore = fields.real("ions score");
    place.multiplicity = fields.integer("multiplicity");
}

void readMatch(FieldReader& fields, peptide_impl_args& match,
               zv_protein_match_data::PEPPOS& place) {
    match.missedCleavages = fields.integer("missed cle");
    if (match.missedCleavages == kNoMatch)
        return;
    readPlacedMatch(fields, match, place);
    match.reloadableData.seriesUsed = fields.text("series used");
    match.reloadableData.peaksUsedFromIons2 = fields.integer("peaks from ions 2");
    match.reloadableData.peaksUsedFromIons3 = fields.integer("peaks from ions 3");
}

/// Takes the residues from "K,T".
void readFlanks(std::string_view terms, char unknown, zv_protein_match_data::PEPPOS& place) {
    const bool known = terms.size() > 2;
    place.residueBefore = known ? terms[0] : unknown;
    place.residueAfter = known ? terms[2] : unknown;
}

/// A limit for what a section says about the number of its own hits: each takes at least a line.
/// It leaves room for one more, so that a missing hit is still reported.
int mostHitsIn(const zv_vorlexresfile_dat& file, zv_vorlexresfile_dat::section section) {
    KeyLines lines;
    TextResultsAccess::readSection(file, section, lines);
    return 1 + static_cast<int>(std::ranges::count_if(lines, [](const KeyLine& line) {
               return startsWithIgnoringCase(line.key, "h");
           }));
}

} // namespace

zv_proteinsummary_dat::zv_proteinsummary_dat(const zv_vorlexresults_params& params,
                                             const zv_vorlexresfile_dat& resfile,
                                             zv_vorlexresults& results)
    : zv_proteinsummarybase(std::make_shared<zv_vorlexresults_dat>(resfile, params), results),
      file_(resfile), textAccess_(static_cast<zv_vorlexresults_dat&>(formatAccess())),
      noMatch_(std::make_shared<zv_peptide>(zv_peptide_implbase::nil())) {}

zv_proteinsummary_dat::~zv_proteinsummary_dat() {
    // A copy of a match may be read on another thread: it finds this engine whole or not at all.
    closeToMatchCopies();
}

void zv_proteinsummary_dat::initialise() {
    textAccess_.initialise();
    loadSummary();
}

std::string zv_proteinsummary_dat::hitValue(int hit, std::string_view suffix) const {
    const std::string key = concat('h', std::to_string(hit), suffix);
    return file_.getSectionValueStr(textAccess_.summarySection(), key.c_str());
}

std::string zv_proteinsummary_dat::matchValue(int query, int hit, std::string_view suffix) const {
    return hitValue(hit, concat("_q", std::to_string(query), suffix));
}

std::string zv_proteinsummary_dat::mixtureValue(int number, std::string_view suffix) const {
    const std::string key = concat('h', std::to_string(number), suffix);
    return file_.getSectionValueStr(textAccess_.mixtureSection(), key.c_str());
}

int zv_proteinsummary_dat::countHitsInFile() const {
    const int announced = zv_proteinsummarybase::countHitsInFile();
    return announced > 0 ? std::min(announced, mostHitsIn(file_, textAccess_.summarySection())) : 0;
}

int zv_proteinsummary_dat::readDatabase(int hit) const {
    const std::string value = hitValue(hit, "_db");
    const auto number = readInteger(value);
    if (!number && !value.empty())
        setResfileError(zv_errs::ERR_INVALID_PROTDB, hit);
    return number ? number.value : 1;
}

std::optional<int> zv_proteinsummary_dat::readFrame(int hit) const {
    const int frame = strToInt(hitValue(hit, "_frame"));
    return frame == -1 ? std::nullopt : std::optional(frame);
}

bool zv_proteinsummary_dat::loadProteinHit(int hit) {
    const int database = readDatabase(hit);
    const std::string value = hitValue(hit);
    if (value.empty()) {
        setResfileError(zv_errs::ERR_MISSINGHIT, hit);
        return false;
    }
    FieldReader fields(value);
    const std::string_view accession = fields.text("accession");
    if (accession.empty())
        setResfileError(zv_errs::ERR_NULL_ACC_PROT_SUM, hit);
    const double score = fields.real("score");
    if (fields.missing()) {
        setResfileError(zv_errs::ERR_PROTSUMM, fields.missing(), hit);
        return true;
    }

    zv_protein protein(score, std::string(accession), /*updateScoreFromPepScores=*/false, hit);
    protein.setDB(database);
    const std::optional<int> frame = readFrame(hit);
    if (frame)
        setNucleicAcid(true);
    loadHitPeptides(hit, includesHit(hit) ? proteins().insert(std::move(protein)) : nullptr,
                    frame.value_or(0),
                    [&](int query, Place& place) { return loadHitPeptide(query, hit, place); });
    return true;
}

MatchSlot zv_proteinsummary_dat::loadHitPeptide(int query, int hit, Place& place) const {
    peptide_impl_args match{.query = query, .rank = hit};
    const std::string value = matchValue(query, hit);
    if (!isAbsent(value)) {
        FieldReader fields(value);
        readMatch(fields, match, place);
        if (fields.missing())
            setResfileError(zv_errs::ERR_PROTSUMMPEP, fields.missing(), hit, query);
    }
    // The first hit keeps a record of every query, for the sake of its observed mass.
    if (match.missedCleavages == kNoMatch && hit != 1)
        return MatchSlot::sharing(*noMatch_);

    const bool decoy = textAccess_.summarySection() == zv_vorlexresfile_dat::SEC_DECOYSUMMARY;
    match.reloadableData.observed = file_.getObservedMass(query);
    match.reloadableData.charge = file_.getObservedCharge(query, decoy);

    const auto satellite = [&](const char* suffix, bool wanted = true) {
        return wanted ? matchValue(query, hit, suffix) : std::string();
    };
    const std::string primaryNl = satellite("_primary_nl");
    const std::string substitutions = satellite("_subst");
    const std::string summedMods = satellite("_summed_mods");
    const std::string summedModsNl = satellite("_summed_primary_nl", !summedMods.empty());
    const std::string localMods = satellite("_local_mods");
    const std::string localModsNl = satellite("_local_primary_nl", !localMods.empty());
    const std::string monoLink = satellite("_monolink");
    match.primaryNl = primaryNl;
    match.ambiguity = substitutions;
    match.summedMods = summedMods;
    match.summedModsNl = summedModsNl;
    match.localMods = localMods;
    match.localModsNl = localModsNl;
    match.monoLink = monoLink;
    readFlanks(satellite("_terms"), '?', place);
    return MatchSlot(zv_peptide_implbase::reloading(match, zentavo::zv_linker_site_vector(), this,
                                                    /*keep=*/true));
}

void zv_proteinsummary_dat::loadMixtureHits() {
    const int limit = mostHitsIn(file_, textAccess_.mixtureSection());
    const int count =
        std::min(file_.getSectionValueInt(textAccess_.mixtureSection(), "num_hits"), limit);
    for (int number = 1; number <= count; ++number)
        loadMixture(number, limit);
}

void zv_proteinsummary_dat::loadMixture(int number, int maxComponents) {
    const double score = toDouble(mixtureValue(number, "_score"));
    const int numComponents = std::min(toInt(mixtureValue(number, "_numprot")), maxComponents);
    if (!(score > 0) || numComponents <= 0)
        return;
    const std::string accession = "Mixture " + std::to_string(number);
    zv_protein fresh(score, accession, /*updateScoreFromPepScores=*/false, number);
    fresh.setDB(1);
    zv_protein* const mixture = proteins().insert(std::move(fresh));

    for (int n = 1; n <= numComponents; ++n) {
        const std::string key = "_m" + std::to_string(n);
        const std::string database = mixtureValue(number, key + "_db");
        const zv_protein* component =
            proteins().find(database.empty() ? 1 : toInt(database), mixtureValue(number, key));
        if (component && component != mixture && !component->isPMFMixture())
            addComponentToMixture(accession, *component);
    }
    mixture->setIsPMFMixture();
}

std::vector<std::string> zv_proteinsummary_dat::getAllProteinsWithThisPepMatch(
    int query, int hit, std::vector<int>& start, std::vector<int>& end,
    std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
    std::vector<int>& multiplicity, std::vector<int>& db,
    std::vector<std::int64_t>& proteinIds) const {
    std::vector<std::string> accessions;
    const zv_peptide reference = getPeptide(query, hit);
    for (int other = 1; reference.getAnyMatch() && other <= getMaxRankValue(); ++other) {
        const zv_peptide* match = matches_.find(query, other);
        if (!reference.isSamePeptideStr(match) || !reference.isSameVarModsStr(match))
            continue;
        const std::string value = matchValue(query, other);
        if (isAbsent(value))
            continue;
        FieldReader fields(value);
        peptide_impl_args unused;
        Place place;
        fields.text("missed cle");
        readPlacedMatch(fields, unused, place);
        if (fields.missing()) {
            setResfileError(zv_errs::ERR_PROTSUMMPEP, "delta", other, query);
            continue;
        }
        readFlanks(matchValue(query, other, "_terms"), '@', place);
        const int database = strToInt(hitValue(other, "_db"));

        accessions.push_back(fieldOf(hitValue(other), 0));
        start.push_back(place.start);
        end.push_back(place.end);
        multiplicity.push_back(place.multiplicity);
        pre.emplace_back(1, place.residueBefore);
        post.emplace_back(1, place.residueAfter);
        frame.push_back(readFrame(other).value_or(0));
        db.push_back(database == -1 ? 1 : database);
    }
    proteinIds.assign(accessions.size(), kNoProteinId);
    return accessions;
}

std::string zv_proteinsummary_dat::getErrTolModString(int query, int hit) const {
    return matchValue(query, hit, "_et_mods");
}

std::string zv_proteinsummary_dat::getErrTolModMasterString(int query, int hit) const {
    return matchValue(query, hit, "_et_mods_master");
}

std::string zv_proteinsummary_dat::getErrTolModSlaveString(int query, int hit) const {
    return matchValue(query, hit, "_et_mods_slave");
}

std::string zv_proteinsummary_dat::getErrTolModPepString(int query, int hit) const {
    return matchValue(query, hit, "_et_mods_pep");
}

std::string zv_proteinsummary_dat::getErrTolModReqPepString(int query, int hit) const {
    return matchValue(query, hit, "_et_mods_reqpep");
}

std::string zv_proteinsummary_dat::getErrTolOriginalNaSeq(int query, int hit) const {
    return fieldOf(matchValue(query, hit, "_na_diff"), 0);
}

std::string zv_proteinsummary_dat::getErrTolModifiedNaSeq(int query, int hit) const {
    return fieldOf(matchValue(query, hit, "_na_diff"), 1);
}

std::string zv_proteinsummary_dat::getTagString(int query, int hit) const {
    return matchValue(query, hit, "_tag");
}

int zv_proteinsummary_dat::getTagDeltaRangeStart(int query, int hit) const {
    return tagDeltaRange(file_, matchValue(query, hit, "_drange"), RangeEnd::Start);
}

int zv_proteinsummary_dat::getTagDeltaRangeEnd(int query, int hit) const {
    return tagDeltaRange(file_, matchValue(query, hit, "_drange"), RangeEnd::End);
}

std::string zv_proteinsummary_dat::getTerminalResiduesString(int query, int hit,
                                                             zv_peptide::PSM /*part*/) const {
    return matchValue(query, hit, "_terms");
}

} // namespace kestrix_internal
