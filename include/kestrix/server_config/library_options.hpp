#pragma once

#include "kestrix/config/custom_property.hpp"

#include <map>
#include <string>

namespace kestrix_internal {
class SectionSource;
}

namespace zentavo {

/// The LibraryOptions section of the main configuration file: the settings of each spectral
/// library (a collection of spectra whose peptides are known).
///
/// A library exists once any of its settings is set; the getters give the defaults for any other
/// name. Letter case counts in names. A text with a line break is ignored.
class zv_libraryoptions : public zv_customproperty {
public:
    zv_libraryoptions();

    void defaultValues();
    void copyFrom(const zv_libraryoptions* right);

    /// Whether the section is in the file. Only such a section is saved.
    bool isSectionAvailable() const { return sectionAvailable_; }
    void setSectionAvailable(bool value) { sectionAvailable_ = value; }

    int getNumberOfLibraries() const;

    /// Libraries are indexed from 0 in the byte order of their names. Empty if there is none.
    std::string getLibraryName(int index) const;

    /// The mass tolerance in daltons. Default 0.6.
    double getToleranceInDa(const char* name) const;
    void setToleranceInDa(const char* name, double value);

    /// The mass tolerance in parts per million. Default 500.
    double getToleranceInPPM(const char* name) const;
    void setToleranceInPPM(const char* name, double value);

    /// The sequence database that gives the library's peptides their proteins, and the title of
    /// the zv_taxonomychoice that it is limited to. Empty by default.
    std::string getReferenceFasta(const char* name) const;
    std::string getReferenceFastaTaxonomyTitle(const char* name) const;

    /// A null or empty title clears the title held here but leaves its line in the section.
    void setReferenceFasta(const char* name, const char* fasta, const char* taxonomyTitle);

    /// Removes the library and its lines.
    void dropSpectralLibrary(const char* name);

private:
    friend class zv_datfile;

    struct Library {
        std::string referenceFasta;
        std::string taxonomyTitle;
        double toleranceInPPM = 500.0;
        double toleranceInDa = 0.6;
    };

    void read(kestrix_internal::SectionSource& source);
    Library settingsOf(const char* name) const;

    bool sectionAvailable_ = false;
    std::map<std::string, Library> libraries_;
};

} // namespace zentavo
