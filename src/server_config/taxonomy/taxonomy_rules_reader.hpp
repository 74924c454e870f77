#pragma once

#include "kestrix/server_config/taxonomy_rules.hpp"
#include "server_config/section_source.hpp"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// Reads a Taxonomy_n section. It stores values directly, so that the lines stay as they were.
class TaxonomyRulesReader {
public:
    TaxonomyRulesReader(zentavo::zv_taxonomyrules& rules, SectionSource& source)
        : rules_(rules), source_(source) {}

    void readSection();

private:
    struct WordList;

    /// Whether the line begins with `key`; `value_` is then what follows.
    bool hasKey(std::string_view key);

    bool readGeneralSetting();
    bool readLookupSetting();

    int readNotNegative(int ifMissing, int ifNegative);
    void readText(std::string& field, std::string_view text);
    void readNodesFiles(std::deque<zentavo::zv_taxnodesfiles>& files,
                        zentavo::TAX_NODE_FORMAT format);
    void readSpeciesFiles(std::deque<zentavo::zv_taxspeciesfiles>& files,
                          zentavo::TAX_SPECIES_FORMAT lastFormat);
    void readWords(std::vector<std::string>& words, const WordList& list);
    bool readSpeciesFormatRegex();
    void readPerDatabaseRule();
    bool readRule(zentavo::zv_zaroveule& rule, std::string_view text);
    bool get_parse_rule_plus(zentavo::zv_zaroveule_plus& rule);

    /// Reports the current line. Always false.
    bool refuse();

    zentavo::zv_taxonomyrules& rules_;
    SectionSource& source_;

    std::string_view line_;
    std::string_view value_;
    bool hasTaxId_ = false;
};

} // namespace kestrix_internal
