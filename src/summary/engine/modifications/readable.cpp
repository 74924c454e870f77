// The modifications of one match as a line for a report: "2 Oxidation (M); Phospho (ST)".

#include "kestrix/chemistry/modification.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "summary/engine/modifications/position_codes.hpp"
#include "summary/engine/results_engine.hpp"

#include <algorithm>

namespace kestrix_internal {

using zentavo::zv_linker_site;

namespace {

// Limits both the number of decimals and the length of the finished delta text, where the leading
// space, brackets and sign count too: " [+15.9949]" takes 11 characters.
constexpr std::size_t kMaxDeltaTextLength = 19;

/// Builds the line, and collects the names in it for a caller who wants them.
class ModificationLine {
public:
    explicit ModificationLine(std::set<std::string>* names = nullptr) : names_(names) {}

    void add(std::string_view entry) {
        // An empty entry leaves the line unchanged, so callers can pass on the result of a lookup
        // that found nothing without leaving a stray separator.
        if (!text_.empty() && !entry.empty())
            text_ += "; ";
        text_ += entry;
    }

    void addCounted(int count, const std::string& name) {
        // A count of 1 is left out: 2 gives "2 Oxidation (M)", 1 gives "Oxidation (M)".
        add(count > 1 ? concat(std::to_string(count), ' ', name) : name);
        noteName(name);
    }

    // Separate from add() because a link's entry holds more than its name. The set receives the
    // bare name, without count or sites, and repeats collapse.
    void noteName(const std::string& name) {
        if (names_ != nullptr)
            names_->insert(name);
    }

    const std::string& text() const { return text_; }

private:
    std::string text_;
    // Not owned; null when the caller does not want the names.
    std::set<std::string>* names_;
};

/// "Xlink:DSS[A]" of "Xlink:DSS[A] (K)".
std::string withoutSites(const std::string& title) {
    // Searching from the end keeps earlier brackets in the title. In "Xlink:DSS[A] (K)" the
    // bracket is at index 13, so the first 12 characters remain and the space goes too.
    const std::size_t open = title.rfind('(');
    // The test for open > 0 must come before title[open - 1]. A bracket with no space before it
    // belongs to the name, and the title is then returned whole.
    const bool endsWithSites = open != std::string::npos && open > 0 && title[open - 1] == ' ' &&
                               title.find(')', open) != std::string::npos;
    return endsWithSites ? title.substr(0, open - 1) : title;
}

/// "K5" for a residue, and brackets for the termini.
std::string siteText(std::string_view sequence, int position) {
    // Position 0 is the start of the peptide, 1 to n are its residues and n + 1 is its end. For
    // "PEPTIDEK", 8 gives "K8", 9 gives "]", and 10 or a negative position gives "?".
    if (position == 0)
        return "[";
    if (position > 0 && position <= std::ssize(sequence))
        return sequence[position - 1] + std::to_string(position);
    return position == std::ssize(sequence) + 1 ? "]" : "?";
}

/// Writes the variable modifications and links of one part of a match.
class VarModWriter {
public:
    // Keeps references to the file, the match and the line, and a view of varMods, so these must
    // outlive the writer.
    VarModWriter(const zv_vorlexresfilebase& resfile, const zv_peptide& match, zv_peptide::PSM part,
                 std::string_view varMods, ModificationLine& line)
        : resfile_(resfile), match_(match), part_(part), varMods_(varMods),
          monoLinks_(match.getMonoLinkStr(part)), links_(match), line_(line) {}

    void addModifications(std::string_view summedMods) {
        // Indexed directly by modification number, hence one element more than the highest number.
        std::array<int, kHighestModNumber + 1> counts{};
        std::map<std::string, int> monoLinkCounts;
        for (int position = 0; position < std::ssize(varMods_); ++position) {
            const int number = modNumberAt(varMods_, position);
            // Ends of links are left to addLinks(); counted here as well, a linked site would
            // appear twice in the line.
            if (number == 0 || links_.endAt(part_, position))
                continue;
            // Mono-links are counted by title rather than number, because the lookup also depends
            // on the mono-link string: one variable modification number can stand for several
            // titles.
            if (const auto* monoLink = monoLinkAt(position))
                ++monoLinkCounts[monoLink->getMonoLinkTitle()];
            else
                ++counts[number];
        }
        for (const char code : summedMods)
            ++counts[varModCharToNumber(code)];

        // Entries come out in order of modification number, and the mono-links follow in order of
        // title.
        for (int number = 1; number <= kHighestModNumber; ++number) {
            if (counts[number] > 0)
                line_.addCounted(counts[number], nameOf(number));
        }
        for (const auto& [title, count] : monoLinkCounts)
            line_.addCounted(count, title);
    }

    void addLinks() {
        for (const zv_linker_site& link : links_.loops.toVector())
            addLoopLink(link);
        for (const zv_linker_site& link : links_.intact.toVector())
            addIntactLink(link);
    }

private:
    std::string nameOf(int number) const { return resfile_.params().getVarModsName(number); }

    const zentavo::zv_modification* monoLinkAt(int position) const {
        // An empty mono-link string means there is nothing to index, so this test must come before
        // the lookup, which reads both strings at the same position.
        if (monoLinks_.empty() || modCodeAt(varMods_, position) == kNoModCode)
            return nullptr;
        return resfile_.getMonoLinkModification(modNumberAt(varMods_, position),
                                                modNumberAt(monoLinks_, position));
    }

    void addLoopLink(const zv_linker_site& link) {
        // The complete match shows every loop link; a single part shows those with both ends
        // inside it.
        if (part_ != PSM_COMPLETE && (link.getLinkFrom() != part_ || link.getLinkTo() != part_))
            return;
        // Sites are counted within their own peptide, but in the complete match beta follows
        // alpha. With an alpha string of length 10, beta's site 3 becomes 13. When beta is written
        // by itself, no shift is needed.
        const bool followsAlpha = part_ == PSM_COMPLETE && link.getLinkFrom() == PSM_CROSSLINK_BETA;
        const double offset = followsAlpha ? links_.loops.getAlphaVarModsStrLength() : 0;
        const int from = saturatingCast(link.getSiteFrom() + offset);
        const int to = saturatingCast(link.getSiteTo() + offset);

        // Either end may carry the modification code; the second is tried when the first has none.
        const auto* monoLink = monoLinkAt(modCodeAt(varMods_, from) != kNoModCode ? from : to);
        std::string name = monoLink != nullptr ? withoutSites(monoLink->getMonoLinkTitle()) : "";
        // Without a mono-link title the link takes the name of its variable modification.
        if (name.empty())
            name = nameOf(link.getVarModIdxFrom());
        const std::string sequence = match_.getPeptideStr(true, part_);
        // Gives, for example, "K2<-Xlink:DSS[A]->K7". Each loop is an entry of its own, with no
        // count.
        line_.add(concat(siteText(sequence, from), "<-", name, "->", siteText(sequence, to)));
        line_.noteName(name);
    }

    // The complete match names both ends and their peptides. A single part can show just its own
    // end, so it gets the shorter "intact crosslink" form with that end's name.
    void addIntactLink(const zv_linker_site& link) {
        const std::string from = nameOf(link.getVarModIdxFrom());
        const std::string to = nameOf(link.getVarModIdxTo());
        const auto place = [](zv_peptide::PSM end) {
            return end == PSM_CROSSLINK_ALPHA ? " in alpha" : " in beta";
        };
        if (part_ == PSM_COMPLETE) {
            line_.add(concat(from, place(link.getLinkFrom()), " crosslinked with ", to,
                             place(link.getLinkTo())));
            line_.noteName(from);
            line_.noteName(to);
        } else if (link.getLinkFrom() == part_ || link.getLinkTo() == part_) {
            line_.add("intact crosslink " + (link.getLinkFrom() == part_ ? from : to));
        }
    }

    const zv_vorlexresfilebase& resfile_;
    const zv_peptide& match_;
    zv_peptide::PSM part_;
    std::string_view varMods_;
    std::string monoLinks_;
    MatchLinks links_;
    ModificationLine& line_;
};

} // namespace

std::string zv_vorlexresultsbase::getReadableVarMods(int query, int rank, int numDecimalPlaces,
                                                     zv_peptide::PSM part) const {
    if (!checkCreated("kestrix_internal::zv_vorlexresultsbase::getReadableVarMods", CT_LOADQUERIES))
        return {};
    const zv_peptide match = getPeptide(query, rank);
    // These stay 0 when getVarModsForQP() returns early, since it writes them after its test for
    // empty strings. They decide whether the error-tolerant and library entries are added below.
    int numErrTol = 0;
    int numLibrary = 0;
    ModificationLine line;
    line.add(getVarModsForQP(query, rank, match, part, &numErrTol, &numLibrary));
    line.add(getLocalModsForQP(query, rank, match, part));
    if (numErrTol > 0) {
        const int decimals = std::min<int>(numDecimalPlaces, kMaxDeltaTextLength);
        // The sign is written for gains too: 15.9949 with two decimals becomes " [+15.99]".
        const std::string delta = formatText(" [%+.*f]", decimals, getErrTolModDelta(query, rank));
        line.addCounted(numErrTol,
                        getErrTolModName(query, rank) + delta.substr(0, kMaxDeltaTextLength));
    }
    if (numLibrary > 0)
        line.add(getLibraryModsForQP(query, rank, match));
    return line.text();
}

std::string zv_vorlexresultsbase::getVarModsForQP(int /*query*/, int /*rank*/,
                                                  const zv_peptide& match, zv_peptide::PSM part,
                                                  int* numErrTol, int* numLibrary,
                                                  std::set<std::string>* names) const {
    const std::string varMods = match.getVarModsStr(part);
    const std::string summedMods = match.getSummedModsStr(part);
    if (varMods.empty() && summedMods.empty())
        return {};
    // Counts a code in both strings, so that a modification without a listed site is included.
    const auto count = [&](char code) {
        return static_cast<int>(std::ranges::count(varMods, code) +
                                std::ranges::count(summedMods, code));
    };
    if (numErrTol != nullptr)
        *numErrTol = count(kErrTolModCode);
    if (numLibrary != nullptr)
        *numLibrary = count(kLibraryModCode);

    ModificationLine line(names);
    // The writer refers to varMods and line, so both are declared before it and live until the
    // text is returned.
    VarModWriter writer(resfile_, match, part, varMods, line);
    writer.addModifications(summedMods);
    writer.addLinks();
    return line.text();
}

std::string zv_vorlexresultsbase::getLocalModsForQP(int query, int /*rank*/,
                                                    const zv_peptide& match, zv_peptide::PSM part,
                                                    std::set<std::string>* names) const {
    const std::string localMods = match.getLocalModsStr(part);
    if (!contains(localMods, kNoModCode))
        return {};
    const std::vector<std::string>& titles = formatAccess().lookupParsedIT_MODS(query);
    ModificationLine line(names);
    // Numbers start at 1 and titles at index 0, so number 1 takes titles[0]. The projection turns
    // each character into its number before comparing; numbers beyond the list add nothing.
    for (int number = 1; number <= std::ssize(titles); ++number) {
        if (const auto count = std::ranges::count(localMods, number, varModCharToNumber))
            line.addCounted(static_cast<int>(count), titles[number - 1]);
    }
    return line.text();
}

std::string zv_vorlexresultsbase::getLibraryModsForQP(int query, int rank, const zv_peptide& match,
                                                      std::set<std::string>* names) const {
    bool anyMods = false;
    const std::vector<int> numbers = getSlModifiedPositions(match, query, rank, anyMods);
    if (!anyMods)
        return {};
    std::map<std::string, int> counts;
    // Counting by name merges different numbers that share one name into a single entry.
    for (const int number : numbers)
        ++counts[resfile_.params().getLibraryModName(number)];
    // Numbers without a name gathered under the empty string. Left in, two of them would print as
    // a bare count.
    counts.erase("");

    ModificationLine line(names);
    for (const auto& [name, count] : counts)
        line.addCounted(count, name);
    return line.text();
}

} // namespace kestrix_internal
