#pragma once

// The reloadable part of a match: what a summary can afford to drop and load again.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "kestrix/summary/linker_site.hpp"
#include "kestrix/summary/peptide.hpp"
#include "summary/records/compact.hpp"

namespace kestrix_internal {

class zv_vorlexresultsbase;

/// The missed cleavages of a rank that holds no match.
inline constexpr int kNoMatch = -1;

/// How many owners share a reloadable part (see SharedReloadable): not a value of the match, but
/// kept among its values in room that they leave free, so that sharing a part takes no memory
/// beside it and no pointer to follow. A copy of the values, and so of a part, starts with none;
/// it does not even read the count that it is copied from, which another thread may be changing.
/// The count is an atomic object rather than a plain number changed through std::atomic_ref: the
/// last owner may delete the part while the thread of the owner that let it go just before is
/// still at the end of its fetch_sub, and a std::atomic_ref must not outlive the number.
class PartOwners {
public:
    PartOwners() = default;
    PartOwners(const PartOwners&) {}
    PartOwners& operator=(const PartOwners&) { return *this; }

    std::atomic<std::uint32_t>& count() { return count_; }

private:
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
    std::atomic<std::uint32_t> count_{0};
};

/// What a match says about its spectrum.
struct reloadableData_t {
    double delta = 0;
    /// The query's mass over charge; not a number where the match's engine looks it up in its
    /// results file when someone asks (see lateObserved()).
    double observed = 0;
    int charge = 0;
    int numIonsMatched = 0;
    int peaksUsedFromIons1 = 0;
    int peaksUsedFromIons2 = 0;
    int peaksUsedFromIons3 = 0;
    /// Of the part that holds these values; see PartOwners.
    PartOwners owners = {};
    InlineText<23> seriesUsed = {};
    double ionsIntensity = 0;
};
// The count of owners fills room that the fields leave free.
static_assert(sizeof(reloadableData_t) ==
              sizeof(double) * 3 + sizeof(int) * 6 + sizeof(InlineText<23>));

/// The `observed` of a match that leaves its query's mass over charge to its engine.
inline constexpr double lateObserved() {
    return std::numeric_limits<double>::quiet_NaN();
}

/// What a match is built from. The views need to last only until it has been built. A crosslinked
/// match reads the members up to `ionsScore`.
struct peptide_impl_args {
    int query = 0;
    int rank = 0;
    zentavo::zv_peptide::SEARCH_PHASE searchPhase = zentavo::zv_peptide::SEARCH_PHASE_PRIMARY;
    reloadableData_t reloadableData = {};
    double ionsScore = 0;

    int missedCleavages = kNoMatch;
    double mrCalc = 0;
    std::string_view peptide = {};
    std::string_view varMods = {};
    std::string_view summedMods = {};
    std::string_view localMods = {};
    std::string_view monoLink = {};
    std::string_view primaryNl = {};
    std::string_view summedModsNl = {};
    std::string_view localModsNl = {};
    std::string_view ambiguity = {};
    std::string_view component = {};
};

enum class PeptideText : std::uint8_t {
    Peptide,
    VarMods,
    SummedMods,
    LocalMods,
    ParsedLocalMods,
    MonoLink,
    PrimaryNl,
    SummedModsNl,
    LocalModsNl,
    Ambiguity,
    Substituted, ///< Empty unless the ambiguity string changes the peptide.
    Component,
};
/// How many kinds of text a match has.
inline constexpr std::size_t kNumPeptideTexts =
    static_cast<std::size_t>(PeptideText::Component) + 1;

/// Whether a modification string names no modification: it is empty or all '0'.
inline bool isVarModStrEmpty(std::string_view mods) {
    return mods.find_first_not_of('0') == std::string_view::npos;
}

/// One peptide of a match, or the two of a crosslinked match joined.
class linearPeptideData_t {
    /// Whether the texts hold PeptideText::Substituted, so that peptide(), which every copy of a
    /// match asks, need not look for it. First, beside missedCleavages: it takes no room then.
    bool hasSubstituted_ = false;

public:
    linearPeptideData_t() = default;
    linearPeptideData_t(const peptide_impl_args& args, std::string_view parsedLocalMods,
                        const zentavo::zv_linker_site_vector& loopLinks);
    linearPeptideData_t(int missedCleavages, double mrCalc, std::string_view peptide,
                        std::string_view varMods, std::string_view summedMods,
                        std::string_view localMods, std::string_view parsedLocalMods,
                        std::string_view monoLink, const zentavo::zv_linker_site_vector& loopLinks,
                        std::string_view primaryNl, std::string_view summedModsNl,
                        std::string_view localModsNl, std::string_view ambiguity,
                        std::string_view component);

    /// Valid until a text is set.
    std::string_view text(PeptideText which) const;
    void setText(PeptideText which, std::string_view value);
    std::string_view peptide(bool substituted = false) const;
    /// Stores the string and applies it; false when it does not fit the peptide.
    bool setAmbiguity(std::string_view ambiguity);
    /// What peptide(true) gives once `ambiguity` has been set.
    static std::string substitutedPeptide(std::string_view peptide, std::string_view ambiguity);

    /// Null when there are none.
    const zentavo::zv_linker_site_vector* loopLinks() const { return loopLinks_.get(); }
    void setLoopLinks(const zentavo::zv_linker_site_vector& links);

    int missedCleavages = kNoMatch;
    double mrCalc = 0;

private:
    /// The texts that are not empty, each after its kind and length. Most matches have only
    /// residues and variable modifications, and those fit up to 28 residues.
    InlineText<63> texts_;
    Boxed<zentavo::zv_linker_site_vector> loopLinks_;
};

class zv_peptide_impl_reloadable {
public:
    virtual ~zv_peptide_impl_reloadable() = default;
    virtual std::unique_ptr<zv_peptide_impl_reloadable> clone() const = 0;

    virtual int getNumberOfLinkedPeptides() const = 0;
    /// Appends the link, if any, and sets the lengths.
    virtual void getIntactLinks(zentavo::zv_linker_site_vector& links) const = 0;
    virtual const linearPeptideData_t& getData(zentavo::zv_peptide::PSM part) const = 0;
    linearPeptideData_t& getData(zentavo::zv_peptide::PSM part);

    bool isSamePeptideStr(const zv_peptide_impl_reloadable& other, bool substituted) const;
    bool isSameVarModsStr(const zv_peptide_impl_reloadable& other) const;
    bool isSameSummedModsStr(const zv_peptide_impl_reloadable& other) const;

    reloadableData_t spectrum;

protected:
    explicit zv_peptide_impl_reloadable(reloadableData_t data) : spectrum(std::move(data)) {}
    zv_peptide_impl_reloadable(const zv_peptide_impl_reloadable&) = default;
};

/// Ownership of a reloadable part, shared by a summary's match and the copies taken of it, so
/// that a copy costs what copying the match's small part costs. Copies may be read and destroyed
/// on other threads than the summary's: a part that more than one owner holds is not changed
/// (see isShared()), and the last owner to let it go deletes it. The part counts its owners itself
/// (see PartOwners), in room that costs nothing: the parts that a summary reads and drops again
/// by the million carry nothing for it.
class SharedReloadable {
public:
    SharedReloadable() = default;
    explicit SharedReloadable(std::unique_ptr<zv_peptide_impl_reloadable> part)
        : part_(part.release()) {
        if (part_)
            ownersOf(*part_).store(1, std::memory_order_relaxed);
    }
    SharedReloadable(const SharedReloadable& other) : part_(other.part_) {
        if (part_)
            ownersOf(*part_).fetch_add(1, std::memory_order_relaxed);
    }
    SharedReloadable(SharedReloadable&& other) noexcept
        : part_(std::exchange(other.part_, nullptr)) {}
    SharedReloadable& operator=(SharedReloadable other) noexcept {
        std::swap(part_, other.part_);
        return *this;
    }
    ~SharedReloadable() {
        // What another owner's thread did with the part happens before its deletion. The last
        // owner changes no count: no other can come meanwhile, as only an owner shares.
        if (part_ && (ownersOf(*part_).load(std::memory_order_acquire) == 1 ||
                      ownersOf(*part_).fetch_sub(1, std::memory_order_acq_rel) == 1))
            delete part_;
    }

    zv_peptide_impl_reloadable* get() const { return part_; }
    explicit operator bool() const { return part_ != nullptr; }
    /// Whether another owner holds the part too: it must then be cloned before it is changed.
    bool isShared() const { return part_ && ownersOf(*part_).load(std::memory_order_acquire) > 1; }

private:
    friend class ReloadableWord;
    static std::atomic<std::uint32_t>& ownersOf(zv_peptide_impl_reloadable& part) {
        return part.spectrum.owners.count();
    }

    zv_peptide_impl_reloadable* part_ = nullptr;
};

/// Where a match holds its reloadable part, in one word: a part that it holds alone, or one that
/// it shares (see SharedReloadable), told apart by a bit that the alignment leaves free. The
/// lowest bit is left to a holder that tags the word for a use of its own.
class ReloadableWord {
public:
    static constexpr std::uintptr_t kSharedTag = 2;

    ReloadableWord() = default;
    ReloadableWord(const ReloadableWord&) = delete;
    ReloadableWord& operator=(const ReloadableWord&) = delete;
    ~ReloadableWord() { clear(bits_); }

    zv_peptide_impl_reloadable* get() const { return partOf(bits_); }
    bool isShared() const { return isShared(bits_); }
    bool isShareable() const { return isShareable(bits_); }
    template <typename Part>
    void hold(Part part) {
        hold(bits_, std::move(part));
    }
    SharedReloadable share() { return share(bits_); }
    /// Takes over a word that another holder kept.
    void adoptWord(std::uintptr_t word) {
        clear(bits_);
        bits_ = word;
    }

    // The same on a word that a holder keeps itself.

    static zv_peptide_impl_reloadable* partOf(std::uintptr_t word) {
        return reinterpret_cast<zv_peptide_impl_reloadable*>(word & ~kSharedTag);
    }
    /// Whether the word holds its part ready to share: share() then changes only the count.
    static bool isShareable(std::uintptr_t word) { return (word & kSharedTag) != 0; }
    static bool isShared(std::uintptr_t word) {
        return (word & kSharedTag) != 0 &&
               SharedReloadable::ownersOf(*partOf(word)).load(std::memory_order_acquire) > 1;
    }
    /// Lets go of the part; the word then holds none.
    static void clear(std::uintptr_t& word) noexcept {
        if ((word & kSharedTag) != 0)
            adopt(partOf(word));
        else
            delete partOf(word);
        word = 0;
    }
    static void hold(std::uintptr_t& word, std::unique_ptr<zv_peptide_impl_reloadable> part) {
        clear(word);
        word = reinterpret_cast<std::uintptr_t>(part.release());
    }
    static void hold(std::uintptr_t& word, SharedReloadable part) {
        clear(word);
        if (part.part_)
            word =
                reinterpret_cast<std::uintptr_t>(std::exchange(part.part_, nullptr)) | kSharedTag;
    }
    /// Another owner of the part, which the word then shares if it held it alone. Null for a
    /// word that holds none.
    static SharedReloadable share(std::uintptr_t& word) {
        if ((word & kSharedTag) == 0)
            return word != 0 ? shareFirst(word) : SharedReloadable();
        SharedReloadable other;
        other.part_ = partOf(word);
        SharedReloadable::ownersOf(*other.part_).fetch_add(1, std::memory_order_relaxed);
        return other;
    }

private:
    /// share() of a word that holds its part alone.
    static SharedReloadable shareFirst(std::uintptr_t& word);
    /// Lets go of the count that `part` held for a word.
    static void adopt(zv_peptide_impl_reloadable* part) {
        SharedReloadable owner;
        owner.part_ = part;
    }
    // The tag and the holder's bit must be free in a pointer to a part.
    static_assert(alignof(zv_peptide_impl_reloadable) > (kSharedTag | 1));

    std::uintptr_t bits_ = 0;
};

class zv_peptide_impl_reloadable_linear final : public zv_peptide_impl_reloadable {
public:
    zv_peptide_impl_reloadable_linear(reloadableData_t data, linearPeptideData_t peptide);

    /// A summary that keeps the parts that it reads for copies holds one for each match of its
    /// hits, all of them until it ends: they come side by side from a pool, which costs no heap
    /// header, makes the pages present a block at a time rather than one fault each, and gives
    /// back whole blocks as the last of their parts goes. Any thread may free one.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;

    std::unique_ptr<zv_peptide_impl_reloadable> clone() const override;
    int getNumberOfLinkedPeptides() const override { return 0; }
    void getIntactLinks(zentavo::zv_linker_site_vector& links) const override;
    const linearPeptideData_t& getData(zentavo::zv_peptide::PSM) const override { return peptide_; }

private:
    linearPeptideData_t peptide_;
};

class zv_peptide_impl_reloadable_crosslinked final : public zv_peptide_impl_reloadable {
public:
    zv_peptide_impl_reloadable_crosslinked(reloadableData_t data, linearPeptideData_t complete,
                                           linearPeptideData_t alpha, linearPeptideData_t beta,
                                           const zentavo::zv_linker_site& link);

    /// Joins two peptides into the record of the whole match. `engine`, which parses the local
    /// modifications, may be null.
    static linearPeptideData_t makeCompleteData(const linearPeptideData_t& alpha,
                                                const linearPeptideData_t& beta, int query,
                                                double linkerMass,
                                                const zv_vorlexresultsbase* engine);

    std::unique_ptr<zv_peptide_impl_reloadable> clone() const override;
    int getNumberOfLinkedPeptides() const override { return 2; }
    void getIntactLinks(zentavo::zv_linker_site_vector& links) const override;
    const linearPeptideData_t& getData(zentavo::zv_peptide::PSM part) const override;

private:
    linearPeptideData_t complete_;
    linearPeptideData_t alpha_;
    linearPeptideData_t beta_;
    zentavo::zv_linker_site link_;
};

} // namespace kestrix_internal
