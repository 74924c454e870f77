/*
 * Turns the text of a peptides section into lines that can be asked for by rank, key and part, and
 * keeps the latest of them for reuse. A successful read ends in takeLines(), which parses the keys
 * and groups the lines by rank, so that values() can search them. The values are views into text
 * that the QueryLines object keeps or relies on, so they must not outlive it. RecentQueries
 * therefore hands out shared pointers, and refills an object only when nobody else holds it. Its
 * slots, one for each section, hold whole queries; a separate object holds a single match.
 */
#include "summary/text/match_lines.hpp"

#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "results/text/format.hpp"
#include "results/text/text_results_access.hpp"
#include "summary/text/field_reader.hpp"

#include <algorithm>
#include <optional>
#include <ranges>
#include <utility>

namespace kestrix_internal {

using zentavo::zv_errs;
using zentavo::zv_peptide;

namespace {

/// The commonest come first.
constexpr std::pair<std::string_view, MatchKey> kSuffixes[] = {
    {"", MatchKey::Main},
    {"_terms", MatchKey::Terms},
    {"_db", MatchKey::Databases},
    {"_primary_nl", MatchKey::PrimaryNl},
    {"_comp", MatchKey::Component},
    {"_subst", MatchKey::Substitutions},
    {"_id", MatchKey::LibraryEntries},
    {"_sequence", MatchKey::Sequence},
    {"_linked_sites", MatchKey::LinkedSites},
    {"_summed_mods", MatchKey::SummedMods},
    {"_summed_primary_nl", MatchKey::SummedModsNl},
    {"_local_mods", MatchKey::LocalMods},
    {"_local_primary_nl", MatchKey::LocalModsNl},
    {"_monolink", MatchKey::MonoLink},
    {"_looplinked_sites", MatchKey::LoopLinks},
};

// The whole suffix must match, in any letter case: "_TERMS" is found, "_termsx" is not. Part
// numbers must be off already, since the table has none.
std::optional<MatchKey> keyOfSuffix(std::string_view suffix) {
    if (suffix.empty())
        return MatchKey::Main;
    if (suffix.front() != '_')
        return std::nullopt;
    for (const auto& [text, key] : kSuffixes) {
        if (equalsIgnoringCase(suffix, text))
            return key;
    }
    return std::nullopt;
}

std::string_view suffixOfPart(zv_peptide::PSM part) {
    switch (part) {
    case zv_peptide::PSM_CROSSLINK_ALPHA:
        return "_1";
    case zv_peptide::PSM_CROSSLINK_BETA:
        return "_2";
    default:
        return "";
    }
}

/// Takes "_1" or "_2" off the end of a key.
zv_peptide::PSM takePart(std::string_view& suffix) {
    // A bare "_1" leaves an empty suffix, which stands for the main line of the alpha peptide.
    for (const auto part : {zv_peptide::PSM_CROSSLINK_ALPHA, zv_peptide::PSM_CROSSLINK_BETA}) {
        if (suffix.ends_with(suffixOfPart(part))) {
            suffix.remove_suffix(suffixOfPart(part).size());
            return part;
        }
    }
    return zv_peptide::PSM_COMPLETE;
}

/// What the key of a match's line says, after its "q12_": "p3_terms_1" is the terms of the alpha
/// peptide of rank 3.
struct RankKey {
    int rank;
    MatchKey key;
    std::uint8_t part;
};

std::optional<RankKey> rankKeyOf(std::string_view name) {
    // Up to this many digits the rank cannot overflow.
    constexpr std::size_t kSafeDigits = 9;
    // The length is tested before the characters are looked at. Ranks begin at 1 and have no
    // leading zeros, so "p0" and "p01" are not taken.
    if (name.size() < 2 || asciiLower(name[0]) != 'p' || name[1] < '1' || name[1] > '9')
        return std::nullopt;
    std::size_t end = 1;
    int rank = 0;
    while (end < name.size() && end <= kSafeDigits && isAsciiDigit(name[end]))
        rank = rank * 10 + (name[end++] - '0');
    if (end < name.size() && isAsciiDigit(name[end])) {
        const auto number = readInteger(name.substr(1));
        rank = number.value;
        end = 1 + number.length;
    }
    std::string_view suffix = name.substr(end);
    // The two commonest lines, matched exactly before the search that ignores letter case.
    if (suffix.empty())
        return RankKey{rank, MatchKey::Main, zv_peptide::PSM_COMPLETE};
    if (suffix == "_terms")
        return RankKey{rank, MatchKey::Terms, zv_peptide::PSM_COMPLETE};
    // takePart() shortens `suffix`, so it must come before the look-up: "_terms_2" becomes the
    // beta part and "_terms".
    const auto part = static_cast<std::uint8_t>(takePart(suffix));
    if (const auto key = keyOfSuffix(suffix))
        return RankKey{rank, *key, part};
    return std::nullopt;
}

} // namespace

// The satellite's name comes without its underscore: query 12, rank 3, "terms" and the alpha part
// give "q12_p3_terms_1". The look-up goes to the file, not to lines already split.
std::string MatchSource::value(std::string_view satellite, zv_peptide::PSM part) const {
    const std::string key = concat('q', std::to_string(query), "_p", std::to_string(rank),
                                   satellite.empty() ? "" : "_", satellite, suffixOfPart(part));
    return file.getSectionValueStr(section(), key.c_str());
}

void QueryLines::read(const MatchSource& source) {
    // The lines of the last read may view this text, so nothing may use them until takeLines() has
    // replaced them.
    heldText_.reset();
    TextResultsAccess::readMatchLines(source.file, source.section(), source.query, text_);
    takeLines(source.query);
}

void QueryLines::readRank(const MatchSource& source) {
    heldText_.reset();
    TextResultsAccess::readMatchLines(source.file, source.section(), source.query, text_,
                                      source.rank);
    takeLines(source.query);
}

bool QueryLines::readAt(const MatchSource& source, const MatchLineExtent& extent) {
    heldText_.reset();
    const std::string_view text = TextResultsAccess::textAt(source.file, source.query, extent.first,
                                                            extent.end, text_.buffer());
    return takeMatchLines(source, text, extent.first);
}

bool QueryLines::readFrom(const MatchSource& source, const MatchLineExtent& extent,
                          std::string_view text) {
    // Copied, so that the views do not depend on how long whoever read it keeps it.
    heldText_.reset();
    text_.buffer().assign(text);
    return takeMatchLines(source, text_.buffer(), extent.first);
}

bool QueryLines::readFrom(const MatchSource& source, const MatchLineExtent& extent,
                          std::string_view text, std::shared_ptr<const std::string> owner) {
    heldText_ = std::move(owner);
    return takeMatchLines(source, text, extent.first);
}

void QueryLines::clear() {
    text_.clear();
    heldText_.reset();
    lines_.clear();
    query_ = 0;
    charge.reset();
}

bool QueryLines::takeMatchLines(const MatchSource& source, std::string_view text,
                                std::int64_t offset) {
    // The first line is one of the match's own, and its key gives the query's number in the file
    // that holds it, which is not the summary's where files are appended.
    const int queryInFile = matchPrefixOf(text).query;
    // The lines are then not those of the match, so the caller has to fall back; RecentQueries
    // reads the whole query instead.
    if (queryInFile == 0)
        return false;
    // `text` may lie in this object's own buffer, so the views depend on clear() leaving those
    // characters in place.
    text_.clear();
    addMatchLines(text, offset, queryInFile, text_);
    // The lines are split by the file's number but kept under the summary's: query 512 may be
    // "q12" in its own file, and later requests ask for 512.
    takeLines(source.query);
    return std::ranges::any_of(lines_, [&](const Line& line) {
        return line.rank == source.rank && line.key == MatchKey::Main;
    });
}

void QueryLines::takeLines(int query) {
    query_ = query;
    charge.reset();
    lines_.clear();
    lines_.reserve(text_.size());
    for (std::size_t at = 0; at < text_.size(); ++at) {
        const KeyLine& line = text_[at];
        const std::optional<RankKey> key = rankKeyOf(line.key);
        if (key)
            lines_.push_back({key->rank, key->key, key->part, line.value, text_.offsetInFile(at),
                              text_.endInFile(at)});
    }
    // Grouped by rank, so that values() need not pass the other ranks' lines. A results file
    // writes them so already; the stable sort keeps repeated lines in file order.
    const auto byRank = [](const Line& a, const Line& b) { return a.rank < b.rank; };
    if (!std::ranges::is_sorted(lines_, byRank))
        std::ranges::stable_sort(lines_, byRank);
}

// Runs from the lowest start to the highest end among the rank's lines: 100 to 180 and 181 to 200
// give 100 to 200.
MatchLineExtent QueryLines::extentOf(int rank) const {
    MatchLineExtent extent;
    for (const Line& line : lines_) {
        if (line.rank != rank)
            continue;
        // One line of unknown place spoils the whole extent, since a read by it could miss that
        // line.
        if (line.offset < 0 || line.end < line.offset)
            return {};
        if (extent.empty() || line.offset < extent.first)
            extent.first = line.offset;
        extent.end = std::max(extent.end, line.end);
    }
    return extent;
}

MatchValues QueryLines::values(int rank, zv_peptide::PSM part) const {
    MatchValues values;
    // The binary search needs the order that takeLines() sets up. A rank that is not there gives
    // an empty range, and so empty values.
    const auto ofRank = std::ranges::equal_range(lines_, rank, std::less(), &Line::rank);
    // Backwards, so that the first of repeated lines is the one that stays.
    for (const Line& line : std::views::reverse(ofRank)) {
        if (line.part == part)
            values.set(line.key, line.value);
    }
    return values;
}

void QueryLines::quotedAccessions(std::vector<std::string_view>& accessions) const {
    accessions.clear();
    for (const Line& line : lines_) {
        std::string_view rest = line.key == MatchKey::Main ? line.value : "";
        // Each turn skips past an opening quote and takes what stands before the closing one:
        // `0;"ALBU":0:66:75:1` gives ALBU, and the tail, having no quote, ends the loop. An
        // accession quoted at two ranks is listed twice.
        for (takeField(rest, '"'); !rest.empty(); takeField(rest, '"'))
            accessions.push_back(takeField(rest, '"'));
    }
}

void QueryLines::sequenceFields(std::vector<std::string_view>& sequences) const {
    // The fields before it: missed cleavages, calculated mass, delta, ions matched. A guess need
    // not read them as loading does.
    constexpr int kFieldsBefore = 4;
    sequences.clear();
    for (const Line& line : lines_) {
        if (line.key != MatchKey::Main || line.part != zv_peptide::PSM_COMPLETE)
            continue;
        std::string_view rest = line.value;
        // In "0,1162.62,0.001,6,LVNELTEFAK,12" four turns leave "LVNELTEFAK,12". With too few
        // fields, min() stops the removal at the end of the text, and an empty sequence is added.
        for (int skipped = 0; skipped < kFieldsBefore; ++skipped)
            rest.remove_prefix(std::min(rest.size(), lengthBefore(rest, ',') + 1));
        sequences.push_back(rest.substr(0, lengthBefore(rest, ',')));
    }
}

std::shared_ptr<const QueryLines> RecentQueries::linesOf(const MatchSource& source) {
    std::shared_ptr<QueryLines>& lines = recent_[source.section()];
    // Section and query alone identify what is held, so one RecentQueries can serve only one
    // results file.
    if (lines && lines->query() == source.query)
        return lines;
    // The count is 0 for a slot not yet used and above 1 while a caller holds the lines; both need
    // a new object. Only at 1 can it be refilled without changing the lines under someone.
    if (lines.use_count() != 1)
        lines = std::make_shared<QueryLines>();
    lines->read(source);
    return lines;
}

std::shared_ptr<const QueryLines> RecentQueries::linesOfQueryAt(const MatchSource& source,
                                                                const MatchLineExtent& extent) {
    std::shared_ptr<QueryLines>& lines = recent_[source.section()];
    if (lines && lines->query() == source.query)
        return lines;
    if (lines.use_count() != 1)
        lines = std::make_shared<QueryLines>();
    // `extent` must span all ranks of the query, because what is read stays in the section's slot
    // and answers later requests for any rank.
    if (!lines->readAt(source, extent))
        lines->read(source);
    return lines;
}

std::shared_ptr<const QueryLines> RecentQueries::linesAt(const MatchSource& source,
                                                         const MatchLineExtent& extent) {
    return linesOfOne(source, [&](QueryLines& lines) { return lines.readAt(source, extent); });
}

std::shared_ptr<const QueryLines> RecentQueries::linesOfRank(const MatchSource& source) {
    return linesOfOne(source, [&](QueryLines& lines) {
        lines.readRank(source);
        return true;
    });
}

std::shared_ptr<const QueryLines> RecentQueries::linesIn(const MatchSource& source,
                                                         const MatchLineExtent& extent,
                                                         std::string_view text,
                                                         std::shared_ptr<const std::string> owner) {
    if (const auto& lines = recent_[source.section()]; lines && lines->query() == source.query)
        return lines;
    if (!match_ || match_.use_count() != 1)
        match_ = std::make_shared<QueryLines>();
    // These lines go to `match_` and not to the section's slot, which must hold a whole query.
    if (match_->readFrom(source, extent, text, std::move(owner)))
        return match_;
    return linesOf(source);
}

void RecentQueries::letGoOfMatch() {
    // Clearing an object that a caller still holds would take its lines away, so it is then left
    // alone.
    if (match_ && match_.use_count() == 1)
        match_->clear();
}

template <typename ReadOne>
std::shared_ptr<const QueryLines> RecentQueries::linesOfOne(const MatchSource& source,
                                                            ReadOne readOne) {
    const std::pair<int, int> place(source.section(), source.query);
    if (const auto& lines = recent_[source.section()]; lines && lines->query() == source.query) {
        // Counts only uses of the query that this method last had read whole; lines that came by
        // another route say nothing about the walk.
        if (place == wholeQueryRead_)
            ++wholeQueryUses_;
        return lines;
    }
    // A second match of the query just read says that the walk takes the matches of each query
    // in turn: from then on one read of the whole query serves them all, until one such read
    // serves a single match.
    if (wholeQueryUses_ == 1)
        readsWholeQueries_ = false;
    wholeQueryUses_ = 0;
    const bool secondOfQuery = std::exchange(lastMatchRead_, place) == place;
    if (secondOfQuery || readsWholeQueries_) {
        readsWholeQueries_ = true;
        wholeQueryRead_ = place;
        // The match read alone just before counts as well. Ranks 1 and 2 of query 5 thus make 2
        // and switch whole reads on. Query 6 is then read whole with a count of 1, and if only one
        // match is asked of it, query 7 goes back to a single match.
        wholeQueryUses_ = secondOfQuery ? 2 : 1;
        return linesOf(source);
    }
    if (!match_ || match_.use_count() != 1)
        match_ = std::make_shared<QueryLines>();
    if (readOne(*match_))
        return match_;
    return linesOf(source);
}

std::string fieldOf(std::string_view value, int field) {
    FieldReader fields(value);
    for (int skipped = 0; skipped < field; ++skipped)
        fields.text("");
    return std::string(fields.text(""));
}

int tagDeltaRange(const zentavo::zv_vorlexresfile_dat& file, std::string_view value, RangeEnd end) {
    if (value.empty())
        return -1;
    auto number = readInteger(value);
    // For "12,40" the start is 12, and the end is the 40 after the comma. A lone "12" will do for
    // the start, but for the end it leaves no number and is reported as malformed.
    if (number && end == RangeEnd::End) {
        std::string_view rest = value.substr(number.length);
        number = consumePrefix(rest, ",") ? readInteger(rest) : LeadingNumber<int>();
    }
    if (number)
        return number.value;
    file.setError(zv_errs::ERR_MALFORMED_DRANGE, value);
    return -1;
}

} // namespace kestrix_internal
