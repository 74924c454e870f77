// The configuration files that a text results file holds as sections.

#include "kestrix/chemistry/crosslinking/config_file.hpp"
#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/server_config/taxonomy_file.hpp"
#include "results/text/text_file_state.hpp"
#include "results/text/text_results_access.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// Resets `target`, and returns whether the section was there to be read into it.
template <typename ConfigFile>
bool load(const TextFile& file, Section section, ConfigFile* target) {
    if (target == nullptr)
        return false;
    target->defaultValues();
    const std::string text = TextResultsAccess::sectionText(file, section);
    if (!text.empty())
        target->read_buffer(text.c_str());
    return !text.empty();
}

/// Copies what reading a document would fill, and leaves names, settings and errors alone.
void copyContent(const zv_umod_configfile& source, zv_umod_configfile& target) {
    target.defaultValues();
    target.setMajorVersion(source.getMajorVersion());
    target.setMinorVersion(source.getMinorVersion());
    for (int index = 0; index < source.getNumberOfElements(); ++index)
        target.appendElement(source.getElementByNumber(index));
    for (int index = 0; index < source.getNumberOfModifications(); ++index)
        target.appendModification(source.getModificationByNumber(index));
    for (int index = 0; index < source.getNumberOfAminoAcids(); ++index)
        target.appendAminoAcid(source.getAminoAcidByNumber(index));
    for (int index = 0; index < source.getNumberOfModBricks(); ++index)
        target.appendModBrick(source.getModBrickByNumber(index));
}

/// Masses and modifications are asked for again and again, so a document that was read without a
/// complaint is kept.
bool loadUnimod(const TextFile& file, Section section, bool useSchema, ParsedUnimod& parsed,
                zv_umod_configfile* target) {
    if (target == nullptr)
        return false;
    if (useSchema)
        target->setSchemaFileName(file.getXMLschemaFilePath(TextFile::XML_SCHEMA_UNIMOD).c_str());

    const std::scoped_lock lock(parsed.mutex);
    auto& known = parsed.documents[{section, target->getSchemaFileName()}];
    if (known != nullptr && target->isValid()) {
        copyContent(*known, *target);
        return true;
    }
    const bool found = load(file, section, target);
    if (found && target->getLastError() == zv_errs::ERR_NO_ERROR)
        known = std::make_shared<const zv_umod_configfile>(*target);
    return found;
}

/// Deletes every enzyme but the first with that title, and returns whether there is one.
bool keepOnly(const std::string& title, zv_enzymefile& enzymes) {
    const auto firstHasTitle = [&] { return enzymes.getEnzymeByNumber(0)->getTitle() == title; };
    for (int left = enzymes.getNumberOfEnzymes(); left > 1; --left)
        enzymes.deleteEnzymeByNumber(firstHasTitle() ? 1 : 0);
    if (enzymes.getNumberOfEnzymes() > 0 && firstHasTitle())
        return true;
    enzymes.clearEnzymes();
    return false;
}

} // namespace

bool zv_vorlexresfile_dat::getQuantitation(zv_quant_configfile* configuration) const {
    return load(*this, SEC_QUANTITATION, configuration);
}

bool zv_vorlexresfile_dat::getCrosslinking(zv_crosslinking_configfile* configuration) const {
    return load(*this, SEC_CROSSLINKING, configuration);
}

bool zv_vorlexresfile_dat::getTaxonomy(zv_taxonomyfile* taxonomy) const {
    return load(*this, SEC_TAXONOMY, taxonomy);
}

bool zv_vorlexresfile_dat::getUnimod(zv_umod_configfile* configuration, bool useSchema) const {
    return loadUnimod(*this, SEC_UNIMOD, useSchema, state_->unimod, configuration);
}

bool zv_vorlexresfile_dat::getUnimodXL(zv_umod_configfile* configuration, bool useSchema) const {
    return loadUnimod(*this, SEC_UNIMOD_XL, useSchema, state_->unimod, configuration);
}

bool zv_vorlexresfile_dat::getEnzyme(zv_enzymefile* enzymes, const char* fileName) const {
    if (load(*this, SEC_ENZYME, enzymes))
        return true;
    if (enzymes == nullptr || viewOf(fileName).empty())
        return false;
    enzymes->setFileName(fileName);
    enzymes->read_file();
    // As for an embedded definition, the caller learns from the object that it is unreadable.
    return !enzymes->isValid() || keepOnly(params().getCLE(), *enzymes);
}

} // namespace zentavo
