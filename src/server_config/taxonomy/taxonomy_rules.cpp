#include "kestrix/server_config/taxonomy_rules.hpp"

#include "config/property_lines.hpp"
#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/section_source.hpp"
#include "server_config/taxonomy/taxonomy_words.hpp"

#include <algorithm>
#include <span>

namespace zentavo {

using namespace kestrix_internal;
using namespace taxonomy_words;

namespace {

constexpr std::size_t kNoBreakWordsPerLine = 5;

std::string inQuotesUnlessEmpty(const std::string& text) {
    return text.empty() ? text : inQuotes(text);
}

bool appendWord(std::vector<std::string>& words, const char* word) {
    if (word == nullptr || hasLineBreak(word))
        return false;
    words.emplace_back(word);
    return true;
}

} // namespace

zv_taxonomyrules::zv_taxonomyrules() {
    setDefaultDelimiter("\t");
    speciesFormatRegexes_[TAX_SPECIES_SWISSPROT] = R"(^\([A-Z0-9]*\) *[ABEV] *\([0-9]*\):)";
}

void zv_taxonomyrules::defaultValues() {
    *this = {};
}

void zv_taxonomyrules::copyFrom(const zv_taxonomyrules* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_taxonomyrules::writeOrDelete(const char* key, const std::string& value) {
    if (value.empty())
        delProp(key);
    else
        setEveryValueByName(*this, key, value.c_str());
}

template <typename File>
void zv_taxonomyrules::appendFile(const char* key, std::deque<File>& files, const File* file) {
    if (file == nullptr)
        return;
    files.push_back(*file);
    setOnlyLine(*this, key, join(files, ",", [](const File& f) { return f.getStringValue(); }));
}

void zv_taxonomyrules::setEnabled(bool value) {
    enabled_ = value;
    setPropValBoolByName(kEnabled, value);
    copyFirstValueToLaterLines(*this, kEnabled);
}

void zv_taxonomyrules::setFromRefFile(bool value) {
    fromRefFile_ = value;
    setPropValBoolByName(kFromRefFile, value);
    copyFirstValueToLaterLines(*this, kFromRefFile);
}

void zv_taxonomyrules::setConcatRefFileLines(bool value) {
    concatRefFileLines_ = value;
    setPropValBoolByName(kConcatRefFileLines, value);
    copyFirstValueToLaterLines(*this, kConcatRefFileLines);
}

void zv_taxonomyrules::setMitochondrialTranslation(bool value) {
    mitochondrialTranslation_ = value;
    setPropValBoolByName(kMitochondrialTranslation, value);
    copyFirstValueToLaterLines(*this, kMitochondrialTranslation);
}

void zv_taxonomyrules::setIdentifier(const char* value) {
    if (assignSingleLine(identifier_, value))
        writeOrDelete(kIdentifier, identifier_);
}

void zv_taxonomyrules::setErrorLevel(int value) {
    errorLevel_ = value;
    setPropValIntByName(kErrorLevel, value);
    copyFirstValueToLaterLines(*this, kErrorLevel);
}

void zv_taxonomyrules::setQuickRefSearch(const char* value) {
    if (assignSingleLine(quickRefSearch_, value))
        writeOrDelete(kQuickRefSearch, inQuotesUnlessEmpty(quickRefSearch_));
}

void zv_taxonomyrules::setDescriptionLineSep(char value) {
    descriptionLineSep_ = value;
    setPropValIntByName(kDescriptionLineSep, static_cast<signed char>(value));
    copyFirstValueToLaterLines(*this, kDescriptionLineSep);
}

bool zv_taxonomyrules::isDBLevelTaxId() const {
    return findProperty(kTaxId) >= 0;
}

void zv_taxonomyrules::setDBLevelTaxId(int id) {
    dbLevelTaxId_ = id;
    writeOrDelete(kTaxId, id < 0 ? "" : std::to_string(id));
}

void zv_taxonomyrules::setSrcDatabaseRule(const zv_zaroveule* rule) {
    if (rule == nullptr)
        return;
    srcDatabaseRule_ = *rule;
    writeOrDelete(kSrcDatabaseRule, inQuotesUnlessEmpty(rule->getRuleStr()));
}

void zv_taxonomyrules::setDoThisRuleFirst(const zv_zaroveule* rule) {
    if (rule == nullptr)
        return;
    doThisRuleFirst_ = *rule;
    writeOrDelete(kDoThisRuleFirst, inQuotesUnlessEmpty(rule->getRuleStr()));
}

void zv_taxonomyrules::setAccFromSpeciesLine(const zv_zaroveule* rule) {
    if (rule == nullptr)
        return;
    accFromSpeciesLine_ = *rule;
    writeOrDelete(kAccFromSpeciesLine, inQuotesUnlessEmpty(rule->getRuleStr()));
}

void zv_taxonomyrules::setDefaultRule(const zv_zaroveule_plus* rule) {
    if (rule == nullptr)
        return;
    defaultRule_ = *rule;
    writeOrDelete(kDefaultRule, rule->getStringValue());
}

void zv_taxonomyrules::setStrRule(const zv_zaroveule_plus* rule) {
    if (rule == nullptr)
        return;
    strRule_ = *rule;
    writeOrDelete(kStrStrRule, rule->getStringValue());
}

std::string zv_taxonomyrules::getSpeciesFormatRegex(TAX_SPECIES_FORMAT format) const {
    return valueAt(speciesFormatRegexes_, format);
}

void zv_taxonomyrules::setSpeciesFormatRegex(TAX_SPECIES_FORMAT format, std::string expression) {
    if (hasIndex(kSpeciesFormats, format) &&
        assignSingleLine(speciesFormatRegexes_[format], expression.c_str()))
        setEveryValueByName(*this, concat(kSpeciesFormats[format], kRegex).c_str(),
                            expression.c_str());
}

int zv_taxonomyrules::getNumberOfSpeciesFiles() const {
    return countOf(speciesFiles_);
}

const zv_taxspeciesfiles* zv_taxonomyrules::getSpeciesFile(int index) const {
    return pointerAt(speciesFiles_, index);
}

void zv_taxonomyrules::appendSpeciesFile(const zv_taxspeciesfiles* file) {
    appendFile(kSpeciesFiles, speciesFiles_, file);
}

void zv_taxonomyrules::clearSpeciesFiles() {
    speciesFiles_.clear();
    delProp(kSpeciesFiles);
}

int zv_taxonomyrules::getNumberOfStrFiles() const {
    return countOf(strFiles_);
}

const zv_taxspeciesfiles* zv_taxonomyrules::getStrFile(int index) const {
    return pointerAt(strFiles_, index);
}

void zv_taxonomyrules::appendStrFile(const zv_taxspeciesfiles* file) {
    appendFile(kStrStrFiles, strFiles_, file);
}

void zv_taxonomyrules::clearStrFiles() {
    strFiles_.clear();
    delProp(kStrStrFiles);
}

int zv_taxonomyrules::getNumberOfNodesFiles() const {
    return countOf(nodesFiles_);
}

const zv_taxnodesfiles* zv_taxonomyrules::getNodesFile(int index) const {
    return pointerAt(nodesFiles_, index);
}

void zv_taxonomyrules::appendNodesFile(const zv_taxnodesfiles* file) {
    appendFile(kNodesFiles, nodesFiles_, file);
}

void zv_taxonomyrules::clearNodesFiles() {
    nodesFiles_.clear();
    delProp(kNodesFiles);
}

int zv_taxonomyrules::getNumberOfGencodeFiles() const {
    return countOf(gencodeFiles_);
}

const zv_taxnodesfiles* zv_taxonomyrules::getGencodeFile(int index) const {
    return pointerAt(gencodeFiles_, index);
}

void zv_taxonomyrules::appendGencodeFile(const zv_taxnodesfiles* file) {
    appendFile(kGencodeFiles, gencodeFiles_, file);
}

void zv_taxonomyrules::clearGencodeFiles() {
    gencodeFiles_.clear();
    delProp(kGencodeFiles);
}

int zv_taxonomyrules::getNumberOfPerDbSrcRules() const {
    return countOf(perDbSrcRules_);
}

const zv_zaroveule_plus* zv_taxonomyrules::getPerDbSrcRule(int index) const {
    return pointerAt(perDbSrcRules_, index);
}

void zv_taxonomyrules::appendPerDbSrcRule(const zv_zaroveule_plus* rule) {
    if (rule == nullptr)
        return;
    perDbSrcRules_.push_back(*rule);
    if (const std::string value = rule->getStringValue(); !value.empty())
        setPropValStringByName((kPerDatabaseRule + rule->getNameOfDB()).c_str(), value.c_str());
}

void zv_taxonomyrules::clearPerDbSrcRules() {
    perDbSrcRules_.clear();
    delPropStart(kPerDatabaseRule);
}

int zv_taxonomyrules::getNumberOfPrefixRemoves() const {
    return countOf(prefixRemoves_);
}

std::string zv_taxonomyrules::getPrefixRemove(int index) const {
    return valueAt(prefixRemoves_, index);
}

void zv_taxonomyrules::appendPrefixRemove(const char* word) {
    if (appendWord(prefixRemoves_, word))
        setOnlyLine(*this, kPrefixRemoves, join(prefixRemoves_, " "));
}

void zv_taxonomyrules::clearPrefixRemoves() {
    prefixRemoves_.clear();
    delProp(kPrefixRemoves);
}

int zv_taxonomyrules::getNumberOfSuffixRemoves() const {
    return countOf(suffixRemoves_);
}

std::string zv_taxonomyrules::getSuffixRemove(int index) const {
    return valueAt(suffixRemoves_, index);
}

void zv_taxonomyrules::appendSuffixRemove(const char* word) {
    if (appendWord(suffixRemoves_, word))
        setOnlyLine(*this, kSuffixRemoves, join(suffixRemoves_, " "));
}

void zv_taxonomyrules::clearSuffixRemoves() {
    suffixRemoves_.clear();
    delProp(kSuffixRemoves);
}

int zv_taxonomyrules::getNumberOfNoBreakDescLineIf() const {
    return countOf(noBreakDescLineIf_);
}

std::string zv_taxonomyrules::getNoBreakDescLineIf(int index) const {
    return valueAt(noBreakDescLineIf_, index);
}

void zv_taxonomyrules::appendNoBreakDescLineIf(const char* word) {
    if (!appendWord(noBreakDescLineIf_, word))
        return;
    delProp(kNoBreakDescLineIf);
    for (std::span rest(noBreakDescLineIf_); !rest.empty();) {
        const auto line = rest.first(std::min(rest.size(), kNoBreakWordsPerLine));
        appendProperty(kNoBreakDescLineIf, join(line, ",").c_str(), "\t");
        rest = rest.subspan(line.size());
    }
}

void zv_taxonomyrules::clearNoBreakDescLineIf() {
    noBreakDescLineIf_.clear();
    delProp(kNoBreakDescLineIf);
}

} // namespace zentavo
