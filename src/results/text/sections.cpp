// Reading the sections of a text results file, across the files appended to it.

#include "platform/numbers.hpp"
#include "platform/prefetch.hpp"
#include "results/text/text_file_state.hpp"
#include "results/text/text_results_access.hpp"

#include <algorithm>

namespace kestrix_internal {
namespace {

/// The keys of a summary section that belong to the query whose number follows them.
constexpr std::string_view kPrecursorStems[] = {"qmass",     "qexp",       "qmatch",
                                                "qplughole", "qintensity", "qionmobility"};

/// A key cut around its first number: "q", 12 and "_p1".
struct NumberedKey {
    std::string_view stem;
    int number = 0;
    std::string_view rest;
};

/// Nothing unless the number in the key is that of a query.
std::optional<NumberedKey> splitQueryKey(std::string_view key, Body body) {
    const std::size_t digits = key.find_first_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos)
        return std::nullopt;
    const auto number = readInteger(key.substr(digits));
    const NumberedKey split{key.substr(0, digits), number.value,
                            key.substr(digits + number.length)};
    const auto isStem = [&](std::string_view stem) { return equalsIgnoringCase(stem, split.stem); };
    if ((body == Body::Matches && split.rest.starts_with('_')) ||
        (body == Body::Precursors && std::ranges::any_of(kPrecursorStems, isStem)))
        return split;
    return std::nullopt;
}

int copyValue(const std::string& value, char* buffer, int size) {
    if (buffer != nullptr && size > 0)
        buffer[value.copy(buffer, size - 1)] = '\0';
    return static_cast<int>(value.size());
}

} // namespace

TextResultsAccess::Location TextResultsAccess::locate(const File& file, int query) {
    const TextFileState& state = *file.state_;
    int ownQuery = 0;
    int fileId = 0;
    if (state.appended.empty() || !file.getSrcQueryAndFileIdForMultiFile(query, ownQuery, fileId) ||
        fileId == 1)
        return {state.store.get(), query};
    return {state.appended[fileId - 2]->state_->store.get(), ownQuery};
}

void TextResultsAccess::readMatchLines(const File& file, Section part, int query, KeyLines& lines,
                                       int rank) {
    lines.clear();
    // Loading a match reads its query's observed charge once its lines are read, from a slot that
    // is seldom in the processor's cache: it is fetched while they are read.
    const std::vector<int>& charges = file.state_->precursors.charges;
    if (query >= 1 && query <= std::ssize(charges))
        prefetchMemory(&charges[static_cast<std::size_t>(query - 1)], sizeof(int));
    const Location location = locate(file, query);
    if (location.store != nullptr && isSection(part) && bodyOf(part) == Body::Matches)
        location.store->addQueryMatches(part, location.query, lines, rank);
}

void TextResultsAccess::prefetchQuery(const File& file, int query) {
    Precursors& precursors = file.state_->precursors;
    if (query < 1 || query > std::ssize(precursors.charges))
        return;
    const auto at = static_cast<std::size_t>(query - 1);
    prefetchMemory(&precursors.mzs[at], sizeof(double));
    prefetchMemory(&precursors.charges[at], sizeof(int));
    if (const Location location = locate(file, query); location.store != nullptr)
        location.store->prefetchQuery(location.query);
}

void TextResultsAccess::readSection(const File& file, Section part, KeyLines& lines) {
    lines.clear();
    if (file.doesSectionExist(part))
        file.state_->store->addLines(sectionPart(part), /*withPeaks=*/true, lines);
}

void TextResultsAccess::readQuerySection(const File& file, int query, bool withPeaks,
                                         KeyLines& lines) {
    lines.clear();
    if (query < 1 || query > file.getNumQueries())
        return;
    const Location location = locate(file, query);
    if (location.store != nullptr)
        location.store->addLines(queryPart(location.query), withPeaks, lines);
}

std::string_view TextResultsAccess::sectionValue(const File& file, Section part,
                                                 std::string_view key, std::string& buffer) {
    const TextFileState& state = *file.state_;
    if (state.store == nullptr || !isSection(part))
        return {};
    const PartId id = sectionPart(part);
    if (state.appended.empty())
        return state.store->value(id, key, buffer);

    if (const auto split = splitQueryKey(key, bodyOf(part))) {
        const Location location = locate(file, split->number);
        if (location.store == nullptr)
            return {};
        return location.store->value(id, concat(numbered(split->stem, location.query), split->rest),
                                     buffer);
    }
    std::string_view value = state.store->value(id, key, buffer);
    if (part == File::SEC_PROTEINS) {
        for (auto other = state.appended.begin(); value.empty() && other != state.appended.end();
             ++other)
            value = (*other)->state_->store->value(id, key, buffer);
    }
    return value;
}

std::string TextResultsAccess::sectionText(const File& file, Section part) {
    if (!file.doesSectionExist(part))
        return {};
    std::string buffer;
    const std::string_view text = file.state_->store->body(sectionPart(part), buffer);
    return std::string(text.substr(0, text.find('\0')));
}

bool TextResultsAccess::readsThroughIndex(const File& file) {
    return (file.flags_ & File::RESFILE_USE_CACHE) != 0;
}

void TextResultsAccess::lookAtFilesNow(const File& file) {
    if (file.state_->store != nullptr)
        file.state_->store->lookAtFileNow();
    for (const auto& appended : file.state_->appended)
        lookAtFilesNow(*appended);
}

bool TextResultsAccess::isUnchanged(const File& file, int query) {
    const Location location = locate(file, query);
    return location.store != nullptr && location.store->isUnchanged();
}

bool TextResultsAccess::isWhollyUnchanged(const File& file) {
    const TextFileState& state = *file.state_;
    if (state.store == nullptr || !state.store->isUnchanged())
        return false;
    return std::ranges::all_of(state.appended, [](const std::unique_ptr<File>& appended) {
        return appended->state_->store != nullptr && appended->state_->store->isUnchanged();
    });
}

std::string_view TextResultsAccess::lineAt(const File& file, int query, std::int64_t offset,
                                           std::string& buffer) {
    const Location location = locate(file, query);
    return location.store != nullptr ? location.store->lineInFile(offset, buffer)
                                     : std::string_view();
}

std::string_view TextResultsAccess::textAt(const File& file, int query, std::int64_t begin,
                                           std::int64_t end, std::string& buffer) {
    const Location location = locate(file, query);
    return location.store != nullptr ? location.store->textInFile({begin, end}, buffer)
                                     : std::string_view();
}

std::optional<std::pair<std::int64_t, std::int64_t>>
TextResultsAccess::matchLinesAt(const File& file, Section part, int query) {
    const Location location = locate(file, query);
    if (location.store == nullptr || !isSection(part) || bodyOf(part) != Body::Matches)
        return std::nullopt;
    const auto extent = location.store->queryMatchesInFile(part, location.query);
    if (!extent)
        return std::nullopt;
    return std::pair(extent->begin, extent->end);
}

void TextResultsAccess::releasePages(const File& file) {
    if (file.state_->store != nullptr)
        file.state_->store->releasePages();
    for (const auto& appended : file.state_->appended)
        releasePages(*appended);
}

std::string TextResultsAccess::enumerateSectionKeys(const File& file, Section part, int n,
                                                    int* lastIndex, std::int64_t* lastOffset) {
    if (n < 1 || !file.doesSectionExist(part))
        return {};
    const bool hinted = lastIndex != nullptr && lastOffset != nullptr;
    const bool resume = hinted && *lastIndex > 1 && n >= *lastIndex && *lastOffset > 0;
    std::int64_t position = resume ? *lastOffset : 0;
    std::string buffer;
    for (int next = resume ? *lastIndex : 1;;) {
        std::string_view text = file.state_->store->lineAt(sectionPart(part), position, buffer);
        if (text.empty())
            return {};
        position += std::ssize(text);
        const std::string_view key = splitKeyLine(takeTextLine(text), bodyOf(part)).key;
        if (key.empty() || next++ < n)
            continue;
        if (hinted) {
            *lastIndex = next;
            *lastOffset = position;
        }
        return std::string(key);
    }
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

namespace {

struct MatchSections {
    Section peptides;
    Section summary;
};

/// By kind of match.
constexpr MatchSections kMatchSections[zv_psm_types::N_PSM_TYPES] = {
    {TextFile::SEC_PEPTIDES, TextFile::SEC_SUMMARY},
    {TextFile::SEC_DECOYPEPTIDES, TextFile::SEC_DECOYSUMMARY},
    {TextFile::SEC_ERRTOLPEPTIDES, TextFile::SEC_ERRTOLSUMMARY},
    {TextFile::SEC_ERRTOLDECOYPEPTIDES, TextFile::SEC_ERRTOLDECOYSUMMARY},
    {TextFile::SEC_LIBRARYPEPTIDES, TextFile::SEC_LIBRARYSUMMARY},
    {TextFile::SEC_CROSSLINK_PEPTIDES, TextFile::SEC_CROSSLINK_SUMMARY},
};

MatchSections sectionsOf(zv_psm_types::PSM_TYPE psmType) {
    const bool known = psmType >= 0 && psmType < zv_psm_types::N_PSM_TYPES;
    return known ? kMatchSections[psmType] : MatchSections{};
}

} // namespace

std::string zv_vorlexresfile_dat::getSectionName(section part) {
    return std::string(isSection(part) ? kSections[part].name : "(unknown section)");
}

Section zv_vorlexresfile_dat::getPeptideSection(zv_psm_types::PSM_TYPE psmType) {
    return sectionsOf(psmType).peptides;
}

Section zv_vorlexresfile_dat::getSummarySection(zv_psm_types::PSM_TYPE psmType) {
    return sectionsOf(psmType).summary;
}

bool zv_vorlexresfile_dat::doesSectionExist(section part) const {
    return state_->store != nullptr && isSection(part) && state_->store->has(sectionPart(part));
}

std::string zv_vorlexresfile_dat::getSectionValueStr(section part, const char* key) const {
    // A value that a caller asks for alone may come just after the file changed.
    TextResultsAccess::lookAtFilesNow(*this);
    std::string buffer;
    return std::string(TextResultsAccess::sectionValue(*this, part, viewOf(key), buffer));
}

int zv_vorlexresfile_dat::getSectionValueInt(section part, const char* key) const {
    // A value that a caller asks for alone may come just after the file changed.
    TextResultsAccess::lookAtFilesNow(*this);
    std::string buffer;
    return strToInt(TextResultsAccess::sectionValue(*this, part, viewOf(key), buffer));
}

double zv_vorlexresfile_dat::getSectionValueDouble(section part, const char* key) const {
    // A value that a caller asks for alone may come just after the file changed.
    TextResultsAccess::lookAtFilesNow(*this);
    std::string buffer;
    return toDouble(TextResultsAccess::sectionValue(*this, part, viewOf(key), buffer));
}

int zv_vorlexresfile_dat::getSectionValue(section part, const char* key, char* buffer,
                                          int size) const {
    return copyValue(getSectionValueStr(part, key), buffer, size);
}

std::string zv_vorlexresfile_dat::getQuerySectionValueStr(int query, const char* key) const {
    if (query < 1 || query > numQueries_)
        return {};
    const auto location = TextResultsAccess::locate(*this, query);
    if (location.store == nullptr)
        return {};
    location.store->lookAtFileNow();
    std::string buffer;
    return std::string(location.store->value(queryPart(location.query), viewOf(key), buffer));
}

int zv_vorlexresfile_dat::getQuerySectionValueInt(int query, const char* key) const {
    return toInt(getQuerySectionValueStr(query, key));
}

double zv_vorlexresfile_dat::getQuerySectionValueDouble(int query, const char* key) const {
    return toDouble(getQuerySectionValueStr(query, key));
}

int zv_vorlexresfile_dat::getQuerySectionValue(int query, const char* key, char* buffer,
                                               int size) const {
    return copyValue(getQuerySectionValueStr(query, key), buffer, size);
}

} // namespace zentavo
