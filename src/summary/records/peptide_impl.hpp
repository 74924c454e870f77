#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/summary/peptide.hpp"
#include "platform/prefetch.hpp"
#include "summary/records/compact.hpp"
#include "summary/records/engine_numbers.hpp"
#include "summary/records/peptide_data.hpp"

namespace kestrix_internal {

class zv_vorlexresultsbase;
struct PeptideMods;
struct StoredMatchInfo;

/// What stands behind a `zv_peptide`: a small part that always stays in memory, and a reloadable
/// part that may be dropped.
///
/// A match of a results file or database has its engine read that part again when it is needed;
/// one that a caller builds without an engine cannot. That is a flag rather than a subclass: a
/// summary holds millions of matches, and a pointer to a table of virtual functions in each would
/// make every one of them a size class larger.
class zv_peptide_implbase final {
public:
    zv_peptide_implbase() = default;
    /// A linear match. `engine` may be null. Without `keep` no reloadable part is built.
    zv_peptide_implbase(const peptide_impl_args& args,
                        const zentavo::zv_linker_site_vector& loopLinks,
                        const zv_vorlexresultsbase* engine, bool keep);
    /// A crosslinked match.
    zv_peptide_implbase(const peptide_impl_args& args, const linearPeptideData_t& complete,
                        const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
                        const zentavo::zv_linker_site& link, const zv_vorlexresultsbase* engine,
                        bool keep);
    zv_peptide_implbase(const zv_peptide_implbase& other);
    zv_peptide_implbase& operator=(const zv_peptide_implbase&) = delete;
    ~zv_peptide_implbase() {
        if (testFlag(kRareFlags))
            forgetRareFields();
        if (testFlag(kCopy) && engineNumber_ != EngineNumber::kNone)
            EngineNumber::letGo(engineNumber_);
    }

    /// A match of a results file or database: one that does not keep its reloadable part, or
    /// keeps it but has been placed in a summary, has `engine` read it again whenever it is
    /// needed. `engine` may be null.
    static std::unique_ptr<zv_peptide_implbase>
    reloading(const peptide_impl_args& args, const zentavo::zv_linker_site_vector& loopLinks,
              const zv_vorlexresultsbase* engine, bool keep = true);
    static std::unique_ptr<zv_peptide_implbase>
    reloading(const peptide_impl_args& args, const linearPeptideData_t& complete,
              const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
              const zentavo::zv_linker_site& link, const zv_vorlexresultsbase* engine,
              bool keep = true);
    /// The same without anything to read, for a match made by a caller.
    static std::unique_ptr<zv_peptide_implbase> reloadingNothing();
    /// The empty match, which no setter changes.
    static std::unique_ptr<zv_peptide_implbase> nil();

    std::unique_ptr<zv_peptide_implbase> clone() const;

    // A summary holds millions: they come from a pool of their own, which spends no header on
    // each and does not round them up.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;

    static const zv_peptide_implbase& of(const zentavo::zv_peptide& match) { return *match.impl_; }
    static zv_peptide_implbase& of(zentavo::zv_peptide& match) { return *match.impl_; }
    /// Takes the implementation out of a match, which may then only be destroyed.
    static std::unique_ptr<zv_peptide_implbase> release(zentavo::zv_peptide& match) {
        return std::move(match.impl_);
    }

    /// Appends the sites of `source` to `target`, with both ends placed in `part`.
    static void copyLinkerSitesForPsm(const zentavo::zv_linker_site_vector& source,
                                      zentavo::zv_peptide::PSM part,
                                      zentavo::zv_linker_site_vector& target);

    /// The reloadable part, loaded if need be; null when that fails.
    zv_peptide_impl_reloadable* reloadable() const {
        return parts_.reloadable() || loadReloadableInfo() ? parts_.reloadable() : nullptr;
    }
    /// The same for a setter. A match that keeps its part keeps a changed one in memory from then
    /// on, since reading it again would undo the change.
    zv_peptide_impl_reloadable* reloadableToChange() {
        zv_peptide_impl_reloadable* loaded = reloadable();
        if (!loaded)
            return nullptr;
        // Copies that share the part may be reading it on other threads: the change goes to a
        // part of this match's own, held ready to share as the one it replaces was.
        if (parts_.sharesReloadable()) {
            parts_.setReloadable(SharedReloadable(loaded->clone()));
            loaded = parts_.reloadable();
        }
        setFlag(kChanged, true);
        return loaded;
    }
    /// Lets the reloadable part go where it can be read again: always for a match that does not
    /// keep it, and for one that does once a summary has placed it and unless it has been changed.
    /// Says whether there was a part to let go.
    bool dropReloadable() {
        if (!parts_.reloadable() ||
            (testFlag(kKeepReloadable) && (!testFlag(kReloadsUnchanged) || testFlag(kChanged))))
            return false;
        parts_.setReloadable(SharedReloadable());
        return true;
    }
    /// Called by a summary that has placed the match where it can find it again, so that a match
    /// that keeps its part need not hold it in memory: it reads it again unchanged when asked.
    /// With `keep` the match keeps its part from then on, if it did not already.
    void allowReloading(bool keep) {
        if (testFlag(kReloadsThroughEngine))
            allowReloadingThroughEngine(keep);
    }
    bool holdsReloadable() const { return parts_.reloadable() != nullptr; }
    /// Whether this match of a summary reads its reloadable part through its engine when the
    /// first copy is taken of it, as it holds none.
    bool readsPartForCopy() const {
        return !testFlag(kCopy) && testFlag(kReloadsThroughEngine) && !parts_.reloadable() &&
               !(testFlag(kKeepReloadable) && !testFlag(kReloadsUnchanged));
    }
    /// Holds `part`, which its engine read for the copies to come, as though the first of them
    /// had read it; nothing where readsPartForCopy() is false. A summary that keeps what it
    /// reads for copies reads the parts of a query's matches together.
    void keepPartForCopies(std::unique_ptr<zv_peptide_impl_reloadable> part) {
        if (part && readsPartForCopy())
            parts_.setReloadable(std::move(part));
    }

    // Texts without a copy, valid until the reloadable part is changed or dropped.
    std::string_view text(PeptideText which,
                          zentavo::zv_peptide::PSM part = zentavo::zv_peptide::PSM_COMPLETE) const;
    std::string_view
    peptide(bool substituted = true,
            zentavo::zv_peptide::PSM part = zentavo::zv_peptide::PSM_COMPLETE) const;
    /// peptide() of the whole match. For a match that does not keep its reloadable part it comes
    /// from the engine's sequence table rather than from loading that part again; without the
    /// part and the engine it is empty.
    std::string_view sequence() const;
    /// The same, copied while the engine is kept whole: what a copy of a match answers.
    std::string sequenceText() const;
    /// The number of that sequence in the engine's table; 0 for a match without an engine.
    std::uint32_t sequenceId() const { return sequence_; }
    /// Likewise for modificationsKey() of the match.
    std::uint32_t modificationsId() const { return modifications_; }
    /// The variable and summed modifications of the whole match as `engine` keeps them in that
    /// key, read without loading the reloadable part. False for a match of another engine or
    /// whose key was forgotten, and for one whose summed text is of zeros: the key keeps that as
    /// empty, and the text itself is not known without the part.
    bool keptModifications(const zv_vorlexresultsbase& engine, PeptideMods& mods) const;
    /// modificationsId() where `engine` numbered the match and the number stands for texts that
    /// name the same modifications in every query: the match has no local modifications, whose
    /// names each query gives anew. Otherwise 0.
    std::uint32_t queryFreeModificationsId(const zv_vorlexresultsbase& engine) const;
    /// For a setter that changes what the numbers stand for: the texts then come from the
    /// reloadable part again.
    void forgetSequence() { sequence_ = 0; }
    void forgetModifications() { modifications_ = 0; }

    /// See MatchTable::prefetch().
    void prefetchReloadable() const {
        if (const zv_peptide_impl_reloadable* part = parts_.reloadable())
            prefetchMemory(part, sizeof(zv_peptide_impl_reloadable_linear));
    }

    bool isNullImplementation() const { return testFlag(kNull); }
    /// The engine that reads the match's parts again and finds its hits; may be null. A copy,
    /// which may be read on another thread while the engine is destroyed, keeps it whole while
    /// the EngineUse lives, and finds none once its destruction has begun.
    EngineUse engine() const {
        if (testFlag(kCopy))
            return EngineNumber::use(engineNumber_,
                                     testFlag(kRareEngine) ? rareFields().engineSerial : 0);
        if (testFlag(kRareEngine))
            return EngineUse(EngineNumber::engineOfSerial(rareFields().engineSerial));
        return EngineUse(
            engineNumber_ != EngineNumber::kNone ? EngineNumber::engineOf(engineNumber_) : nullptr);
    }
    /// For an answer that reaches the engine more than once: a copy's then finds the same engine,
    /// or none, every time (see EngineHold). Holds nothing for a match that is not a copy.
    EngineHold holdEngine() const {
        if (!testFlag(kCopy))
            return {};
        return {engineNumber_, testFlag(kRareEngine) ? rareFields().engineSerial : 0};
    }
    /// getQuery() of the match, without a call into another file.
    int query() const {
        return testFlag(kRareQuery) ? rareFields().query
                                    : static_cast<int>(queryAndRank_ & kQueryMask);
    }
    /// The query's mass over charge as the engine's results file gives it, for a reloadable part
    /// that leaves it to the file (see lateObserved()); 0 without an engine.
    double lookedUpObserved() const { return observedFrom(engine()); }

    int ambiguityGroupId() const {
        settleStoredInfo();
        return testFlag(kRareAmbiguity) ? rareFields().ambiguityGroupId : ambiguityGroupId_;
    }
    void setAmbiguityGroupId(int id) {
        settleStoredInfo();
        if (fitsInMatch(id) && !testFlag(kRareAmbiguity))
            ambiguityGroupId_ = static_cast<std::int8_t>(id);
        else
            setRareAmbiguityGroupId(id);
    }
    int prettyRank() const {
        settleStoredInfo();
        return prettyRank_;
    }
    void setPrettyRank(int rank) {
        settleStoredInfo();
        prettyRank_ = static_cast<std::int8_t>(rank);
    }

    /// The numbers of the hits that contain the match, in the order they were added but for a
    /// repeat of the first one, which is skipped; from the third on, a number lower than the one
    /// before it sorts the list. 0 stands for none, and is not added as the first or second.
    /// Nearly all matches are in one hit, which the match holds itself; the extras hold more.
    std::span<const int> hits() const;
    void addHit(int hit);
    void clearHits();

    /// What the engine orders matches by (see zv_peptide::getInternalSortingScore()), worked out
    /// now if it was left to the first ask.
    double sortingScore() const {
        if (sortingScoreDeferred()) [[unlikely]]
            settleSortingScore();
        return sortingScore_;
    }
    void setSortingScore(double score) { sortingScore_ = storableSortingScore(score); }
    /// Leaves the sorting score to the engine, which works it out from the match as it then
    /// stands when the score is first asked for. The score weighs the match against its query's
    /// threshold, which takes the query's values, and most walks never ask. For a match of the
    /// engine's own, not a copy: a copy takes the score when it is made.
    void deferSortingScore() { sortingScore_ = std::bit_cast<double>(kDeferredSortingScore); }

    /// Gives the match what a summary cache stores of it, as a match loaded from the cache has.
    void applyStoredInfo(const StoredMatchInfo& stored);

    /// Leaves what the engine's summary cache stores of the match (its pretty rank, ambiguity
    /// group and hits) to be read when one of them is first asked for, or changed: a walk over
    /// the hits of a summary read back from its cache mostly asks for none. Until then the match
    /// holds the values it was made with. For a match of the engine's own, not a copy, as it was
    /// loaded: false, and nothing is left, where `query` and `rank` are not the match's.
    bool deferStoredInfo(int query, int rank) {
        if (query != this->query() || rank != this->rank() || testFlag(kRareAmbiguity))
            return false;
        ambiguityGroupId_ = kStoredInfoDeferred;
        return true;
    }
    /// Whether the stored values are still to be read.
    bool defersStoredInfo() const { return ambiguityGroupId_ == kStoredInfoDeferred; }

private:
    enum Flag : std::uint16_t {
        kErrorTolerant = 0x01,
        kLessThanMinPepLen = 0x02,
        kKeepReloadable = 0x04,
        /// Kept, but read again when asked: see allowReloading().
        kReloadsUnchanged = 0x08,
        kAnyMatch = 0x10,
        kLibrary = 0x20,
        kNull = 0x40,
        /// A setter has changed the reloadable part.
        kChanged = 0x80,
        /// The engine can read the reloadable part again: see reloading().
        kReloadsThroughEngine = 0x100,
        /// The whole match's summed modifications text is not empty but names none.
        kZeroSummedMods = 0x200,
        /// The engine had no number: see RareFields.
        kRareEngine = 0x400,
        /// The ambiguity group does not fit in the match: see RareFields.
        kRareAmbiguity = 0x800,
        /// The query does not fit in the match: see RareFields.
        kRareQuery = 0x1000,
        /// The ions score is not a whole number of hundredths that fits: see OtherScores.
        kWideIonsScore = 0x2000,
        /// The extras hold Percolator's scores.
        kPercolator = 0x4000,
        /// A copy, which may outlive its engine and be read on another thread while the engine is
        /// destroyed: it holds the engine's number (see EngineNumber::hold()), and finds the
        /// engine through EngineNumber::use().
        kCopy = 0x8000,

        kRareFlags = kRareEngine | kRareAmbiguity | kRareQuery,
    };
    /// A quiet NaN whose payload no arithmetic makes: the sorting score not yet worked out.
    static constexpr std::uint64_t kDeferredSortingScore = 0x7ff8'0000'5c0f'ed00;
    bool sortingScoreDeferred() const {
        return std::bit_cast<std::uint64_t>(sortingScore_) == kDeferredSortingScore;
    }
    /// A NaN that happens to look like a deferred score, as a plain NaN: a score that is NaN for
    /// real, be it a caller's or worked out from a NaN ions score, must not read as one to settle.
    static double storableSortingScore(double score) {
        return std::bit_cast<std::uint64_t>(score) == kDeferredSortingScore
                   ? std::numeric_limits<double>::quiet_NaN()
                   : score;
    }
    /// Asks the engine for the deferred sorting score, and keeps it.
    void settleSortingScore() const;

    /// Marks stored values not yet read (see deferStoredInfo()): no ambiguity group held in the
    /// match itself takes it, as fitsInMatch() sends that one to the rare fields.
    static constexpr std::int8_t kStoredInfoDeferred = std::numeric_limits<std::int8_t>::min();
    static bool fitsInMatch(int ambiguityGroupId) {
        return std::in_range<std::int8_t>(ambiguityGroupId) &&
               ambiguityGroupId != kStoredInfoDeferred;
    }
    /// Reads the deferred stored values, if they are, before anything reads or changes them.
    void settleStoredInfo() const {
        if (ambiguityGroupId_ == kStoredInfoDeferred) [[unlikely]]
            readStoredInfo();
    }
    void readStoredInfo() const;

    bool testFlag(std::uint16_t mask) const { return (flags_ & mask) != 0; }
    void setFlag(std::uint16_t mask, bool on) {
        flags_ = static_cast<std::uint16_t>(on ? flags_ | mask : flags_ & ~mask);
    }

    /// Tries to make the reloadable part present, and says whether it is.
    bool loadReloadableInfo() const {
        return testFlag(kReloadsThroughEngine) ? reloadThroughEngine()
                                               : parts_.reloadable() != nullptr;
    }
    /// allowReloading() and loadReloadableInfo() of a format whose matches the engine reads again
    /// from the results file: a placed match that keeps its part reads it again unchanged.
    void allowReloadingThroughEngine(bool keep);
    bool reloadThroughEngine() const;

    std::string parseLocalMods(std::string_view localMods) const;
    /// lookedUpObserved() from `owner`.
    double observedFrom(const EngineUse& owner) const;
    /// Reads the reloadable part of a copy from its engine, and keeps it for good. `ofCopy` for a
    /// copy taken of another copy, which may be taken on any thread: it reads its own part, as
    /// that copy reads again what it let go, without looking at the summary's matches.
    void readCopysPart(bool ofCopy);
    /// Holds a part read or made for this match. A copy, which another thread may copy in turn,
    /// holds it ready to share, so that sharing it changes nothing in the copy.
    void holdReloadable(std::unique_ptr<zv_peptide_impl_reloadable> part) const {
        if (testFlag(kCopy))
            parts_.setReloadable(SharedReloadable(std::move(part)));
        else
            parts_.setReloadable(std::move(part));
    }
    /// The reloadable part of a match of a summary that a copy is being taken of, read if need be
    /// and then held by this match too, so that the copies that follow share it (see
    /// zv_vorlexresultsbase::keepsPartsReadForCopies()). Null where it cannot be read.
    SharedReloadable partForCopy() const {
        // What every copy after the first of a summary's match finds: a part held ready to share,
        // its mass filled in, which readPartForCopy() would share too, whatever the engine.
        if (const zv_peptide_impl_reloadable* held = parts_.shareableReloadable();
            held != nullptr && !std::isnan(held->spectrum.observed))
            return parts_.shareReloadable();
        return readPartForCopy();
    }
    /// partForCopy() of a match that holds no such part.
    SharedReloadable readPartForCopy() const;
    /// Numbers the sequence and the modifications of the whole match and then of its peptides.
    void numberParts(std::span<const linearPeptideData_t* const> parts);

    struct PercolatorScores {
        double posteriorErrorProbability = 0;
        double qValue = 0;
        double score = 0;
        double ionsScoreBefore = 0;
    };

    /// Scores that do not fit in the match itself: Percolator's, and an ions score that is not a
    /// whole number of hundredths below 655.35 (see ionsScore()), as the one Percolator's posterior
    /// error probability gives nearly never is.
    struct OtherScores {
        /// Set with kPercolator.
        PercolatorScores percolator;
        /// Set with kWideIonsScore.
        double ionsScore = 0;
    };

    /// What few matches have. Most of those that have it are in several hits, and have no other
    /// scores.
    struct Extras {
        ReloadableWord reloadable;
        /// Every hit once there is more than one.
        std::vector<int> hits;
        Boxed<OtherScores> scores;
    };
    OtherScores& otherScoresToChange() {
        Boxed<OtherScores>& scores = parts_.extrasToChange().scores;
        return scores ? *scores : scores.emplace();
    }

    /// What next to no match has: kept in one table beside all of them, keyed by the match,
    /// rather than in the extras, which many matches have and which would then take a larger
    /// size of memory. Each field is set with its flag.
    struct RareFields {
        /// See EngineNumber::serial(): a copy may outlive the engine.
        std::uint64_t engineSerial = 0;
        int ambiguityGroupId = 0;
        int query = 0;
    };
    /// The match must have one of the flags.
    const RareFields& rareFields() const;
    RareFields& rareFieldsToChange();
    void forgetRareFields() noexcept;
    /// Clears one of the rare flags, and forgets the fields once none is left.
    void clearRareFlag(Flag flag) noexcept;

    /// The reloadable part and the extras in one word, since most matches have neither for most
    /// of their lives: a match with only its reloadable part points to it, and one with extras
    /// to them, and they then hold the part. The lowest bit tells which; both are aligned.
    class Parts {
    public:
        Parts() = default;
        Parts(const Parts&) = delete;
        Parts& operator=(const Parts&) = delete;
        ~Parts() {
            if (Extras* held = extras())
                delete held;
            else
                ReloadableWord::clear(bits_);
        }

        zv_peptide_impl_reloadable* reloadable() const {
            const Extras* held = extras();
            return held ? held->reloadable.get() : ReloadableWord::partOf(bits_);
        }
        /// Another owner of the part, for a copy of the match; the match then shares it.
        SharedReloadable shareReloadable() {
            if (Extras* held = extras())
                return held->reloadable.share();
            return ReloadableWord::share(bits_);
        }
        /// Whether the part is held ready to share, so that shareReloadable() changes no more
        /// than its atomic count.
        bool holdsShareableReloadable() const {
            const Extras* held = extras();
            return held ? held->reloadable.isShareable() : ReloadableWord::isShareable(bits_);
        }
        /// The part where it is held ready to share; null otherwise.
        const zv_peptide_impl_reloadable* shareableReloadable() const {
            if (const Extras* held = extras())
                return held->reloadable.isShareable() ? held->reloadable.get() : nullptr;
            return ReloadableWord::isShareable(bits_) ? ReloadableWord::partOf(bits_) : nullptr;
        }
        /// Whether a copy holds the part too.
        bool sharesReloadable() const {
            const Extras* held = extras();
            return held ? held->reloadable.isShared() : ReloadableWord::isShared(bits_);
        }
        /// Null lets the part go.
        template <typename Part>
        void setReloadable(Part reloadable) {
            if (Extras* held = extras())
                held->reloadable.hold(std::move(reloadable));
            else
                ReloadableWord::hold(bits_, std::move(reloadable));
        }
        /// Null for a match that has none.
        Extras* extras() const {
            return (bits_ & kExtrasTag) != 0 ? reinterpret_cast<Extras*>(bits_ & ~kExtrasTag)
                                             : nullptr;
        }
        Extras& extrasToChange() {
            if (Extras* held = extras())
                return *held;
            auto made = std::make_unique<Extras>();
            // The word moves into the extras as it stands, shared or not.
            made->reloadable.adoptWord(std::exchange(bits_, 0));
            bits_ = reinterpret_cast<std::uintptr_t>(made.release()) | kExtrasTag;
            return *extras();
        }

    private:
        static constexpr std::uintptr_t kExtrasTag = 1;
        static constexpr std::uintptr_t kTags = kExtrasTag | ReloadableWord::kSharedTag;
        static_assert(alignof(Extras) > kTags && alignof(zv_peptide_impl_reloadable) > kTags);

        std::uintptr_t bits_ = 0;
    };

    const PercolatorScores* percolator() const {
        return testFlag(kPercolator) ? &parts_.extras()->scores->percolator : nullptr;
    }
    void setPercolator(const PercolatorScores& scores) {
        otherScoresToChange().percolator = scores;
        setFlag(kPercolator, true);
    }

    /// Results files and databases give scores with two decimals, and one below 655.35 is kept as
    /// a whole number of hundredths in two bytes: it comes back exactly, since both that number
    /// and 100 are exact doubles and a division is rounded as a reading is. Any other score, such
    /// as Percolator's, is kept in the extras.
    static constexpr double kHundredths = 100;
    static constexpr std::uint16_t kMaxHundredths = UINT16_MAX;
    double ionsScore() const {
        return testFlag(kWideIonsScore) ? parts_.extras()->scores->ionsScore
                                        : ionsScore_ / kHundredths;
    }
    void setIonsScore(double score);

    /// A query takes the low bits of queryAndRank_, and the rank the byte above them.
    static constexpr int kRankShift = 24;
    static constexpr std::uint32_t kQueryMask = (std::uint32_t{1} << kRankShift) - 1;
    int rank() const {
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(queryAndRank_ >> kRankShift));
    }
    void setRank(int rank) {
        // Deferred stored values are of the match as it was loaded.
        settleStoredInfo();
        queryAndRank_ = (queryAndRank_ & kQueryMask) |
                        std::uint32_t{static_cast<std::uint8_t>(static_cast<std::int8_t>(rank))}
                            << kRankShift;
    }
    void setQuery(int query);

    static constexpr double kSortsLast = 1'000'000;

    void setEngine(const zv_vorlexresultsbase* engine);
    /// setAmbiguityGroupId() of a group that does not fit, or in place of one that did not.
    void setRareAmbiguityGroupId(int id);

    mutable Parts parts_;
    /// Mutable for sortingScore(), which settles a deferred one.
    mutable double sortingScore_ = kSortsLast;
    /// In the engine's tables; see sequenceId().
    std::uint32_t sequence_ = 0;
    std::uint32_t modifications_ = 0;
    /// The first hit, or 0; the extras hold them all once there is more than one. See hits().
    int firstHit_ = 0;
    /// The query, unless kRareQuery, and the rank; see rank().
    std::uint32_t queryAndRank_ = 0;
    /// See engine().
    EngineNumber::Value engineNumber_ = EngineNumber::kNone;
    std::uint16_t flags_ = 0;
    /// In hundredths, unless kWideIonsScore.
    std::uint16_t ionsScore_ = 0;
    /// Unless kRareAmbiguity: groups are numbered from the ranks of one query. Or
    /// kStoredInfoDeferred.
    std::int8_t ambiguityGroupId_ = 0;
    std::int8_t prettyRank_ = 0;

    friend class zentavo::zv_peptide;

    zv_peptide_implbase(const peptide_impl_args& args, const zv_vorlexresultsbase* engine,
                        bool keep);
};

// A summary holds one for each of millions of matches: this is what its allocation costs.
static_assert(sizeof(zv_peptide_implbase) <= 40);

/// The modifications of one peptide of a match: variable, and summed unless there are none.
struct PeptideMods {
    std::string_view variable;
    std::string_view summed;
};

/// Makes `key` a text that is equal for two matches exactly when their peptides, in turn, have the
/// same variable and summed modifications, and the matches have the same parsed local modifications
/// (`local`, or none).
void modificationsKey(std::span<const PeptideMods> peptides, std::optional<std::string_view> local,
                      std::string& key);

/// `match.getPeptideStr()` without the copy; valid until the match drops its reloadable part.
inline std::string_view sequenceOf(const zentavo::zv_peptide& match) {
    return zv_peptide_implbase::of(match).sequence();
}

} // namespace kestrix_internal
