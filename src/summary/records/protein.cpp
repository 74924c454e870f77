#include "kestrix/summary/protein.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "kestrix/summary/vorlex_results.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "summary/records/protein_state.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

template <class T>
T placeValue(ProteinState& state, int n, zv_peptide::PSM part, T PEPPOS::*member, T fallback) {
    const PEPINFO* entry = state.displayed(n);
    const std::optional<PEPPOS> place = entry ? state.placeOf(*entry, part) : std::nullopt;
    return place ? *place.*member : fallback;
}

/// The number (from 1) of the component, which is added if it is new.
int componentNumber(ProteinReferences& components, const zv_protein& component) {
    const auto found = std::ranges::find_if(components.keys, [&](const auto& key) {
        return key.first == component.getDB() && key.second == component.getAccession();
    });
    const int number = static_cast<int>(found - components.keys.begin()) + 1;
    if (found == components.keys.end())
        components.add(component);
    return number;
}

} // namespace

zv_protein::zv_protein(double score, std::string accession, bool updateScoreFromPepScores,
                       int proteinSummaryHit)
    : state_(std::make_unique<ProteinState>()) {
    state_->accession = std::move(accession);
    state_->score = state_->nonMudpitScore = state_->scoreWithET = score;
    state_->scoreFromPeptides = updateScoreFromPepScores;
    state_->proteinSummaryHit = proteinSummaryHit;
}

zv_protein::zv_protein(const zv_protein& other) : state_(std::make_unique<ProteinState>()) {
    copyFrom(&other);
}

zv_protein::zv_protein(zv_protein&& other) : state_(std::make_unique<ProteinState>()) {
    swap(other);
}

zv_protein& zv_protein::operator=(const zv_protein& other) {
    copyFrom(&other);
    return *this;
}

zv_protein& zv_protein::operator=(zv_protein&& other) noexcept {
    swap(other);
    return *this;
}

zv_protein::~zv_protein() = default;

void zv_protein::copyFrom(const zv_protein* other) {
    if (!other || other == this)
        return;
    // The engine loads matches only into its own proteins, so a copy could not get them later.
    other->checkFromCache("copyFrom");
    *state_ = *other->state_;
}

void zv_protein::swap(zv_protein& other) noexcept {
    state_.swap(other.state_);
}

bool zv_protein::operator<(const zv_protein& other) const {
    if (getDB() != other.getDB())
        return getDB() < other.getDB();
    if (getProteinSummaryHit() != 0 && getAccession() == other.getAccession())
        return getFrame() < other.getFrame();
    return getAccession() < other.getAccession();
}

std::string zv_protein::stringify() const {
    using std::to_string;
    std::string text =
        concat("zv_protein:{ acc:", getAccession(), ", dbIdx: ", to_string(getDB()),
               ", protId:", to_string(getProteinId()), ", frame: ", to_string(state_->frame),
               ", nPeps:", to_string(state_->numPepsFromCache),
               ", score:", formatGeneral(getScore()), ", peps: [");
    state_->forEachDisplayed([&](const PEPINFO& entry) {
        text += "PEPINFO: {seqs:[";
        for (std::size_t place = 0; place < state_->placesOf(entry).size(); ++place)
            text += ", ";
        text += concat("] PSM:[q:", to_string(entry.query), ",p:", to_string(entry.rank), "]}, ");
    });
    return text + "]}";
}

const std::string& zv_protein::getAccession() const {
    return state_->accession;
}

const char* zv_protein::getAccessionStr() const {
    return state_->accession.c_str();
}

int zv_protein::getDB() const {
    return state_->database;
}

void zv_protein::setDB(int database) {
    state_->database = database;
}

std::int64_t zv_protein::getProteinId() const {
    return state_->proteinId;
}

void zv_protein::setProteinId(std::int64_t id) {
    state_->proteinId = id;
}

bool zv_protein::isPMFMixture() const {
    return state_->isPmfMixture;
}

void zv_protein::setIsPMFMixture() {
    state_->isPmfMixture = true;
}

bool zv_protein::isUnigene() const {
    return state_->isUnigene;
}

void zv_protein::setIsUnigeneEntry() {
    state_->isUnigene = true;
}

double zv_protein::getScore() const {
    return state_->score;
}

double zv_protein::getNonMudpitScore() const {
    return state_->nonMudpitScore;
}

double zv_protein::getScoreWithET() const {
    return state_->scoreWithET;
}

bool zv_protein::isUpdateScoreFromPepScores() const {
    return state_->scoreFromPeptides;
}

int zv_protein::getHitNumber() const {
    return state_->hitNumber;
}

void zv_protein::setHitNumber(int hit) {
    state_->hitNumber = hit;
}

int zv_protein::getProteinSummaryHit() const {
    return state_->proteinSummaryHit;
}

zv_protein::GROUP zv_protein::getGrouping() const {
    return state_->grouping;
}

void zv_protein::setGrouping(GROUP grouping) {
    state_->grouping = grouping;
}

void zv_protein::addOnePeptide(zv_vorlexresults& results, int query, int rank,
                               const zv_protein_match_data& places, double ionsScore,
                               double rawIonsScore, const zv_protein* component,
                               zv_peptide::SEARCH_PHASE phase, bool ignored) {
    addMatchToProtein(*this, results.getEngine(), query, rank, places, ionsScore, rawIonsScore,
                      component, phase, ignored);
}

} // namespace zentavo

namespace kestrix_internal {

void addMatchToProtein(zentavo::zv_protein& protein, zv_vorlexresultsbase* engine, int query,
                       int rank, const zentavo::zv_protein_match_data& places, double ionsScore,
                       double rawIonsScore, const zentavo::zv_protein* component,
                       zentavo::zv_peptide::SEARCH_PHASE phase, bool ignored) {
    using zentavo::zv_protein;
    ProteinState& state = ProteinState::of(protein);
    if (std::exchange(state.queriesFromCache, false))
        state.clearEntries();
    state.engine = engine;
    state.sorted = false;

    state.addEntry(
        {
            .query = query,
            .rank = static_cast<std::uint8_t>(rank),
            .duplicate = {static_cast<std::uint8_t>(ignored ? zv_protein::DUPE_Ignored
                                                            : zv_protein::DUPE_NotDuplicate)},
            .searchPhase = static_cast<std::uint8_t>(phase),
            .ignored = ignored,
        },
        places.places, rawIonsScore, ionsScore,
        component ? zentavo::componentNumber(state.makeRelatives().components, *component) : 0);
    // As the entry keeps them, the places give their numbers back unchanged.
    for (const PEPPOS& place : places.places)
        state.longestPeptideLen =
            std::max(state.longestPeptideLen, placeLength(place.start, place.end));
}

} // namespace kestrix_internal

namespace zentavo {

int zv_protein::getNumPeptides() const {
    // A damaged cache record's count is forgotten, and the matches are counted instead.
    if (state_->fromCache && state_->numPepsFromCache == ProteinState::kNotComputed)
        checkFromCache("getNumPeptides");
    return state_->fromCache && state_->numPepsFromCache != ProteinState::kNotComputed
               ? state_->numPepsFromCache
               : state_->display.size();
}

int zv_protein::getPeptideQuery(int n) const {
    checkQPFromCache("getPeptideQuery");
    state_->readAheadFrom(n);
    const PEPINFO* entry = state_->displayed(n);
    return entry ? entry->query : -1;
}

int zv_protein::getPeptideP(int n) const {
    checkQPFromCache("getPeptideP");
    const PEPINFO* entry = state_->displayed(n);
    return entry ? entry->rank : -1;
}

double zv_protein::getPeptideIonsScore(int n) const {
    checkFromCache("getPeptideIonsScore");
    const PEPINFO* entry = state_->displayed(n);
    return entry ? state_->ionsScoreOf(*entry) : 0;
}

int zv_protein::getPeptideComponentID(int n) const {
    checkFromCache("getPeptideComponentID");
    const PEPINFO* entry = state_->displayed(n);
    return entry ? state_->componentIdOf(*entry) : 0;
}

bool zv_protein::getPeptideIsBold(int n) const {
    checkFromCache("getPeptideIsBold");
    const PEPINFO* entry = state_->displayed(n);
    return entry && entry->isBold;
}

void zv_protein::setPeptideIsBold(int n) {
    if (PEPINFO* entry = state_->displayed(n))
        entry->isBold = true;
}

bool zv_protein::getPeptideShowCheckbox(int n) const {
    checkFromCache("getPeptideShowCheckbox");
    const PEPINFO* entry = state_->displayed(n);
    return entry && entry->showCheckbox;
}

void zv_protein::setPeptideShowCheckbox(int n) {
    if (PEPINFO* entry = state_->displayed(n))
        entry->showCheckbox = true;
}

long zv_protein::getPeptideStart(int n, zv_peptide::PSM part) const {
    checkFromCache("getPeptideStart");
    return placeValue(*state_, n, part, &PEPPOS::start, -1);
}

long zv_protein::getPeptideEnd(int n, zv_peptide::PSM part) const {
    checkFromCache("getPeptideEnd");
    return placeValue(*state_, n, part, &PEPPOS::end, -1);
}

long zv_protein::getPeptideMultiplicity(int n, zv_peptide::PSM part) const {
    checkFromCache("getPeptideMultiplicity");
    return placeValue(*state_, n, part, &PEPPOS::multiplicity, -1);
}

int zv_protein::getPeptideFrame(int n, zv_peptide::PSM part) const {
    checkFromCache("getPeptideFrame");
    return placeValue(*state_, n, part, &PEPPOS::frame, -1);
}

char zv_protein::getPeptideResidueBefore(int n, zv_peptide::PSM part) const {
    checkFromCache("getPeptideResidueBefore");
    return placeValue(*state_, n, part, &PEPPOS::residueBefore, '?');
}

char zv_protein::getPeptideResidueAfter(int n, zv_peptide::PSM part) const {
    checkFromCache("getPeptideResidueAfter");
    return placeValue(*state_, n, part, &PEPPOS::residueAfter, '?');
}

zv_protein::DUPLICATE zv_protein::getPeptideDuplicate(int n, bool withErrTol) const {
    checkFromCache("getPeptideDuplicate");
    const PEPINFO* entry = state_->displayed(n);
    if (!entry)
        return DUPE_NotDuplicate;
    return static_cast<DUPLICATE>((withErrTol ? entry->duplicate : entry->duplicateNoErrTol).kind);
}

int zv_protein::getPepNumber(int query, int rank) const {
    checkFromCache("getPepNumber");
    const int position = state_->display.find(state_->entries, query, rank);
    return position < 0 ? -1 : position + 1;
}

bool zv_protein::anyMatchToQuery(int query) const {
    checkFromCache("anyMatchToQuery");
    return state_->display.hasQuery(state_->entries, query);
}

bool zv_protein::anyMatchToQueryAndP(int query, int rank) const {
    checkFromCache("anyMatchToQueryAndP");
    return state_->display.find(state_->entries, query, rank) >= 0;
}

bool zv_protein::isIgnoredQP(int query, int rank) const {
    checkFromCache("isIgnoredQP");
    return state_->ignored().find(state_->entries, query, rank) >= 0;
}

std::vector<std::pair<int, int>> zv_protein::getIgnoredQPs() const {
    checkFromCache("getIgnoredQPs");
    std::vector<std::pair<int, int>> pairs;
    for (const EntryList::Item item : state_->itemsOf(state_->ignored()))
        pairs.emplace_back(item.query, item.rank);
    return pairs;
}

void zv_protein::getIgnoredQPs(std::vector<int>& queries, std::vector<int>& ranks) const {
    queries.clear();
    ranks.clear();
    for (const auto& [query, rank] : getIgnoredQPs()) {
        queries.push_back(query);
        ranks.push_back(rank);
    }
}

bool zv_protein::anyBoldRedPeptides(const zv_vorlexresults& results) const {
    checkFromCache("anyBoldRedPeptides");
    return std::ranges::any_of(state_->displayItems(), [&](const EntryList::Item& item) {
        if (item.query == -1 || !state_->entries[item.entry].isBold)
            return false;
        const zv_peptide* match = findMatch(results, item.query, item.rank);
        return match && match->getPrettyRank() == 1;
    });
}

} // namespace zentavo
