#pragma once

#include "kestrix/chemistry/commented_entries.hpp"
#include "kestrix/chemistry/enzyme.hpp"
#include "kestrix/config/partial_read.hpp"
#include "kestrix/http/connection_settings.hpp"
#include "kestrix/logging/errors.hpp"

#include <string>

namespace zentavo {

/// The `enzymes` file: the enzymes that a server offers.
///
///     Title:Trypsin
///     Cleavage:KR
///     Restrict:P
///     Cterm
///     *
///
/// Lines and comments are kept, so that saving writes the file as it was apart from the edits.
/// Enzymes are numbered from 0 and their names are compared without regard to case. A pointer to
/// one lasts until that enzyme is deleted. Failures are recorded in the error list.
class zv_enzymefile : public zv_errors {
public:
    /// An empty list with the file name "../config/enzymes".
    zv_enzymefile();

    /// Reads a local file or, given the URL of a server's CGI folder, that server's file.
    explicit zv_enzymefile(const char* fileName, const zv_connection_settings* cs = nullptr);

    void copyFrom(const zv_enzymefile* src);

    /// Clears errors, enzymes and comments and restores the default file name.
    void defaultValues();

    std::string getFileName() const { return fileName_; }
    void setFileName(const char* fileName);
    zv_connection_settings getConnectionSettings() const { return connectionSettings_; }
    void setConnectionSettings(const zv_connection_settings& cs) { connectionSettings_ = cs; }

    /// Reading adds to the enzymes and errors already held. When a faulty entry stops it, the
    /// entries before that one stay.
    void read_file();
    void read_buffer(const char* text);

    /// Replaces the file with the enzymes and comments held. If a reading failed (an existing file
    /// could not be read, or a faulty entry, a line too long or the server's status page ended the
    /// reading), the object lacks part of its source: then nothing is written, and
    /// ERR_KTX_FAILED_TO_WRITE_FILE joins the reading's error. To save such an object after
    /// mending it, clear its errors first (clearAllErrors()); defaultValues() lifts the refusal
    /// too.
    void save_file();

    int getNumberOfEnzymes() const { return enzymes_.size(); }

    /// Null if there is no such enzyme. The entry "None" is never found by name.
    const zv_enzyme* getEnzymeByNumber(int index) const { return enzymes_.get(index); }
    const zv_enzyme* getEnzymeByName(const char* name) const;

    /// Appends a copy.
    void appendEnzyme(const zv_enzyme* enzyme);

    /// False if there is no such enzyme. The comments before a deleted enzyme stay in the file.
    bool updateEnzymeByNumber(int index, zv_enzyme enzyme);
    bool updateEnzymeByName(const char* name, zv_enzyme enzyme);
    bool deleteEnzymeByNumber(int index);
    bool deleteEnzymeByName(const char* name);
    void clearEnzymes();

    /// Whether an entry titled "None" was met by the last reading or appended since.
    bool isNoneFound() const { return noneFound_; }

private:
    friend class kestrix_internal::EnzymeReader;

    std::string fileName_;
    kestrix_internal::CommentedEntries<zv_enzyme> enzymes_;
    bool noneFound_ = false;
    zv_connection_settings connectionSettings_;
    kestrix_internal::PartialRead partialRead_;
};

} // namespace zentavo
