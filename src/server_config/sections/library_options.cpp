#include "kestrix/server_config/library_options.hpp"

#include "config/property_lines.hpp"
#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/section_source.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// A key is the name of a library followed by one of these.
constexpr std::string_view kPpmSuffix = "_tolInPPM";
constexpr std::string_view kDaSuffix = "_tolInDa";
constexpr std::string_view kTitleSuffix = "_referenceFastaTaxonomyTitle";
constexpr std::string_view kFastaSuffix = "_referenceFasta";

/// In the order of testing: the last is the beginning of the one before it.
constexpr std::string_view kSuffixes[] = {kPpmSuffix, kDaSuffix, kTitleSuffix, kFastaSuffix};

bool isWritable(const char* text) {
    return text != nullptr && !hasLineBreak(text);
}

} // namespace

zv_libraryoptions::zv_libraryoptions() {
    setDefaultDelimiter("\t");
}

void zv_libraryoptions::defaultValues() {
    *this = {};
}

void zv_libraryoptions::copyFrom(const zv_libraryoptions* right) {
    if (right != nullptr)
        *this = *right;
}

int zv_libraryoptions::getNumberOfLibraries() const {
    return countOf(libraries_);
}

std::string zv_libraryoptions::getLibraryName(int index) const {
    return valueAt(libraries_, index).first;
}

zv_libraryoptions::Library zv_libraryoptions::settingsOf(const char* name) const {
    const auto library = libraries_.find(std::string(viewOf(name)));
    return library != libraries_.end() ? library->second : Library();
}

double zv_libraryoptions::getToleranceInDa(const char* name) const {
    return settingsOf(name).toleranceInDa;
}

double zv_libraryoptions::getToleranceInPPM(const char* name) const {
    return settingsOf(name).toleranceInPPM;
}

std::string zv_libraryoptions::getReferenceFasta(const char* name) const {
    return settingsOf(name).referenceFasta;
}

std::string zv_libraryoptions::getReferenceFastaTaxonomyTitle(const char* name) const {
    return settingsOf(name).taxonomyTitle;
}

void zv_libraryoptions::setToleranceInDa(const char* name, double value) {
    if (!isWritable(name))
        return;
    libraries_[name].toleranceInDa = value;
    setEveryValueByName(*this, concat(name, kDaSuffix).c_str(), formatGeneral(value).c_str());
}

void zv_libraryoptions::setToleranceInPPM(const char* name, double value) {
    if (!isWritable(name))
        return;
    libraries_[name].toleranceInPPM = value;
    setEveryValueByName(*this, concat(name, kPpmSuffix).c_str(), formatGeneral(value).c_str());
}

void zv_libraryoptions::setReferenceFasta(const char* name, const char* fasta,
                                          const char* taxonomyTitle) {
    if (!isWritable(name) || hasLineBreak(viewOf(fasta)) || hasLineBreak(viewOf(taxonomyTitle)))
        return;
    Library& library = libraries_[name];
    library.referenceFasta = viewOf(fasta);
    library.taxonomyTitle = viewOf(taxonomyTitle);
    setEveryValueByName(*this, concat(name, kFastaSuffix).c_str(), fasta);
    if (!library.taxonomyTitle.empty())
        setEveryValueByName(*this, concat(name, kTitleSuffix).c_str(), taxonomyTitle);
}

void zv_libraryoptions::dropSpectralLibrary(const char* name) {
    libraries_.erase(std::string(viewOf(name)));
    for (const std::string_view suffix : kSuffixes)
        delProp(concat(viewOf(name), suffix).c_str());
}

void zv_libraryoptions::read(SectionSource& source) {
    while (const auto line = source.nextSetting(*this)) {
        const auto* suffix = std::ranges::find_if(
            kSuffixes, [&](auto candidate) { return contains(*line, candidate); });
        if (suffix == std::end(kSuffixes)) {
            source.reportUnexpected(*line);
            continue;
        }

        const std::string name(line->substr(0, line->find(*suffix)));
        const std::string value(trimLeft(line->substr(name.size() + suffix->size()), kBlanks));
        if (name.empty() || value.empty())
            continue;

        const Library library = settingsOf(name.c_str());
        if (*suffix == kPpmSuffix)
            setToleranceInPPM(name.c_str(), toDouble(value));
        else if (*suffix == kDaSuffix)
            setToleranceInDa(name.c_str(), toDouble(value));
        else if (*suffix == kTitleSuffix)
            setReferenceFasta(name.c_str(), library.referenceFasta.c_str(), value.c_str());
        else
            setReferenceFasta(name.c_str(), value.c_str(), library.taxonomyTitle.c_str());
    }
}

} // namespace zentavo
