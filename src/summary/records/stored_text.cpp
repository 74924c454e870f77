/*
 * Turns the spectrum and peptide data of a match into one text and back. Writer and Reader answer
 * the same calls, and the layout functions walk the data through either, so a single statement of
 * the order serves both directions. That order is the format itself, since no token carries a
 * name. Reader goes on after a bad token and only remembers it, so the reading functions ask
 * sound() once, after the walk, and give null before a match is built from the values.
 */
#include "summary/records/stored_text.hpp"

#include <utility>

#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace kestrix_internal {

using zentavo::zv_linker_site;
using zentavo::zv_linker_site_vector;
using zentavo::zv_peptide;

namespace {

constexpr int kLinkedPeptides = 2;
constexpr int kIntactLinks = 1;

class Writer {
public:
    void field(int value) { token(std::to_string(value)); }
    void field(double value) { token(doubleToHex(value)); }
    void field(const decltype(reloadableData_t::seriesUsed)& value) { string(value.view()); }

    // For Substituted the result of peptide(true) is written, not the stored text; the Reader
    // compares it with the plain peptide to decide whether to keep it.
    void field(const linearPeptideData_t& peptide, PeptideText which) {
        string(which == PeptideText::Substituted ? peptide.peptide(true) : peptide.text(which));
    }

    // Six integers and then the mass, in the order in which the Reader's overload takes them back.
    void field(const zv_linker_site& link) {
        for (const int value :
             {link.getSiteFrom(), link.getSiteTo(), link.getVarModIdxFrom(), link.getVarModIdxTo(),
              static_cast<int>(link.getLinkFrom()), static_cast<int>(link.getLinkTo())})
            field(value);
        field(link.getLinkerMass());
    }

    void constant(int value) { field(value); }

    // The count goes first so that the Reader knows how many links follow; a null list is written
    // as 0, just like an empty one. The part goes unused here and is taken only to match the
    // Reader's signature.
    void loopLinks(const linearPeptideData_t& peptide, zv_peptide::PSM) {
        const zv_linker_site_vector* links = peptide.loopLinks();
        field(links ? links->size() : 0);
        for (int i = 0; links && i < links->size(); ++i)
            field(links->get(i));
    }

    std::string take() { return std::move(text_); }

private:
    void token(std::string_view value) {
        text_ += value;
        text_ += ' ';
    }

    // "a b" becomes "a%20b*" and the empty string "*". Escaping keeps the separating space out of
    // the value, and the closing star keeps the token from being empty.
    void string(std::string_view value) {
        for (const char c : value) {
            if (c == '%' || isAsciiSpace(c))
                text_ += concat('%', formatHex(c, 2));
            else
                text_ += c;
        }
        token("*");
    }

    std::string text_;
};

class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    void field(int& value) { value = integer(); }
    void field(double& value) { value = hexToDouble(token()); }
    void field(decltype(reloadableData_t::seriesUsed)& value) { value = string(); }

    // Empty texts are not set. A Substituted text equal to the plain peptide is not set either,
    // which works only if the layout reads Peptide before Substituted.
    void field(linearPeptideData_t& peptide, PeptideText which) {
        const std::string value = string();
        if (!value.empty() && (which != PeptideText::Substituted || value != peptide.peptide()))
            peptide.setText(which, value);
    }

    void field(zv_linker_site& link) {
        const int siteFrom = integer();
        const int siteTo = integer();
        const int modFrom = integer();
        const int modTo = integer();
        const auto from = static_cast<zv_peptide::PSM>(integer());
        const auto to = static_cast<zv_peptide::PSM>(integer());
        // The constructor takes the values in another order than the text holds them, hence the
        // named locals above.
        link = {from, to, siteFrom, siteTo, modFrom, modTo, hexToDouble(token())};
    }

    // Takes the token that the Writer put there and stores nothing: a text with another number at
    // this place is unsound.
    void constant(int value) { require(integer() == value); }

    // Needs VarMods to have been read into the peptide already, as its length is handed to the
    // links: in the second place for a beta peptide, in the first for the others.
    void loopLinks(linearPeptideData_t& peptide, zv_peptide::PSM part) {
        zv_linker_site_vector links;
        // The test of sound_ ends the loop at the first bad token, so a damaged count of millions
        // stops where the text does.
        for (int count = integer(); count > 0 && sound_; --count) {
            zv_linker_site link;
            field(link);
            links.push(link);
        }
        const int length = static_cast<int>(peptide.text(PeptideText::VarMods).size());
        const bool isBeta = part == zv_peptide::PSM_CROSSLINK_BETA;
        links.setVarModsStrLengths(isBeta ? 0 : length, isBeta ? length : 0);
        peptide.setLoopLinks(links);
    }

    bool sound() const { return sound_; }

private:
    // Once false, sound_ stays false, whatever is read later.
    void require(bool condition) { sound_ = sound_ && condition; }

    std::string_view token() {
        const std::string_view value = takeField(rest_, ' ');
        // An empty token means that the text has run out or that two spaces meet; an empty string
        // still has its star.
        require(!value.empty());
        return value;
    }

    int integer() {
        const auto value = parseInteger(token());
        require(value.has_value());
        // A bad number reads as 0, so that the walk can go on to its end and the failure shows in
        // sound_ alone.
        return value.value_or(0);
    }

    std::string string() {
        const std::string_view escaped = token();
        require(escaped.ends_with('*'));
        std::string value;
        // Stops before the closing star. In "a%20b*" the digits 2 and 0 give 2 * 16 + 0 = 32, a
        // space, and the index then skips both.
        for (std::size_t i = 0; i + 1 < escaped.size(); ++i) {
            if (escaped[i] == '%' && i + 2 < escaped.size()) {
                value += static_cast<char>(hexDigitValue(escaped[i + 1]) * 16 +
                                           hexDigitValue(escaped[i + 2]));
                i += 2;
            } else {
                value += escaped[i];
            }
        }
        return value;
    }

    std::string_view rest_;
    bool sound_ = true;
};

// Each layout is stated once, and walked by a Writer or by a Reader.

void linearLayout(auto& io, auto& spectrum, auto& peptide) {
    using enum PeptideText;
    // A change of order or of fields here changes the text for both directions, so texts stored
    // before it no longer match. VarMods has to stay ahead of the loop links. Substituted is not
    // stored for a linear peptide.
    io.field(peptide.missedCleavages);
    io.field(peptide.mrCalc);
    io.field(spectrum.delta);
    io.field(spectrum.observed);
    io.field(spectrum.charge);
    io.field(spectrum.numIonsMatched);
    io.field(peptide, Peptide);
    io.field(spectrum.peaksUsedFromIons1);
    for (const PeptideText which : {VarMods, SummedMods, LocalMods})
        io.field(peptide, which);
    io.field(spectrum.seriesUsed);
    io.field(spectrum.peaksUsedFromIons2);
    io.field(spectrum.peaksUsedFromIons3);
    for (const PeptideText which :
         {PrimaryNl, Ambiguity, Component, SummedModsNl, LocalModsNl, ParsedLocalMods, MonoLink})
        io.field(peptide, which);
    io.loopLinks(peptide, zv_peptide::PSM_COMPLETE);
}

// Used for alpha and beta alike, with `part` telling the Reader which it is. Peptide must precede
// Substituted, and VarMods the loop links.
void linkedPeptideLayout(auto& io, auto& peptide, zv_peptide::PSM part) {
    using enum PeptideText;
    io.field(peptide.missedCleavages);
    io.field(peptide.mrCalc);
    for (const PeptideText which :
         {Peptide, VarMods, SummedMods, PrimaryNl, SummedModsNl, LocalModsNl, Ambiguity,
          Substituted, Component, LocalMods, ParsedLocalMods, MonoLink})
        io.field(peptide, which);
    io.loopLinks(peptide, part);
}

void crosslinkedLayout(auto& io, auto& spectrum, auto& alpha, auto& beta, auto& link) {
    io.field(spectrum.delta);
    io.field(spectrum.observed);
    io.field(spectrum.charge);
    io.field(spectrum.numIonsMatched);
    io.field(spectrum.peaksUsedFromIons1);
    io.field(spectrum.seriesUsed);
    io.field(spectrum.peaksUsedFromIons2);
    io.field(spectrum.peaksUsedFromIons3);
    // These two numbers are the same in every crosslinked text, and the Reader checks them before
    // it comes to the link.
    io.constant(kLinkedPeptides);
    io.constant(kIntactLinks);
    io.field(link);
    linkedPeptideLayout(io, alpha, zv_peptide::PSM_CROSSLINK_ALPHA);
    linkedPeptideLayout(io, beta, zv_peptide::PSM_CROSSLINK_BETA);
}

} // namespace

// The const arguments make the layout's `auto&` parameters const too; the reading functions pass
// plain objects to the same layout, to be filled.
std::string storedText(const reloadableData_t& spectrum, const linearPeptideData_t& peptide) {
    Writer writer;
    linearLayout(writer, spectrum, peptide);
    return writer.take();
}

std::string storedText(const reloadableData_t& spectrum, const linearPeptideData_t& alpha,
                       const linearPeptideData_t& beta, const zv_linker_site& link) {
    Writer writer;
    crosslinkedLayout(writer, spectrum, alpha, beta, link);
    return writer.take();
}

std::unique_ptr<zv_peptide_impl_reloadable> readStoredLinear(std::string_view text) {
    Reader reader(text);
    reloadableData_t spectrum;
    linearPeptideData_t peptide;
    linearLayout(reader, spectrum, peptide);
    if (!reader.sound())
        return nullptr;
    if (const std::string_view ambiguity = peptide.text(PeptideText::Ambiguity); !ambiguity.empty())
        peptide.setAmbiguity(ambiguity);
    return std::make_unique<zv_peptide_impl_reloadable_linear>(std::move(spectrum),
                                                               std::move(peptide));
}

std::unique_ptr<zv_peptide_impl_reloadable>
readStoredCrosslinked(std::string_view text, int query, const zentavo::zv_vorlexresults* results) {
    Reader reader(text);
    reloadableData_t spectrum;
    linearPeptideData_t alpha;
    linearPeptideData_t beta;
    zv_linker_site link;
    crosslinkedLayout(reader, spectrum, alpha, beta, link);
    if (!reader.sound())
        return nullptr;
    // The complete peptide is not in the text but is made from both parts, so this must come
    // before alpha and beta are moved from below.
    linearPeptideData_t complete = zv_peptide_impl_reloadable_crosslinked::makeCompleteData(
        alpha, beta, query, link.getLinkerMass(), results);
    return std::make_unique<zv_peptide_impl_reloadable_crosslinked>(
        std::move(spectrum), std::move(complete), std::move(alpha), std::move(beta), link);
}

} // namespace kestrix_internal
