#include "server_config/taxonomy/taxonomy_rules_reader.hpp"

#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/parse_rule_access.hpp"
#include "server_config/taxonomy/taxonomy_words.hpp"

#include <algorithm>

namespace kestrix_internal {

using namespace zentavo;
using namespace taxonomy_words;

struct TaxonomyRulesReader::WordList {
    std::string_view before;
    std::string_view after;
    int limit;
    int limitError;
};

namespace {

// What the server has room for.
constexpr std::size_t kMaxTextLength = kParseRuleBufferSize - 1;
constexpr std::size_t kMaxDatabaseNameLength = 15;
constexpr int kMaxRemoves = 100;
constexpr int kMaxNoBreaks = 300;

/// A value with or without double quotes; it ends at the first one after its start.
std::string_view unquoted(std::string_view value) {
    value = trimLeft(value, kBlanks);
    consumePrefix(value, "\"");
    return value.substr(0, value.find_first_of("\"\r\n"));
}

} // namespace

/// A TaxID for the whole database rules out the settings that look a species up for each sequence.
void TaxonomyRulesReader::readSection() {
    std::optional<std::string_view> firstLookupLine;
    while (const auto line = source_.nextSetting(rules_)) {
        line_ = *line;
        if (!readGeneralSetting() && readLookupSetting() && !firstLookupLine)
            firstLookupLine = line_;
    }
    if (hasTaxId_ && firstLookupLine)
        source_.report(zv_errs::ERR_KTX_INCOMPATIBLE_TAX_RULES, *firstLookupLine);
}

bool TaxonomyRulesReader::hasKey(std::string_view key) {
    value_ = line_;
    return consumePrefixIgnoringCase(value_, key);
}

bool TaxonomyRulesReader::refuse() {
    source_.report(zv_errs::ERR_KTX_IN_TAXONOMY_SECTION, line_);
    return false;
}

/// True if the line is one of the settings that may stand beside a TaxID.
bool TaxonomyRulesReader::readGeneralSetting() {
    if (hasKey(kEnabled)) {
        rules_.enabled_ = integerAfterKey(line_, 0) == 1;
    } else if (hasKey(kIdentifier)) {
        readText(rules_.identifier_, trimLeft(value_, kBlanks));
    } else if (hasKey(kErrorLevel)) {
        rules_.errorLevel_ = readNotNegative(rules_.errorLevel_, 1);
    } else if (hasKey(kConcatRefFileLines)) {
        rules_.concatRefFileLines_ = integerAfterKey(line_, 1) == 1;
    } else if (hasKey(kDescriptionLineSep)) {
        rules_.descriptionLineSep_ = static_cast<char>(readNotNegative(0, 0));
    } else if (hasKey(kTaxId)) {
        rules_.dbLevelTaxId_ = integerAfterKey(line_, rules_.dbLevelTaxId_);
        hasTaxId_ = true;
    } else if (hasKey(kMitochondrialTranslation)) {
        rules_.mitochondrialTranslation_ = integerAfterKey(line_, 0) == 1;
    } else if (hasKey(kGencodeFiles)) {
        readNodesFiles(rules_.gencodeFiles_, TAX_NODE_GENCODE);
    } else if (hasKey(kNodesFiles)) {
        readNodesFiles(rules_.nodesFiles_, TAX_NODE_NCBI);
    } else if (hasKey(kSpeciesFiles)) {
        readSpeciesFiles(rules_.speciesFiles_, TAX_SPECIES_ACC2TAXID);
    } else if (hasKey(kPerDatabaseRule)) {
        readPerDatabaseRule();
    } else {
        return false;
    }
    return true;
}

/// True if the line asks for a lookup for each sequence.
bool TaxonomyRulesReader::readLookupSetting() {
    if (hasKey(kFromRefFile)) {
        rules_.fromRefFile_ = integerAfterKey(line_, 0) == 1;
        return rules_.fromRefFile_;
    }
    if (hasKey(kSrcDatabaseRule))
        readRule(rules_.srcDatabaseRule_, line_);
    else if (hasKey(kDoThisRuleFirst))
        readRule(rules_.doThisRuleFirst_, line_);
    else if (hasKey(kAccFromSpeciesLine))
        readRule(rules_.accFromSpeciesLine_, line_);
    else if (hasKey(kStrStrFiles))
        readSpeciesFiles(rules_.strFiles_, TAX_SPECIES_PDB);
    else if (hasKey(kDefaultRule))
        get_parse_rule_plus(rules_.defaultRule_);
    else if (hasKey(kStrStrRule))
        get_parse_rule_plus(rules_.strRule_);
    else if (hasKey(kNoBreakDescLineIf))
        readWords(rules_.noBreakDescLineIf_,
                  {"", "", kMaxNoBreaks, zv_errs::ERR_KTX_MAX_TAX_NO_BREAKS});
    else if (hasKey(kPrefixRemoves))
        readWords(rules_.prefixRemoves_,
                  {"", " ", kMaxRemoves, zv_errs::ERR_KTX_MAX_PREFIX_REMOVES});
    else if (hasKey(kSuffixRemoves))
        readWords(rules_.suffixRemoves_,
                  {" ", "", kMaxRemoves, zv_errs::ERR_KTX_MAX_SUFFIX_REMOVES});
    else if (hasKey(kQuickRefSearch))
        readText(rules_.quickRefSearch_, unquoted(value_));
    else
        return readSpeciesFormatRegex();
    return true;
}

int TaxonomyRulesReader::readNotNegative(int ifMissing, int ifNegative) {
    const int number = integerAfterKey(line_, ifMissing);
    if (number >= 0)
        return number;
    refuse();
    return ifNegative;
}

void TaxonomyRulesReader::readText(std::string& field, std::string_view text) {
    if (text.size() <= kMaxTextLength)
        field = text;
    else
        refuse();
}

void TaxonomyRulesReader::readNodesFiles(std::deque<zv_taxnodesfiles>& files,
                                         TAX_NODE_FORMAT format) {
    for (std::string_view word : splitWords(value_, kListSeparators)) {
        if (!consumePrefixIgnoringCase(word, kNodesFilePrefix)) {
            refuse();
            return;
        }
        files.emplace_back().setFormat(format);
        files.back().setFileName(std::string(word).c_str());
    }
}

void TaxonomyRulesReader::readSpeciesFiles(std::deque<zv_taxspeciesfiles>& files,
                                           TAX_SPECIES_FORMAT lastFormat) {
    for (std::string_view word : splitWords(value_, kListSeparators)) {
        const int format =
            contains(word, ':') ? indexIgnoringCase(kSpeciesFormats, takeField(word, ':')) : -1;
        if (format < 0 || format > lastFormat) {
            refuse();
            return;
        }
        files.emplace_back().setFormat(static_cast<TAX_SPECIES_FORMAT>(format));
        files.back().setFileName(std::string(word).c_str());
    }
}

void TaxonomyRulesReader::readWords(std::vector<std::string>& words, const WordList& list) {
    for (const std::string_view word : splitWords(skip(value_, 1), kListSeparators)) {
        if (countOf(words) < list.limit)
            words.push_back(concat(list.before, toUpper(word), list.after));
        if (countOf(words) == list.limit)
            return source_.errors().setError(list.limitError, source_.fileName(), list.limit);
    }
}

bool TaxonomyRulesReader::readSpeciesFormatRegex() {
    for (int format = 0; format < TAX_SPECIES_FORMAT_COUNT; ++format) {
        if (hasKey(concat(kSpeciesFormats[format], kRegex))) {
            rules_.speciesFormatRegexes_[format] = unquoted(value_);
            return true;
        }
    }
    return false;
}

void TaxonomyRulesReader::readPerDatabaseRule() {
    const std::string name(value_.substr(0, value_.find_first_of(kBlanks)));
    value_.remove_prefix(name.size());

    zv_zaroveule_plus rule;
    rule.setNameOfDB(name.c_str());
    if (name.size() > kMaxDatabaseNameLength)
        refuse();
    else if (get_parse_rule_plus(rule))
        rules_.perDbSrcRules_.push_back(rule);
}

/// Compiles the expression that `text` holds in double quotes. False if it holds none that fits.
bool TaxonomyRulesReader::readRule(zv_zaroveule& rule, std::string_view text) {
    const auto expression = textBetweenQuotes(text);
    if (!expression || expression->size() > kMaxTextLength) {
        source_.report(zv_errs::ERR_KTX_IN_TAXONOMY_SECTION, text);
        return false;
    }
    rule.setRuleStr(std::string(*expression).c_str());
    ParseRuleAccess::compile(rule, &source_.errors());
    return true;
}

/// `NCBI, CHOP:PS "expression"`. A value without its expression is reported, but accepted.
bool TaxonomyRulesReader::get_parse_rule_plus(zv_zaroveule_plus& rule) {
    std::string_view rest = trimLeft(value_, kBlanks);
    const auto* format =
        std::ranges::find_if(kSpeciesFormats, [&](auto word) { return rest.starts_with(word); });
    if (format == kSpeciesFormats.end())
        return refuse();
    rule.setFileTypeToSearch(static_cast<TAX_SPECIES_FORMAT>(format - kSpeciesFormats.begin()));

    rule.setChopSource(0);
    rest = trimLeft(rest.substr(format->size()), kListSeparators);
    if (!consumePrefix(rest, kChop))
        return refuse();
    for (; !rest.empty() && rest.front() != ' '; rest.remove_prefix(1)) {
        const auto* chop = std::ranges::find_if(
            kChopLetters, [&](auto known) { return known.first == asciiUpper(rest.front()); });
        if (chop == std::end(kChopLetters))
            return refuse();
        rule.setChopSource(rule.getChopSource() | chop->second);
    }

    if (zv_zaroveule expression; readRule(expression, rest)) {
        expression.setAvailable(true);
        rule.setRule(&expression);
    } else {
        refuse();
    }
    return true;
}

} // namespace kestrix_internal
