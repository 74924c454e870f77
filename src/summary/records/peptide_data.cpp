/*
 * Stores the reloadable values of a match and gives out, compares, joins and clones them. Each
 * linearPeptideData_t packs its non-empty texts into one buffer, which text() scans and setText()
 * writes anew, so a view into it lasts until the next text is set. A linear part holds one such
 * record; a crosslinked part holds alpha, beta and a complete one that makeCompleteData() joins
 * from them. Comparisons reach the records through getData(), part by part. Linear parts are
 * allocated from a shared pool where pooling is on, and a part held alone gets its count of owners
 * when it is first shared.
 */
#include "summary/records/peptide_data.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "kestrix/summary/vorlex_results.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/match_pool.hpp"

namespace kestrix_internal {

using zentavo::zv_linker_site;
using zentavo::zv_linker_site_vector;
using zentavo::zv_peptide;

// The flag of a substituted peptide takes no room of its own.
static_assert(sizeof(linearPeptideData_t) <= 96);

namespace {

/// A modification string has a character for each terminus as well as for each residue.
constexpr int kTermini = 2;

// A packed text is its kind, its length and its characters. The length is a sum of bytes, of which
// all but the last are kMoreLength.
constexpr unsigned char kMoreLength = 255;

/// One text of a match with its kind, as it is packed.
struct KindAndText {
    PeptideText kind;
    std::string_view text;
};

/// How many bytes `text` takes packed; an empty text is left out.
constexpr std::size_t packedSize(std::string_view text) {
    // The kind, the full length bytes, the last length byte and the characters: 10 characters take
    // 1 + 0 + 1 + 10 = 12 bytes, and 300 take 1 + 1 + 1 + 300 = 303.
    return text.empty() ? 0 : 1 + text.size() / kMoreLength + 1 + text.size();
}

/// Packs `text` at `out`, which has packedSize(text) bytes of room, and gives the end.
char* packInto(char* out, PeptideText which, std::string_view text) {
    if (text.empty())
        return out;
    *out++ = static_cast<char>(which);
    std::size_t length = text.size();
    // A length of 300 becomes the bytes 255 and 45. A length of 255 becomes 255 and 0: the closing
    // byte is written even when it is zero, because the reader goes on until it meets a byte below
    // 255.
    for (; length >= kMoreLength; length -= kMoreLength)
        *out++ = static_cast<char>(kMoreLength);
    *out++ = static_cast<char>(length);
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

/// Makes `texts` hold `pieces` packed in turn: their size is measured first, so that they are
/// written once, straight where they are kept.
template <class Texts>
void packAll(Texts& texts, std::span<const KindAndText> pieces) {
    std::size_t size = 0;
    for (const auto& [kind, text] : pieces)
        size += packedSize(text);
    // packInto() must write exactly what packedSize() counted, or the buffer would be overrun or
    // end in stray bytes; both leave out an empty text.
    texts.assign(size, [&](char* out) {
        for (const auto& [kind, text] : pieces)
            out = packInto(out, kind, text);
    });
}

// Takes the first text off `rest`, which must not be empty and must start at a kind byte. The
// characters returned are a view into the same buffer.
[[gnu::always_inline]] inline std::pair<PeptideText, std::string_view>
takePacked(std::string_view& rest) {
    std::size_t at = 1;
    std::size_t length = 0;
    // Starting from kMoreLength makes the loop read at least one byte, and the last byte is added
    // too before the test ends it. The bytes 255 and 45 give a length of 300 and leave `at` at 3,
    // the first character.
    for (unsigned char byte = kMoreLength; byte == kMoreLength; length += byte)
        byte = static_cast<unsigned char>(rest[at++]);
    const std::pair packed(static_cast<PeptideText>(rest.front()), rest.substr(at, length));
    rest.remove_prefix(at + length);
    return packed;
}

/// The peptide with the "position,old,new" triples applied; empty when one does not fit.
std::string substitute(std::string_view peptide, std::string_view ambiguity) {
    constexpr std::string_view kSeparators = " \t,";
    std::string result(peptide);
    // A string of nothing but separators runs no round and gives the peptide back unchanged.
    while (!trimLeft(ambiguity, kSeparators).empty()) {
        const int position = toInt(takeWord(ambiguity, kSeparators));
        const std::string_view expected = takeWord(ambiguity, kSeparators);
        const std::string_view replacement = takeWord(ambiguity, kSeparators);
        // Words run out from the end, so a replacement that is there means that `expected` is
        // there too and front() has a character to read. Positions count from 1: "2,X,L" turns AXK
        // into ALK, while position 4 or an old residue other than X gives an empty result. The
        // test reads `result`, so a later triple sees what earlier ones have put in.
        if (replacement.empty() || position < 1 || std::cmp_greater(position, result.size()) ||
            result[position - 1] != expected.front())
            return {};
        result[position - 1] = replacement.front();
    }
    return result;
}

// Counted from the residues and not from a stored string, which may be empty: 10 residues give 12.
int modsLength(const linearPeptideData_t& data) {
    return static_cast<int>(data.peptide().size()) + kTermini;
}

/// The modification string of both peptides; one that has none is filled in with '0'.
std::string joinMods(PeptideText which, const linearPeptideData_t& alpha,
                     const linearPeptideData_t& beta) {
    // With nothing on either side the joined text stays empty and takes no room in the record.
    if (alpha.text(which).empty() && beta.text(which).empty())
        return {};
    const auto filled = [&](const linearPeptideData_t& data) {
        const std::string_view mods = data.text(which);
        // The zeros keep beta's characters at their place behind alpha's. An alpha of 3 residues
        // without modifications and a beta with "0100" give "00000" + "0100".
        return mods.empty() ? std::string(modsLength(data), '0') : std::string(mods);
    };
    return filled(alpha) + filled(beta);
}

// A linear part reports 0 linked peptides and a crosslinked one 2, so the two kinds never match.
// The loop relies on the part numbers running on from PSM_COMPLETE up to that count.
template <class Same>
bool samePartByPart(const zv_peptide_impl_reloadable& a, const zv_peptide_impl_reloadable& b,
                    Same same) {
    const int linked = a.getNumberOfLinkedPeptides();
    if (linked != b.getNumberOfLinkedPeptides())
        return false;
    for (int number = zv_peptide::PSM_COMPLETE; number <= linked; ++number) {
        const auto part = static_cast<zv_peptide::PSM>(number);
        if (!same(a.getData(part), b.getData(part)))
            return false;
    }
    return true;
}

} // namespace

linearPeptideData_t::linearPeptideData_t(const peptide_impl_args& args,
                                         std::string_view parsedLocalMods,
                                         const zv_linker_site_vector& loopLinks)
    : linearPeptideData_t(args.missedCleavages, args.mrCalc, args.peptide, args.varMods,
                          args.summedMods, args.localMods, parsedLocalMods, args.monoLink,
                          loopLinks, args.primaryNl, args.summedModsNl, args.localModsNl,
                          args.ambiguity, args.component) {}

linearPeptideData_t::linearPeptideData_t(
    int missedCleavages, double mrCalc, std::string_view peptide, std::string_view varMods,
    std::string_view summedMods, std::string_view localMods, std::string_view parsedLocalMods,
    std::string_view monoLink, const zv_linker_site_vector& loopLinks, std::string_view primaryNl,
    std::string_view summedModsNl, std::string_view localModsNl, std::string_view ambiguity,
    std::string_view component)
    : missedCleavages(missedCleavages), mrCalc(mrCalc) {
    // The peptide comes first because text() tries the first entry before it scans. The ambiguity
    // is missing here, as setAmbiguity() stores it together with the substituted peptide.
    const KindAndText pieces[] = {
        {PeptideText::Peptide, peptide},
        {PeptideText::VarMods, varMods},
        {PeptideText::SummedMods, summedMods},
        {PeptideText::LocalMods, localMods},
        {PeptideText::ParsedLocalMods, parsedLocalMods},
        {PeptideText::MonoLink, monoLink},
        {PeptideText::PrimaryNl, primaryNl},
        {PeptideText::SummedModsNl, summedModsNl},
        {PeptideText::LocalModsNl, localModsNl},
        {PeptideText::Component, component},
    };
    packAll(texts_, pieces);
    // Must follow packAll(): setAmbiguity() reads the residues back from texts_.
    if (!ambiguity.empty())
        setAmbiguity(ambiguity);
    setLoopLinks(loopLinks);
}

// A kind that is not stored and one set to an empty text look the same: both give an empty view.
std::string_view linearPeptideData_t::text(PeptideText which) const {
    // The residues, which every copy of a match asks for, are packed first, and nearly always
    // with a length of one byte.
    const std::string_view packed = texts_.view();
    if (packed.size() >= 2 && packed[0] == static_cast<char>(which) &&
        static_cast<unsigned char>(packed[1]) < kMoreLength)
        return packed.substr(2, static_cast<unsigned char>(packed[1]));
    for (std::string_view rest = packed; !rest.empty();) {
        if (const auto [kind, value] = takePacked(rest); kind == which)
            return value;
    }
    return {};
}

// The kind that is set moves to the end of the buffer, and an empty value removes it. Setting the
// peptide in a record that already has other texts would therefore put it behind them, where
// text() has to scan for it.
void linearPeptideData_t::setText(PeptideText which, std::string_view value) {
    // Every kind once at most, and each of the others as it stands now.
    std::array<KindAndText, kNumPeptideTexts> pieces;
    std::size_t count = 0;
    for (std::string_view rest = texts_.view(); !rest.empty();) {
        if (const auto [kind, kept] = takePacked(rest); kind != which)
            pieces[count++] = {kind, kept};
    }
    pieces[count++] = {which, value};
    // The pieces view the texts that they replace, and are written elsewhere first.
    decltype(texts_) repacked;
    packAll(repacked, std::span(pieces).first(count));
    texts_ = std::move(repacked);
    // The flag must change along with the text, as peptide(true) trusts it and does not search.
    // The constructor packs no substituted text, so false is right there.
    if (which == PeptideText::Substituted)
        hasSubstituted_ = !value.empty();
}

std::string_view linearPeptideData_t::peptide(bool substituted) const {
    return substituted && hasSubstituted_ ? text(PeptideText::Substituted)
                                          : text(PeptideText::Peptide);
}

bool linearPeptideData_t::setAmbiguity(std::string_view ambiguity) {
    const std::string substituted = substitute(peptide(), ambiguity);
    setText(PeptideText::Ambiguity, ambiguity);
    if (substituted.empty())
        return false;
    // A substitution that changes nothing is stored as empty, which removes the text and lets
    // peptide(true) fall back on the residues.
    setText(PeptideText::Substituted, substituted == peptide() ? "" : substituted);
    return true;
}

std::string linearPeptideData_t::substitutedPeptide(std::string_view peptide,
                                                    std::string_view ambiguity) {
    // An ambiguity string that is empty or does not fit gives the peptide itself.
    std::string substituted = ambiguity.empty() ? std::string() : substitute(peptide, ambiguity);
    return substituted.empty() ? std::string(peptide) : substituted;
}

void linearPeptideData_t::setLoopLinks(const zv_linker_site_vector& links) {
    // No links are held as null and not as an empty vector, so lengths set on an empty vector are
    // dropped with it.
    if (links.empty())
        loopLinks_.reset();
    else
        loopLinks_.emplace(links);
}

SharedReloadable ReloadableWord::shareFirst(std::uintptr_t& word) {
    // The part counts both owners before any other thread can see it.
    SharedReloadable other;
    other.part_ = partOf(word);
    // The count is set and not raised, because a part held alone through an untagged word does not
    // keep it up. The two owners are the word and the object returned.
    SharedReloadable::ownersOf(*other.part_).store(2, std::memory_order_relaxed);
    // From here on clear() lets go of the word through the count; without the tag it would delete
    // the part under the other owner.
    word |= kSharedTag;
    return other;
}

linearPeptideData_t& zv_peptide_impl_reloadable::getData(zv_peptide::PSM part) {
    // The cast is sound because this overload is called on a part that is not const. as_const
    // picks the virtual overload, which the derived classes implement.
    return const_cast<linearPeptideData_t&>(std::as_const(*this).getData(part));
}

bool zv_peptide_impl_reloadable::isSamePeptideStr(const zv_peptide_impl_reloadable& other,
                                                  bool substituted) const {
    return samePartByPart(*this, other, [&](const auto& a, const auto& b) {
        return a.peptide(substituted) == b.peptide(substituted);
    });
}

bool zv_peptide_impl_reloadable::isSameVarModsStr(const zv_peptide_impl_reloadable& other) const {
    return samePartByPart(*this, other, [](const auto& a, const auto& b) {
        // A plain comparison: an empty string and "0000" count as different here, unlike in
        // isSameSummedModsStr().
        return a.text(PeptideText::VarMods) == b.text(PeptideText::VarMods);
    });
}

bool zv_peptide_impl_reloadable::isSameSummedModsStr(
    const zv_peptide_impl_reloadable& other) const {
    return samePartByPart(*this, other, [](const auto& a, const auto& b) {
        const std::string_view left = a.text(PeptideText::SummedMods);
        const std::string_view right = b.text(PeptideText::SummedMods);
        // A missing string equals one without modifications: "" matches "0000" but not "0100". Two
        // strings that are both present must be equal character by character, length included.
        if (left.empty() || right.empty())
            return isVarModStrEmpty(left) && isVarModStrEmpty(right);
        return left == right;
    });
}

zv_peptide_impl_reloadable_linear::zv_peptide_impl_reloadable_linear(reloadableData_t data,
                                                                     linearPeptideData_t peptide)
    : zv_peptide_impl_reloadable(std::move(data)), peptide_(std::move(peptide)) {}

namespace {

// A part with a stricter alignment than the pool's could not be placed in its memory.
static_assert(alignof(zv_peptide_impl_reloadable_linear) <= FixedSizePool::kAlignment);

FixedSizePool& linearPartPool() {
    // Never destroyed, so that a copy in a static object of a caller's may outlive it.
    constinit static FixedSizePool pool(sizeof(zv_peptide_impl_reloadable_linear));
    return pool;
}

} // namespace

void* zv_peptide_impl_reloadable_linear::operator new(std::size_t size) {
    // operator delete must make the same test, or memory would go back to an allocator that it did
    // not come from.
    return kPoolsObjects && size == sizeof(zv_peptide_impl_reloadable_linear)
               ? linearPartPool().allocate()
               : ::operator new(size);
}

void zv_peptide_impl_reloadable_linear::operator delete(void* memory, std::size_t size) noexcept {
    // The virtual destructor makes a delete through the base class arrive here with the size of
    // the real object, so the test comes out as it did in operator new.
    if (kPoolsObjects && size == sizeof(zv_peptide_impl_reloadable_linear))
        linearPartPool().free(memory);
    else
        ::operator delete(memory);
}

std::unique_ptr<zv_peptide_impl_reloadable> zv_peptide_impl_reloadable_linear::clone() const {
    // The copy starts with an owner count of 0, whatever this part's count is, so it can be
    // changed by whoever holds it.
    return std::make_unique<zv_peptide_impl_reloadable_linear>(*this);
}

void zv_peptide_impl_reloadable_linear::getIntactLinks(zv_linker_site_vector& links) const {
    // A linear match has no link to add, and its second peptide has length 0.
    links.setVarModsStrLengths(modsLength(peptide_), 0);
}

zv_peptide_impl_reloadable_crosslinked::zv_peptide_impl_reloadable_crosslinked(
    reloadableData_t data, linearPeptideData_t complete, linearPeptideData_t alpha,
    linearPeptideData_t beta, const zv_linker_site& link)
    : zv_peptide_impl_reloadable(std::move(data)), complete_(std::move(complete)),
      alpha_(std::move(alpha)), beta_(std::move(beta)), link_(link) {}

linearPeptideData_t zv_peptide_impl_reloadable_crosslinked::makeCompleteData(
    const linearPeptideData_t& alpha, const linearPeptideData_t& beta, int query, double linkerMass,
    const zv_vorlexresultsbase* engine) {
    linearPeptideData_t complete;
    // If either side has no match, the record keeps its defaults, with kNoMatch as missed
    // cleavages and no texts.
    if (alpha.missedCleavages < 0 || beta.missedCleavages < 0)
        return complete;

    complete.missedCleavages =
        saturatingCast(static_cast<double>(alpha.missedCleavages) + beta.missedCleavages);
    complete.mrCalc = alpha.mrCalc + beta.mrCalc + linkerMass;
    // Substitutions are already applied: an alpha AXK with "2,X,L" and a beta GR give "ALK][GR".
    // Being set first, the peptide is also packed first.
    complete.setText(PeptideText::Peptide, concat(alpha.peptide(true), "][", beta.peptide(true)));
    // The ambiguity strings are not joined: their positions count within one peptide, and the
    // residues above already contain their effect.
    for (const PeptideText which :
         {PeptideText::VarMods, PeptideText::SummedMods, PeptideText::LocalMods,
          PeptideText::MonoLink, PeptideText::PrimaryNl, PeptideText::SummedModsNl,
          PeptideText::LocalModsNl})
        complete.setText(which, joinMods(which, alpha, beta));
    // Peptides of different components leave the joined record without one.
    if (alpha.text(PeptideText::Component) == beta.text(PeptideText::Component))
        complete.setText(PeptideText::Component, alpha.text(PeptideText::Component));

    // This views the record's own buffer, so it must not be used after the setText() below. The
    // parsed form is looked up for the joined string and not put together from the two peptides'
    // own.
    const std::string_view localMods = complete.text(PeptideText::LocalMods);
    if (engine && !localMods.empty())
        complete.setText(PeptideText::ParsedLocalMods,
                         engine->lookupParsedLocalModsStr(query, localMods));

    zv_linker_site_vector loopLinks;
    for (const zv_linker_site_vector* links : {alpha.loopLinks(), beta.loopLinks()}) {
        if (links)
            loopLinks.append(*links);
    }
    // These are the lengths that joinMods() fills up to, so for 3 and 2 residues they are 5 and 4.
    loopLinks.setVarModsStrLengths(modsLength(alpha), modsLength(beta));
    complete.setLoopLinks(loopLinks);
    return complete;
}

std::unique_ptr<zv_peptide_impl_reloadable> zv_peptide_impl_reloadable_crosslinked::clone() const {
    return std::make_unique<zv_peptide_impl_reloadable_crosslinked>(*this);
}

void zv_peptide_impl_reloadable_crosslinked::getIntactLinks(zv_linker_site_vector& links) const {
    links.setVarModsStrLengths(modsLength(alpha_), modsLength(beta_));
    // Adds the link between the two peptides; loop links within a peptide stay in loopLinks() of
    // the records.
    links.push(link_);
}

const linearPeptideData_t&
zv_peptide_impl_reloadable_crosslinked::getData(zv_peptide::PSM part) const {
    switch (part) {
    case zv_peptide::PSM_CROSSLINK_ALPHA:
        return alpha_;
    case zv_peptide::PSM_CROSSLINK_BETA:
        return beta_;
    // Any other part number gets the joined record. The reference refers to a member and lasts no
    // longer than this part.
    default:
        return complete_;
    }
}

} // namespace kestrix_internal
