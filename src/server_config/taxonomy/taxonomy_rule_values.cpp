#include "kestrix/server_config/taxonomy_rule_values.hpp"

#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/taxonomy/taxonomy_words.hpp"

namespace zentavo {

using namespace kestrix_internal;
using namespace taxonomy_words;

void zv_taxnodesfiles::copyFrom(const zv_taxnodesfiles* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_taxnodesfiles::setFileName(const char* fileName) {
    assignSingleLine(fileName_, fileName);
}

std::string zv_taxnodesfiles::getStringValue() const {
    if (format_ != TAX_NODE_NCBI && format_ != TAX_NODE_GENCODE)
        return {};
    return concat(kNodesFilePrefix, fileName_);
}

void zv_taxspeciesfiles::copyFrom(const zv_taxspeciesfiles* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_taxspeciesfiles::setFileName(const char* fileName) {
    assignSingleLine(fileName_, fileName);
}

std::string zv_taxspeciesfiles::getStringValue() const {
    if (!hasIndex(kSpeciesFormats, format_) || format_ == TAX_SPECIES_EXPLICIT)
        return {};
    return concat(kSpeciesFormats[format_], ':', fileName_);
}

void zv_zaroveule_plus::copyFrom(const zv_zaroveule_plus* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_zaroveule_plus::setNameOfDB(const char* name) {
    assignSingleLine(nameOfDB_, name);
}

std::string zv_zaroveule_plus::getStringValue() const {
    if (rule_.getRuleStr().empty() || !hasIndex(kSpeciesFormats, fileType_))
        return {};
    std::string letters;
    for (const auto& [letter, flag] : kChopLetters) {
        if ((chopSource_ & flag) != 0)
            letters += letter;
    }
    return concat(kSpeciesFormats[fileType_], ", ", kChop, letters, ' ',
                  inQuotes(rule_.getRuleStr()));
}

} // namespace zentavo
