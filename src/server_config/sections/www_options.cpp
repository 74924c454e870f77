#include "kestrix/server_config/www_options.hpp"

#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/section_source.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// By WWW_TYPE.
constexpr std::array<std::string_view, 2> kTypeWords{"SEQ", "REP"};

/// Takes a field in double quotes. Any character passes for the opening one.
std::optional<std::string> takeQuotedField(std::string_view& rest) {
    rest = skip(trimLeft(rest, kBlanks), 1);
    if (!contains(rest, '"'))
        return std::nullopt;
    return std::string(takeField(rest, '"'));
}

/// `Name_SEQ "rule" "host" "port" "path"`, where the name may hold underscores too.
std::optional<zv_wwwentry> parseEntry(std::string_view line) {
    const std::size_t endOfKey = line.find_first_of(kBlanks, line.find('_'));
    if (endOfKey == std::string_view::npos)
        return std::nullopt;
    const std::size_t endOfName = line.rfind('_', endOfKey);
    const auto* type = std::ranges::find_if(
        kTypeWords, [&](auto word) { return line.substr(endOfName + 1).starts_with(word); });

    std::string_view rest = line.substr(endOfKey);
    const auto rule = readInteger(takeQuotedField(rest).value_or(""));
    const auto host = takeQuotedField(rest);
    const auto port = readInteger(takeQuotedField(rest).value_or(""));
    const auto path = takeQuotedField(rest);
    if (type == kTypeWords.end() || !rule || !host || !port || !path)
        return std::nullopt;

    zv_wwwentry entry;
    entry.setName(std::string(line.substr(0, endOfName)).c_str());
    entry.setType(static_cast<WWW_TYPE>(type - kTypeWords.begin()));
    entry.setZarovEule(rule.value);
    entry.setHostName(host->c_str());
    entry.setPortNumber(port.value);
    entry.setPath(path->c_str());
    return entry;
}

} // namespace

void zv_wwwentry::copyFrom(const zv_wwwentry* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_wwwentry::setName(const char* name) {
    assignSingleLine(name_, name);
}

void zv_wwwentry::setHostName(const char* hostName) {
    assignSingleLine(hostName_, hostName);
}

void zv_wwwentry::setPath(const char* path) {
    assignSingleLine(path_, path);
}

std::string zv_wwwentry::getStringName() const {
    return concat(name_, '_', valueAt(kTypeWords, type_));
}

std::string zv_wwwentry::getStringValue() const {
    return join(std::array{std::to_string(rule_), hostName_, std::to_string(port_), path_}, "\t",
                inQuotes);
}

zv_wwwoptions::zv_wwwoptions() {
    setDefaultDelimiter("\t");
}

void zv_wwwoptions::defaultValues() {
    *this = {};
}

void zv_wwwoptions::copyFrom(const zv_wwwoptions* right) {
    if (right != nullptr)
        *this = *right;
}

int zv_wwwoptions::getNumberOfEntries() const {
    return countOf(entries_);
}

const zv_wwwentry* zv_wwwoptions::getEntry(int index) const {
    return pointerAt(entries_, index);
}

const zv_wwwentry* zv_wwwoptions::getSeqEntryByName(const char* name) const {
    return findEntry(name, WWW_SEQ);
}

const zv_wwwentry* zv_wwwoptions::getRepEntryByName(const char* name) const {
    return findEntry(name, WWW_REP);
}

const zv_wwwentry* zv_wwwoptions::findEntry(const char* name, WWW_TYPE type) const {
    if (viewOf(name).empty())
        return nullptr;
    const auto found = std::ranges::find_if(entries_, [&](const zv_wwwentry& entry) {
        return entry.type_ == type && entry.name_ == name;
    });
    return found != entries_.end() ? &*found : nullptr;
}

void zv_wwwoptions::appendEntry(const zv_wwwentry* entry) {
    if (entry == nullptr)
        return;
    entries_.push_back(*entry);
    writeLine(*entry);
}

void zv_wwwoptions::setEntry(int index, const zv_wwwentry* entry) {
    if (!hasIndex(entries_, index) || entry == nullptr)
        return;
    entries_[index] = *entry;
    writeLine(*entry);
}

void zv_wwwoptions::dropEntry(int index) {
    if (!hasIndex(entries_, index))
        return;
    delProp(entries_[index].getStringName().c_str());
    entries_[index].defaultValues();
}

void zv_wwwoptions::clearEntries() {
    entries_.clear();
    delNonEmpty();
}

void zv_wwwoptions::writeLine(const zv_wwwentry& entry) {
    setPropValStringByName(entry.getStringName().c_str(), entry.getStringValue().c_str());
}

void zv_wwwoptions::read(SectionSource& source) {
    while (const auto line = source.nextSetting(*this)) {
        if (const auto entry = parseEntry(*line))
            appendEntry(&*entry);
        else
            source.report(zv_errs::ERR_KTX_WWW_SECTION, *line);
    }
}

} // namespace zentavo
