#pragma once

#include "kestrix/chemistry/commented_entries.hpp"
#include "kestrix/chemistry/modification.hpp"
#include "kestrix/config/partial_read.hpp"
#include "kestrix/http/connection_settings.hpp"
#include "kestrix/logging/errors.hpp"

#include <memory>
#include <string>

namespace zentavo {

class zv_session;

/// The modifications that searches may use: read from `mod_file`, or generated from Unimod.
///
///     Title:Oxidation (M)
///     Residues:M 147.035400 147.1955
///     NeutralLoss:63.998285 64.1069 1
///     *
///
/// Lines and comments are kept for saving. Entries are sorted by title on reading, while the
/// comments between them stay where they were. Modifications are numbered from 0 and their titles
/// are compared without regard to case. A pointer to one lasts until it is deleted. Failures are
/// recorded in the error list.
class zv_modfile : public zv_errors {
public:
    /// An empty list with the file name "../config/mod_file".
    zv_modfile();

    /// Reads a local file or, given the URL of a server's CGI folder, that server's file; then
    /// applies the visibility rules for the session that `settings` names.
    explicit zv_modfile(const char* fileName, const zv_masses* massFile = nullptr,
                        bool fromSubstitutions = false,
                        const zv_connection_settings* settings = nullptr);

    /// One entry for each specificity group in Unimod that `flags`, a combination of
    /// zv_umod_configfile::MODFILE_FLAGS, selects. The masses become Unimod's.
    zv_modfile(const zv_umod_configfile& unimod, unsigned int flags);
    void copyFrom(const zv_umod_configfile* unimod, unsigned int flags);

    void copyFrom(const zv_modfile* src);

    /// Clears errors, entries and comments and returns to the built-in masses.
    void defaultValues();

    /// Replaces errors, entries and comments. When a faulty entry stops the reading, the entries
    /// before it stay, unsorted. A name that ends in "xml" or is under four characters is refused.
    void read_file();

    /// Clears the errors and replaces the file with the entries and comments held. Refuses the same
    /// names as `read_file`, and URLs.
    ///
    /// If the last reading failed (an existing file could not be read, or a faulty entry, a line
    /// too long or the server's status page ended the reading), the object lacks part of the file:
    /// then nothing is written, the error list keeps the reading's error and gains
    /// ERR_KTX_FAILED_TO_WRITE_FILE. To save such an object after mending it, clear its errors
    /// first (clearAllErrors()); reading again or defaultValues() lifts the refusal too.
    void save_file();
    void saveToString(std::string& text) const;

    /// Removes the entries that are private for `session`, and those without sites in their title,
    /// and sets the others' list flags. See zv_mod_visibility_helper. Rules that cannot be read
    /// give a warning.
    void applyVisibility(const zv_session* session);

    std::string getFileName() const { return fileName_; }
    void setFileName(const char* fileName);
    zv_connection_settings getConnectionSettings() const { return connectionSettings_; }
    void setConnectionSettings(const zv_connection_settings& cs) { connectionSettings_ = cs; }

    /// The file gives whole masses; reading subtracts these to get deltas. They are copied, and
    /// null means the built-in masses.
    const zv_masses* getMassFile() const { return masses_.get(); }
    void setMassFile(const zv_masses* massFile);

    /// Whether a server is asked for its amino-acid substitutions instead of its modifications.
    bool isFromSubstitutions() const { return fromSubstitutions_; }
    void setFromSubstitutions(bool fromSubstitutions) { fromSubstitutions_ = fromSubstitutions; }

    int getNumberOfModifications() const { return modifications_.size(); }

    /// Null if there is no such modification.
    const zv_modification* getModificationByNumber(int index) const;
    const zv_modification* getModificationByName(const char* title) const;

    /// Appends a copy.
    void appendModification(const zv_modification* mod);

    /// False if there is no such modification. The comments before a deleted one stay in the file.
    bool updateModificationByNumber(int index, zv_modification mod);
    bool updateModificationByName(const char* title, zv_modification mod);
    bool deleteModificationByNumber(int index);
    bool deleteModificationByName(const char* title);
    void clearModifications();

    void sortModifications();

private:
    friend class kestrix_internal::ModificationReader;

    void clearContent();

    std::string fileName_;
    kestrix_internal::CommentedEntries<zv_modification> modifications_;
    std::shared_ptr<const zv_masses> masses_;
    bool fromSubstitutions_ = false;
    zv_connection_settings connectionSettings_;
    kestrix_internal::PartialRead partialRead_;
};

} // namespace zentavo
