#include "kestrix/config/custom_property.hpp"

#include "config/property_lines.hpp"

#include "platform/numbers.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr std::string_view kDelimiterCharacters = " \t:";
constexpr int kFloatDecimals = 7;

auto named(std::string_view name) {
    return [name](const auto& entry) { return equalsIgnoringCase(entry.name, name); };
}

auto namedWithPrefix(std::string_view prefix) {
    return [prefix](const auto& entry) { return startsWithIgnoringCase(entry.name, prefix); };
}

int findFrom(const auto& entries, int start, auto matches) {
    if (start < 0 || start >= std::ssize(entries))
        return -1;
    const auto found = std::find_if(entries.begin() + start, entries.end(), matches);
    return found == entries.end() ? -1 : static_cast<int>(found - entries.begin());
}

} // namespace

void zv_customproperty::defaultValues() {
    *this = {};
}

void zv_customproperty::copyFrom(const zv_customproperty* other) {
    if (other)
        *this = *other;
}

int zv_customproperty::findProperty(const char* name, int start) const {
    return findFrom(entries_, start, named(viewOf(name)));
}

int zv_customproperty::findPropertyBeginning(const char* prefix, int start) const {
    return findFrom(entries_, start, namedWithPrefix(viewOf(prefix)));
}

std::string zv_customproperty::getPropertyName(int position) const {
    return holds(position) ? entries_[position].name : std::string();
}

std::string zv_customproperty::getDelimiterByNumber(int position) const {
    return holds(position) ? entries_[position].delimiter : std::string();
}

std::string zv_customproperty::getPropValStringByNumber(int position) const {
    return holds(position) ? entries_[position].value : std::string();
}

std::string zv_customproperty::getPropValStringByName(const char* name) const {
    return getPropValStringByNumber(findProperty(name));
}

void zv_customproperty::add(Entry entry, bool atStart) {
    entries_.insert(atStart ? entries_.begin() : entries_.end(), std::move(entry));
}

void zv_customproperty::appendProperty(const char* name, const char* value, const char* delimiter,
                                       bool atStart) {
    add({std::string(viewOf(name)), std::string(viewOf(delimiter)), std::string(viewOf(value))},
        atStart);
}

void zv_customproperty::appendText(const char* line, bool atStart) {
    const std::string_view text = trimRight(trimLeft(viewOf(line), kBlanks), "\r\n");
    if (text.starts_with('#')) {
        add({.value = std::string(text)}, atStart);
        return;
    }
    const std::string_view name = text.substr(0, text.find_first_of(kDelimiterCharacters));
    const std::string_view rest = text.substr(name.size());
    const std::string_view value = trimLeft(rest, kDelimiterCharacters);
    const std::string_view delimiter = rest.substr(0, rest.size() - value.size());
    add({std::string(name), std::string(delimiter), std::string(value)}, atStart);
}

void zv_customproperty::setPropValStringByName(const char* name, const char* value, bool atStart) {
    if (const int position = findProperty(name); position >= 0)
        setPropValStringByNumber(position, value);
    else
        appendProperty(name, value, defaultDelimiter_.c_str(), atStart);
}

void zv_customproperty::setPropValBoolByName(const char* name, bool value, bool atStart) {
    setPropValStringByName(name, value ? "1" : "0", atStart);
}

void zv_customproperty::setPropValCharByName(const char* name, char value, bool atStart) {
    setPropValStringByName(name, std::string(1, value).c_str(), atStart);
}

void zv_customproperty::setPropValIntByName(const char* name, int value, bool atStart) {
    setPropValInt64ByName(name, value, atStart);
}

void zv_customproperty::setPropValInt64ByName(const char* name, std::int64_t value, bool atStart) {
    setPropValStringByName(name, std::to_string(value).c_str(), atStart);
}

void zv_customproperty::setPropValFloatByName(const char* name, double value, bool atStart) {
    setPropValStringByName(name, formatFixed(value, kFloatDecimals).c_str(), atStart);
}

void zv_customproperty::setPropValStringByNumber(int position, const char* value) {
    if (!holds(position))
        return;
    Entry& entry = entries_[position];
    entry.value = viewOf(value);
    if (entry.delimiter.empty() && !entry.name.empty())
        entry.delimiter = defaultDelimiter_;
}

void zv_customproperty::setPropertyName(int position, const char* name) {
    if (holds(position))
        entries_[position].name = viewOf(name);
}

bool zv_customproperty::uncommentProp(int position, const char* separator) {
    if (!holds(position))
        return false;
    const std::string delimiter = separator ? separator : defaultDelimiter_;
    const std::string text(trimLeft(entries_[position].value, "# \t"));
    const std::size_t at = text.find(delimiter);
    if (at == std::string::npos)
        return false;
    entries_[position] = {text.substr(0, at), delimiter, text.substr(at + delimiter.size())};
    return true;
}

void zv_customproperty::delProp(const char* name) {
    std::erase_if(entries_, named(viewOf(name)));
}

void zv_customproperty::delPropStart(const char* prefix) {
    std::erase_if(entries_, namedWithPrefix(viewOf(prefix)));
}

void zv_customproperty::delPropByNumber(int position) {
    if (holds(position))
        entries_.erase(entries_.begin() + position);
}

void zv_customproperty::delNonEmpty() {
    std::erase_if(entries_, [](const Entry& entry) { return !entry.name.empty(); });
}

void zv_customproperty::setDefaultDelimiter(const char* delimiter) {
    defaultDelimiter_ = viewOf(delimiter).empty() ? " " : delimiter;
}

void zv_customproperty::setPreceedingComments(const char* comments) {
    precedingComments_ = viewOf(comments);
}

std::string zv_customproperty::toText() const {
    std::string text;
    for (const Entry& entry : entries_) {
        text.append(entry.name).append(entry.delimiter).append(entry.value) += '\n';
    }
    return text;
}

} // namespace zentavo

namespace kestrix_internal {

void copyFirstValueToLaterLines(zentavo::zv_customproperty& lines, const char* name) {
    const int first = lines.findProperty(name);
    if (first < 0)
        return;
    const std::string value = lines.getPropValStringByNumber(first);
    for (int line = lines.findProperty(name, first + 1); line >= 0;
         line = lines.findProperty(name, line + 1))
        lines.setPropValStringByNumber(line, value.c_str());
}

void setEveryValueByName(zentavo::zv_customproperty& lines, const char* name, const char* value) {
    lines.setPropValStringByName(name, value);
    copyFirstValueToLaterLines(lines, name);
}

} // namespace kestrix_internal
