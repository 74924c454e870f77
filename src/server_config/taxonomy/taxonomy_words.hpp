#pragma once

// The words of a Taxonomy_n section that its reader and its setters share.

#include "kestrix/server_config/taxonomy_rule_values.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace kestrix_internal::taxonomy_words {

inline constexpr const char* kEnabled = "Enabled";
inline constexpr const char* kIdentifier = "Identifier";
inline constexpr const char* kErrorLevel = "ErrorLevel";
inline constexpr const char* kFromRefFile = "FromRefFile";
inline constexpr const char* kConcatRefFileLines = "ConcatRefFileLines";
inline constexpr const char* kDescriptionLineSep = "DescriptionLineSep";
inline constexpr const char* kTaxId = "TaxID";
inline constexpr const char* kMitochondrialTranslation = "MitochondrialTranslation";
inline constexpr const char* kQuickRefSearch = "QuickRefSearch";
inline constexpr const char* kSrcDatabaseRule = "SrcDatabaseRule";
inline constexpr const char* kDoThisRuleFirst = "DoThisRuleFirst";
inline constexpr const char* kAccFromSpeciesLine = "AccFromSpeciesLine";
inline constexpr const char* kDefaultRule = "DefaultRule";
inline constexpr const char* kStrStrRule = "StrStrRule";
inline constexpr const char* kSpeciesFiles = "SpeciesFiles";
inline constexpr const char* kStrStrFiles = "StrStrFiles";
inline constexpr const char* kNodesFiles = "NodesFiles";
inline constexpr const char* kGencodeFiles = "GencodeFiles";
inline constexpr const char* kPrefixRemoves = "PrefixRemoves";
inline constexpr const char* kSuffixRemoves = "SuffixRemoves";
inline constexpr const char* kNoBreakDescLineIf = "NoBreakDescLineIf";

/// Followed by the name of a source database.
inline constexpr const char* kPerDatabaseRule = "RULE_";

/// By TAX_SPECIES_FORMAT. With a colon they precede a file name; followed by kRegex they are keys.
inline constexpr std::array<std::string_view, zentavo::TAX_SPECIES_FORMAT_COUNT> kSpeciesFormats{
    "NCBI", "SWISSPROT", "PDB", "GI2TAXID", "ACC2TAXID", "EXPLICIT"};
inline constexpr std::string_view kRegex = "Regex";

/// Precedes the name of a nodes file or a genetic-code file.
inline constexpr std::string_view kNodesFilePrefix = "NCBI:";

inline constexpr std::string_view kChop = "CHOP:";
inline constexpr std::pair<char, unsigned int> kChopLetters[] = {
    {'P', zentavo::zv_zaroveule_plus::TAX_CHOP_PREFIX},
    {'S', zentavo::zv_zaroveule_plus::TAX_CHOP_SUFFIX},
    {'W', zentavo::zv_zaroveule_plus::TAX_CHOP_WORDS},
};

} // namespace kestrix_internal::taxonomy_words
