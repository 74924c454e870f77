#include "summary/records/peptide_impl.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "summary/cache/summary_cache.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/match_pool.hpp"

namespace kestrix_internal {

using zentavo::zv_linker_site;
using zentavo::zv_linker_site_vector;
using zentavo::zv_peptide;

std::span<const int> zv_peptide_implbase::hits() const {
    settleStoredInfo();
    if (const Extras* held = parts_.extras(); held && !held->hits.empty())
        return held->hits;
    return firstHit_ != 0 ? std::span<const int>(&firstHit_, 1) : std::span<const int>();
}

void zv_peptide_implbase::addHit(int hit) {
    settleStoredInfo();
    Extras* held = parts_.extras();
    if (!held || held->hits.empty()) {
        if (hit == firstHit_)
            return;
        if (firstHit_ == 0) {
            firstHit_ = hit;
        } else if (hit != 0) {
            // The second hit joins the first unsorted; only a third and later ones sort the list.
            parts_.extrasToChange().hits = {firstHit_, hit};
        }
        return;
    }
    std::vector<int>& many = held->hits;
    if (hit == many.front())
        return;
    const bool outOfOrder = many.back() > hit;
    many.push_back(hit);
    if (outOfOrder)
        std::ranges::sort(many);
}

void zv_peptide_implbase::setEngine(const zv_vorlexresultsbase* engine) {
    engineNumber_ = engine ? engine->matchNumber() : EngineNumber::kNone;
    if (engine && engineNumber_ == EngineNumber::kNone) {
        rareFieldsToChange().engineSerial = engine->matchSerial();
        setFlag(kRareEngine, true);
    }
}

void zv_peptide_implbase::setRareAmbiguityGroupId(int id) {
    const bool fits = fitsInMatch(id);
    ambiguityGroupId_ = fits ? static_cast<std::int8_t>(id) : std::int8_t{0};
    if (!fits) {
        rareFieldsToChange().ambiguityGroupId = id;
        setFlag(kRareAmbiguity, true);
    } else if (testFlag(kRareAmbiguity)) {
        clearRareFlag(kRareAmbiguity);
    }
}

void zv_peptide_implbase::setQuery(int query) {
    const bool fits = query >= 0 && std::cmp_less_equal(query, kQueryMask);
    queryAndRank_ = (queryAndRank_ & ~kQueryMask) | (fits ? static_cast<std::uint32_t>(query) : 0);
    if (!fits) {
        rareFieldsToChange().query = query;
        setFlag(kRareQuery, true);
    } else if (testFlag(kRareQuery)) {
        clearRareFlag(kRareQuery);
    }
}

void zv_peptide_implbase::clearRareFlag(Flag flag) noexcept {
    setFlag(flag, false);
    if (!testFlag(kRareFlags))
        forgetRareFields();
}

void zv_peptide_implbase::setIonsScore(double score) {
    // Negative zero would come back positive.
    const bool fits = !std::signbit(score) && score * kHundredths < kMaxHundredths;
    const auto units = fits ? static_cast<std::uint16_t>(score * kHundredths + 0.5) : 0;
    if (fits && units < kMaxHundredths && units / kHundredths == score) {
        ionsScore_ = units;
        setFlag(kWideIonsScore, false);
        return;
    }
    ionsScore_ = 0;
    otherScoresToChange().ionsScore = score;
    setFlag(kWideIonsScore, true);
}

void zv_peptide_implbase::clearHits() {
    // The pretty rank and the ambiguity group stay as stored.
    settleStoredInfo();
    firstHit_ = 0;
    if (Extras* held = parts_.extras())
        held->hits = {};
}

zv_peptide_implbase::zv_peptide_implbase(const peptide_impl_args& args,
                                         const zv_vorlexresultsbase* engine, bool keep)
    : sortingScore_(storableSortingScore(-args.ionsScore)),
      prettyRank_(static_cast<std::int8_t>(args.rank)) {
    setIonsScore(args.ionsScore);
    setQuery(args.query);
    setRank(args.rank);
    setEngine(engine);
    setAmbiguityGroupId(args.rank);
    setFlag(kKeepReloadable, keep);
    setFlag(kErrorTolerant, args.searchPhase == zv_peptide::SEARCH_PHASE_ERRTOL);
    setFlag(kLibrary, args.searchPhase == zv_peptide::SEARCH_PHASE_LIBRARY);
}

zv_peptide_implbase::zv_peptide_implbase(const peptide_impl_args& args,
                                         const zv_linker_site_vector& loopLinks,
                                         const zv_vorlexresultsbase* engine, bool keep)
    : zv_peptide_implbase(args, engine, keep) {
    setFlag(kAnyMatch, args.missedCleavages != kNoMatch);
    setFlag(kLessThanMinPepLen,
            engine && std::cmp_less(args.peptide.size(), engine->getMinPepLenInPepSummary()));
    if (engine) {
        sequence_ = args.ambiguity.empty()
                        ? engine->internSequence(args.peptide)
                        : engine->internSequence(linearPeptideData_t::substitutedPeptide(
                              args.peptide, args.ambiguity));
        // The two peptides that a crosslinked match also has are left empty.
        const bool noSummed = isVarModStrEmpty(args.summedMods);
        setFlag(kZeroSummedMods, noSummed && !args.summedMods.empty());
        const std::array<PeptideMods, 3> mods = {
            PeptideMods{args.varMods, noSummed ? "" : args.summedMods}};
        const bool anyLocal = !isVarModStrEmpty(args.localMods);
        const std::string parsedLocal = anyLocal ? parseLocalMods(args.localMods) : std::string();
        modifications_ = engine->internModifications(
            mods, anyLocal ? std::optional<std::string_view>(parsedLocal) : std::nullopt);
    }
    if (keep) {
        parts_.setReloadable(std::make_unique<zv_peptide_impl_reloadable_linear>(
            args.reloadableData,
            linearPeptideData_t(args, parseLocalMods(args.localMods), loopLinks)));
    }
}

zv_peptide_implbase::zv_peptide_implbase(const peptide_impl_args& args,
                                         const linearPeptideData_t& complete,
                                         const linearPeptideData_t& alpha,
                                         const linearPeptideData_t& beta,
                                         const zv_linker_site& link,
                                         const zv_vorlexresultsbase* engine, bool keep)
    : zv_peptide_implbase(args, engine, keep) {
    setFlag(kAnyMatch, complete.missedCleavages != kNoMatch);
    // One long peptide is enough.
    const std::size_t alphaLength = alpha.peptide().size();
    const std::size_t length = alphaLength == 0 ? 0 : std::max(alphaLength, beta.peptide().size());
    setFlag(kLessThanMinPepLen,
            engine && std::cmp_less(length, engine->getMinPepLenInPepSummary()));
    if (engine)
        numberParts(std::array{&complete, &alpha, &beta});
    if (keep) {
        parts_.setReloadable(std::make_unique<zv_peptide_impl_reloadable_crosslinked>(
            args.reloadableData, complete, alpha, beta, link));
    }
}

zv_peptide_implbase::zv_peptide_implbase(const zv_peptide_implbase& other)
    // A copy takes what the cache stores of the match as it is made.
    : sortingScore_((other.settleStoredInfo(), other.sortingScore())), sequence_(other.sequence_),
      modifications_(other.modifications_), firstHit_(other.firstHit_),
      queryAndRank_(other.queryAndRank_), engineNumber_(other.engineNumber_), flags_(other.flags_),
      ionsScore_(other.ionsScore_), ambiguityGroupId_(other.ambiguityGroupId_),
      prettyRank_(other.prettyRank_) {
    if (testFlag(kRareFlags))
        rareFieldsToChange() = other.rareFields();
    // The caller may keep the copy longer than its engine: another engine must not take the
    // number meanwhile and answer for it.
    setFlag(kCopy, engineNumber_ != EngineNumber::kNone || testFlag(kRareEngine));
    if (engineNumber_ != EngineNumber::kNone)
        EngineNumber::hold(engineNumber_);
    if (const Extras* held = other.parts_.extras()) {
        Extras& copy = parts_.extrasToChange();
        copy.hits = held->hits;
        copy.scores = held->scores;
    }
    // The copy is the caller's, who may keep it longer than the summary that could reload it,
    // and than the results file that its part may leave the query's mass over charge to, and
    // may read it in another thread while this one goes on with the summary: so it reads its
    // part here, in the thread that may use the summary, and keeps it for good. It shares that
    // part with the match it is taken of: neither changes a part that the other holds too.
    setFlag(kReloadsUnchanged, false);
    parts_.setReloadable(other.testFlag(kCopy) ? other.parts_.shareReloadable()
                                               : other.partForCopy());
    if (!parts_.reloadable() && testFlag(kReloadsThroughEngine))
        readCopysPart(other.testFlag(kCopy));
}

SharedReloadable zv_peptide_implbase::readPartForCopy() const {
    const EngineUse owner = engine();
    // A match that no summary or results file reads for, such as one that a caller built, is a
    // const object that other threads may copy and read at the same time: it is shared only when
    // it already holds its part ready to share, which takes no more than its atomic count, and
    // otherwise the copy gets a part of its own.
    if (!owner || !testFlag(kReloadsThroughEngine)) {
        if (parts_.holdsShareableReloadable())
            return parts_.shareReloadable();
        const zv_peptide_impl_reloadable* held = parts_.reloadable();
        if (!held)
            return {};
        std::unique_ptr<zv_peptide_impl_reloadable> own = held->clone();
        if (std::isnan(own->spectrum.observed))
            own->spectrum.observed = observedFrom(owner);
        return SharedReloadable(std::move(own));
    }
    // The copy gets what this match's getters give: what it holds, as long as it holds it.
    zv_peptide_impl_reloadable* part = parts_.reloadable();
    if (!part) {
        if (!testFlag(kReloadsThroughEngine) || !owner ||
            (testFlag(kKeepReloadable) && !testFlag(kReloadsUnchanged)))
            return {};
        zv_peptide::PSM_TYPE type = zv_peptide::N_PSM_TYPES;
        bool dropped = false;
        const int sourceRank = owner->getSrcRankProtected(query(), rank(), &type, &dropped);
        if (dropped)
            return {};
        parts_.setReloadable(owner->loadCopysPart(type, query(), sourceRank, rank()));
        part = parts_.reloadable();
        if (!part)
            return {};
        // Kept for the copies that follow, or let go as a getter's read is.
        if (owner->keepsPartsReadForCopies())
            owner->noteKeptForCopies(query(), rank());
        else
            owner->noteReloaded(query(), rank());
    }
    // Only a part that this match alone holds may still leave the mass to the file: the mass
    // goes in before the part is shared, and it is what this match would look up.
    if (std::isnan(part->spectrum.observed))
        part->spectrum.observed = observedFrom(owner);
    return parts_.shareReloadable();
}

void zv_peptide_implbase::readCopysPart(bool ofCopy) {
    const EngineUse owner = engine();
    if (!owner || parts_.reloadable())
        return;
    zv_peptide::PSM_TYPE type = zv_peptide::N_PSM_TYPES;
    bool dropped = false;
    const int sourceRank = owner->getSrcRankProtected(query(), rank(), &type, &dropped);
    if (dropped)
        return;
    holdReloadable(ofCopy ? owner->reloadCopysPart(type, query(), sourceRank, rank())
                          : owner->loadCopysPart(type, query(), sourceRank, rank()));
    if (zv_peptide_impl_reloadable* part = parts_.reloadable();
        part && std::isnan(part->spectrum.observed))
        part->spectrum.observed = observedFrom(owner);
}

double zv_peptide_implbase::observedFrom(const EngineUse& owner) const {
    return owner && query() != 0 ? owner->getResfile().getObservedMass(query()) : 0;
}

namespace {

static_assert(alignof(zv_peptide_implbase) <= FixedSizePool::kAlignment);

/// The RareFields of the matches that have any.
template <typename Fields>
class RareFieldTable {
public:
    Fields& operator[](const void* match) {
        const std::lock_guard hold(lock_);
        return fields_[match];
    }
    void erase(const void* match) noexcept {
        const std::lock_guard hold(lock_);
        fields_.erase(match);
    }

private:
    std::mutex lock_;
    // Nodes do not move, so a reference to one stays valid while its match lives.
    std::unordered_map<const void*, Fields> fields_;
};

template <typename Fields>
RareFieldTable<Fields>& rareFieldTable() {
    // Never destroyed, like the pool.
    static auto* const table = new RareFieldTable<Fields>();
    return *table;
}

// Nothing to destroy, so a match in a static object of a caller's may outlive it; and made before
// any code runs, so that taking a match from it asks nothing of a guard.
static_assert(std::is_trivially_destructible_v<RecyclingPool>);

RecyclingPool& matchPool() {
    constinit static RecyclingPool pool(sizeof(zv_peptide_implbase));
    return pool;
}

} // namespace

const zv_peptide_implbase::RareFields& zv_peptide_implbase::rareFields() const {
    return rareFieldTable<RareFields>()[this];
}

zv_peptide_implbase::RareFields& zv_peptide_implbase::rareFieldsToChange() {
    return rareFieldTable<RareFields>()[this];
}

void zv_peptide_implbase::forgetRareFields() noexcept {
    rareFieldTable<RareFields>().erase(this);
}

void* zv_peptide_implbase::operator new(std::size_t size) {
    return kPoolsObjects && size == sizeof(zv_peptide_implbase) ? matchPool().allocate()
                                                                : ::operator new(size);
}

void zv_peptide_implbase::operator delete(void* memory, std::size_t size) noexcept {
    if (kPoolsObjects && size == sizeof(zv_peptide_implbase))
        matchPool().free(memory);
    else
        ::operator delete(memory);
}

void zv_peptide_implbase::settleSortingScore() const {
    const EngineUse owner = engine();
    const double score = owner ? owner->internalSortingScore({
                                     .query = query(),
                                     .rank = rank(),
                                     .ionsScore = ionsScore(),
                                     .anyMatch = testFlag(kAnyMatch),
                                     .fromLibrary = testFlag(kLibrary),
                                     .fromErrorTolerant = testFlag(kErrorTolerant),
                                 })
                               : kSortsLast;
    sortingScore_ = storableSortingScore(score);
}

void zv_peptide_implbase::readStoredInfo() const {
    // Only the engine's own matches are deferred, and a match is used by one thread at a time:
    // the match itself is not const, and no other thread reads it meanwhile.
    auto& self = const_cast<zv_peptide_implbase&>(*this);
    // As loading left it before the cache was asked; the setters below then find nothing deferred.
    self.ambiguityGroupId_ = 0;
    thread_local StoredMatchInfo stored;
    stored.resetForRank(rank());
    if (const EngineUse owner = engine())
        owner->readStoredMatchInfo(query(), rank(), stored);
    self.applyStoredInfo(stored);
}

void zv_peptide_implbase::applyStoredInfo(const StoredMatchInfo& stored) {
    if (isNullImplementation())
        return;
    setPrettyRank(stored.prettyRank);
    addHit(stored.firstProtAppearedIn);
    setAmbiguityGroupId(stored.ambiguityGroupId);
    for (const int hit : stored.hits)
        addHit(hit);
}

std::unique_ptr<zv_peptide_implbase> zv_peptide_implbase::clone() const {
    // The empty match copies as it was made, whatever has been done to it since.
    if (isNullImplementation())
        return nil();
    return std::make_unique<zv_peptide_implbase>(*this);
}

std::unique_ptr<zv_peptide_implbase>
zv_peptide_implbase::reloading(const peptide_impl_args& args,
                               const zv_linker_site_vector& loopLinks,
                               const zv_vorlexresultsbase* engine, bool keep) {
    auto match = std::make_unique<zv_peptide_implbase>(args, loopLinks, engine, keep);
    match->setFlag(kReloadsThroughEngine, true);
    return match;
}

std::unique_ptr<zv_peptide_implbase>
zv_peptide_implbase::reloading(const peptide_impl_args& args, const linearPeptideData_t& complete,
                               const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
                               const zv_linker_site& link, const zv_vorlexresultsbase* engine,
                               bool keep) {
    auto match =
        std::make_unique<zv_peptide_implbase>(args, complete, alpha, beta, link, engine, keep);
    match->setFlag(kReloadsThroughEngine, true);
    return match;
}

std::unique_ptr<zv_peptide_implbase> zv_peptide_implbase::reloadingNothing() {
    auto match = std::make_unique<zv_peptide_implbase>();
    match->setFlag(kReloadsThroughEngine, true);
    return match;
}

std::unique_ptr<zv_peptide_implbase> zv_peptide_implbase::nil() {
    auto match = std::make_unique<zv_peptide_implbase>();
    match->sortingScore_ = 0;
    match->setFlag(kNull, true);
    return match;
}

void zv_peptide_implbase::allowReloadingThroughEngine(bool keep) {
    if (!engine())
        return;
    setFlag(kReloadsUnchanged, true);
    if (keep)
        setFlag(kKeepReloadable, true);
}

bool zv_peptide_implbase::reloadThroughEngine() const {
    if (parts_.reloadable())
        return true;
    if (testFlag(kKeepReloadable) && !testFlag(kReloadsUnchanged))
        return false;
    const EngineUse owner = engine();
    if (!owner)
        return false;

    zv_peptide::PSM_TYPE type = zv_peptide::N_PSM_TYPES;
    bool dropped = false;
    const int sourceRank = owner->getSrcRankProtected(query(), rank(), &type, &dropped);
    if (dropped)
        return false;

    holdReloadable(testFlag(kCopy) ? owner->reloadCopysPart(type, query(), sourceRank, rank())
                                   : owner->loadReloadablePart(type, query(), sourceRank, rank()));
    zv_peptide_impl_reloadable* part = parts_.reloadable();
    if (!part)
        return false;
    // A copy's part is its own, and the summary's note of what it read again is of its own
    // matches, which its thread may be reading meanwhile. The copy takes the query's mass over
    // charge with it too, as it does when it is made, rather than look it up again later.
    if (testFlag(kCopy)) {
        if (std::isnan(part->spectrum.observed))
            part->spectrum.observed = observedFrom(owner);
        return true;
    }
    owner->noteReloaded(query(), rank());
    return true;
}

void zv_peptide_implbase::copyLinkerSitesForPsm(const zv_linker_site_vector& source,
                                                zv_peptide::PSM part,
                                                zv_linker_site_vector& target) {
    for (int i = 0, count = source.size(); i < count; ++i) {
        const zv_linker_site site = source.get(i);
        target.push({part, part, site.getSiteFrom(), site.getSiteTo(), site.getVarModIdxFrom(),
                     site.getVarModIdxTo(), site.getLinkerMass()});
    }
}

std::string_view zv_peptide_implbase::text(PeptideText which, zv_peptide::PSM part) const {
    const zv_peptide_impl_reloadable* loaded = reloadable();
    return loaded ? loaded->getData(part).text(which) : std::string_view();
}

std::string_view zv_peptide_implbase::peptide(bool substituted, zv_peptide::PSM part) const {
    const zv_peptide_impl_reloadable* loaded = reloadable();
    return loaded ? loaded->getData(part).peptide(substituted) : std::string_view();
}

namespace {

// What stands in a modificationsKey() after the variable and summed texts of each peptide.
constexpr char kLocalMark = 'L';
constexpr char kNoLocalMark = '-';
/// The whole match's, and its alpha and beta peptides', two texts each: every match is numbered
/// with all three.
constexpr int kKeyTextsBeforeLocal = 6;

} // namespace

void modificationsKey(std::span<const PeptideMods> peptides, std::optional<std::string_view> local,
                      std::string& key) {
    // Each text with its length before it, so that no text can pass for the end of another. Every
    // match built makes a key: it is sized once and written in place.
    constexpr std::size_t kLength = sizeof(std::uint32_t);
    std::size_t size = 1 + (local ? kLength + local->size() : 0);
    for (const PeptideMods& mods : peptides)
        size += 2 * kLength + mods.variable.size() + mods.summed.size();
    key.resize(size);
    char* at = key.data();
    const auto add = [&](std::string_view text) {
        const auto length = static_cast<std::uint32_t>(text.size());
        std::memcpy(at, &length, kLength);
        at += kLength;
        if (!text.empty())
            std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    for (const PeptideMods& mods : peptides) {
        add(mods.variable);
        add(mods.summed);
    }
    *at++ = local ? kLocalMark : kNoLocalMark;
    if (local)
        add(*local);
}

namespace {

/// Takes the first text of a modificationsKey() off the front of `key`.
bool takeKeyText(std::string_view& key, std::string_view& text) {
    std::uint32_t length = 0;
    if (key.size() < sizeof length)
        return false;
    std::memcpy(&length, key.data(), sizeof length);
    key.remove_prefix(sizeof length);
    if (key.size() < length)
        return false;
    text = key.substr(0, length);
    key.remove_prefix(length);
    return true;
}

} // namespace

bool zv_peptide_implbase::keptModifications(const zv_vorlexresultsbase& engine,
                                            PeptideMods& mods) const {
    if (this->engine().get() != &engine || modifications_ == 0 || testFlag(kZeroSummedMods))
        return false;
    // The whole match's texts come first in the key.
    std::string_view key = engine.modificationsText(modifications_);
    return takeKeyText(key, mods.variable) && takeKeyText(key, mods.summed);
}

std::uint32_t
zv_peptide_implbase::queryFreeModificationsId(const zv_vorlexresultsbase& engine) const {
    if (this->engine().get() != &engine || modifications_ == 0)
        return 0;
    // After the texts of the whole match and of its two peptides, the mark of local ones.
    std::string_view key = engine.modificationsText(modifications_);
    for (int text = 0; text < kKeyTextsBeforeLocal; ++text) {
        if (std::string_view skipped; !takeKeyText(key, skipped))
            return 0;
    }
    return key.size() == 1 && key.front() == kNoLocalMark ? modifications_ : 0;
}

void zv_peptide_implbase::numberParts(std::span<const linearPeptideData_t* const> parts) {
    const linearPeptideData_t& complete = *parts.front();
    sequence_ = engine()->internSequence(complete.peptide(/*substituted=*/true));
    std::array<PeptideMods, 3> mods;
    for (std::size_t part = 0; part < parts.size() && part < mods.size(); ++part) {
        const std::string_view summed = parts[part]->text(PeptideText::SummedMods);
        mods[part] = {parts[part]->text(PeptideText::VarMods),
                      isVarModStrEmpty(summed) ? "" : summed};
    }
    const std::string_view wholeSummed = complete.text(PeptideText::SummedMods);
    setFlag(kZeroSummedMods, !wholeSummed.empty() && isVarModStrEmpty(wholeSummed));
    const bool anyLocal = !isVarModStrEmpty(complete.text(PeptideText::LocalMods));
    modifications_ = engine()->internModifications(
        mods, anyLocal ? std::optional(complete.text(PeptideText::ParsedLocalMods)) : std::nullopt);
}

std::string_view zv_peptide_implbase::sequence() const {
    // A copy may lack its part (it could not read it, or let it go) and outlive the engine whose
    // table the number is of.
    if (!parts_.reloadable() && sequence_ != 0) {
        if (const EngineUse owner = engine())
            return owner->sequenceText(sequence_);
    }
    return peptide();
}

std::string zv_peptide_implbase::sequenceText() const {
    // What a copy, which holds its part, answers, without asking the part a second time. A copy
    // that let its part go reads it again as its other getters do: it may be read on another
    // thread than the summary's, which adds to the engine's table meanwhile.
    if (const zv_peptide_impl_reloadable* part =
            testFlag(kCopy) ? reloadable() : parts_.reloadable())
        return std::string(part->getData(zv_peptide::PSM_COMPLETE).peptide(true));
    // The text lies in the engine's table: it is copied before the engine may go.
    if (sequence_ != 0) {
        if (const EngineUse owner = engine())
            return std::string(owner->sequenceText(sequence_));
    }
    return std::string(peptide());
}

std::string zv_peptide_implbase::parseLocalMods(std::string_view localMods) const {
    const EngineUse owner = engine();
    if (!owner || localMods.empty())
        return {};
    return owner->lookupParsedLocalModsStr(query(), localMods);
}

} // namespace kestrix_internal
