#include "kestrix/server_config/taxonomy_file.hpp"

#include "config/file_source.hpp"
#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/section_source.hpp"

#include <algorithm>
#include <utility>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kDefaultFileName = "../config/taxonomy";
constexpr const char* kTitleKey = "Title";
constexpr const char* kIncludeKey = "Include";
constexpr const char* kExcludeKey = "Exclude";
constexpr std::string_view kTitlePrefix = "Title:";
constexpr std::size_t kLineLimit = 32767;
constexpr std::size_t kMaxIdLength = 63;

/// Appends the IDs of a comma-separated list, as far as an empty one. False at a faulty one.
bool readIds(std::string_view list, std::vector<int>& ids) {
    while (!list.empty()) {
        const std::string_view text = trimLeft(takeField(list, ','), kBlanks);
        if (text.empty())
            break;
        const auto id = readInteger(text);
        if (!id || text.size() > kMaxIdLength)
            return false;
        ids.push_back(id.value);
    }
    return true;
}

} // namespace

zv_taxonomychoice::zv_taxonomychoice() {
    setDefaultDelimiter(":");
}

void zv_taxonomychoice::defaultValues() {
    *this = {};
}

void zv_taxonomychoice::copyFrom(const zv_taxonomychoice* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_taxonomychoice::setTitle(const char* title) {
    if (!assignSingleLine(title_, title))
        return;
    // Blanks after the colon were part of the old title, and would become part of the new one.
    if (const int line = findProperty(kTitleKey); getDelimiterByNumber(line) != ":")
        delPropByNumber(line);
    setPropValStringByName(kTitleKey, title, /*atStart=*/true);
}

int zv_taxonomychoice::getNumberOfIncludeTaxonomies() const {
    return countOf(included_);
}

int zv_taxonomychoice::getIncludeTaxonomy(int index) const {
    return valueAt(included_, index);
}

void zv_taxonomychoice::appendIncludeTaxonomy(int id) {
    included_.push_back(id);
    writeIds(kIncludeKey, included_);
}

void zv_taxonomychoice::clearIncludeTaxonomies() {
    included_.clear();
    delProp(kIncludeKey);
}

int zv_taxonomychoice::getNumberOfExcludeTaxonomies() const {
    return countOf(excluded_);
}

int zv_taxonomychoice::getExcludeTaxonomy(int index) const {
    return valueAt(excluded_, index);
}

void zv_taxonomychoice::appendExcludeTaxonomy(int id) {
    excluded_.push_back(id);
    writeIds(kExcludeKey, excluded_);
}

void zv_taxonomychoice::clearExcludeTaxonomies() {
    excluded_.clear();
    delProp(kExcludeKey);
}

void zv_taxonomychoice::writeIds(const char* key, const std::vector<int>& ids) {
    delProp(key);
    appendProperty(key, joinIntegers(ids).c_str(), ": ");
}

zv_taxonomyfile::zv_taxonomyfile() : fileName_(kDefaultFileName) {}

zv_taxonomyfile::zv_taxonomyfile(const char* fileName, const zv_connection_settings* settings)
    : fileName_(viewOf(fileName)) {
    if (settings != nullptr)
        settings_ = *settings;
    read_file();
}

void zv_taxonomyfile::defaultValues() {
    clearAllErrors();
    entries_.clear();
    commentBlocks_.clear();
    if (fileName_.empty())
        fileName_ = kDefaultFileName;
}

void zv_taxonomyfile::copyFrom(const zv_taxonomyfile* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_taxonomyfile::setFileName(const char* fileName) {
    fileName_ = viewOf(fileName);
}

int zv_taxonomyfile::getNumberOfEntries() const {
    return countOf(entries_);
}

const zv_taxonomychoice* zv_taxonomyfile::getEntryByNumber(int index) const {
    return pointerAt(entries_, index);
}

const zv_taxonomychoice* zv_taxonomyfile::getEntryByName(const char* title) const {
    const auto entry = std::ranges::find_if(entries_, [&](const zv_taxonomychoice& choice) {
        return equalsIgnoringCase(choice.title_, viewOf(title));
    });
    return entry != entries_.end() ? &*entry : nullptr;
}

void zv_taxonomyfile::appendEntry(const zv_taxonomychoice* entry) {
    if (entry != nullptr)
        entries_.push_back(*entry);
}

void zv_taxonomyfile::read_file() {
    defaultValues();
    zv_filesource source(getErrorHandler(), &settings_);
    if (source.open(fileName_.c_str(), ServerFile::Taxonomy))
        read_internal(source);
}

void zv_taxonomyfile::read_buffer(const char* text) {
    defaultValues();
    zv_filesource source(getErrorHandler(), &settings_);
    if (source.openBuffer(text))
        read_internal(source);
}

void zv_taxonomyfile::read_internal(zv_filesource& source) {
    std::string comments;
    while (const auto line = source.getLine(kLineLimit)) {
        if (isStatusPageHeading(*line)) {
            getErrorHandler()->setError(zv_errs::ERR_KTX_VORLEX_NOT_RUNNING);
            return;
        }
        if (isCommentOrBlank(*line)) {
            comments += concat(*line, '\n');
            continue;
        }
        commentBlocks_.push_back(std::exchange(comments, {}));
        if (!readEntry(source, *line))
            break;
    }
    if (!comments.empty())
        commentBlocks_.push_back(comments);
    reportOverlongLine(source, kLineLimit, fileName_, *getErrorHandler());
}

/// False, with the reason recorded, if the reading cannot go on.
bool zv_taxonomyfile::readEntry(zv_filesource& source, std::string_view titleLine) {
    zv_errs& errors = *getErrorHandler();
    if (!startsWithIgnoringCase(titleLine, kTitlePrefix)) {
        errors.setError(zv_errs::ERR_KTX_TAXONOMY_NO_TITLE, fileName_, titleLine);
        return false;
    }

    zv_taxonomychoice entry;
    keepLine(entry, titleLine);
    std::string_view lastLine = trimLineEnd(titleLine);
    entry.title_ = lastLine.substr(kTitlePrefix.size());

    while (const auto line = source.getLine(kLineLimit)) {
        if (line->starts_with('*') || line->starts_with("end")) {
            entries_.push_back(std::move(entry));
            return true;
        }
        keepLine(entry, *line);
        lastLine = trimLineEnd(*line);
        if (isCommentOrBlank(*line))
            continue;

        std::string_view ids = lastLine;
        const bool includes = consumePrefixIgnoringCase(ids, "Include:");
        if (!includes && !consumePrefixIgnoringCase(ids, "Exclude:"))
            break;
        if (!readIds(ids, includes ? entry.included_ : entry.excluded_))
            errors.setError(zv_errs::ERR_KTX_TAXONOMY_WRONG_LINE, fileName_, lastLine);
    }
    errors.setError(zv_errs::ERR_KTX_TAXONOMY_DEFINITION_END, fileName_, lastLine);
    return false;
}

void zv_taxonomyfile::save_file() {
    clearAllErrors();
    if (fileName_.empty())
        fileName_ = kDefaultFileName;

    std::string text;
    for (int i = 0; i < std::max(countOf(commentBlocks_), countOf(entries_)); ++i) {
        text += valueAt(commentBlocks_, i);
        if (const zv_taxonomychoice* entry = getEntryByNumber(i))
            text += entry->toText() + "*\n";
    }
    saveConfigFile(fileName_, text, getErrorHandler());
}

} // namespace zentavo
