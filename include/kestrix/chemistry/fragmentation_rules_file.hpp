#pragma once

#include "kestrix/chemistry/commented_entries.hpp"
#include "kestrix/chemistry/fragmentation_rules.hpp"
#include "kestrix/config/partial_read.hpp"
#include "kestrix/http/connection_settings.hpp"
#include "kestrix/logging/errors.hpp"

#include <string>

namespace zentavo {

/// The `fragmentation_rules` file: the instruments that a server knows.
///
///     title:ESI-TRAP
///     1 # singly charged fragments
///     8 # b series
///     13 # y series
///     *
///
/// Lines and comments are kept for saving, though a series line gets its standard comment.
/// Instruments are numbered from 0 and their names are compared without regard to case. A pointer
/// to one lasts until that instrument is deleted. Failures are recorded in the error list.
class zv_fragrulesfile : public zv_errors {
public:
    /// An empty list with the file name "../config/fragmentation_rules".
    zv_fragrulesfile();

    /// Reads a local file or, given the URL of a server's CGI folder, that server's file.
    explicit zv_fragrulesfile(const char* fileName, const zv_connection_settings* cs = nullptr);

    void copyFrom(const zv_fragrulesfile* src);

    /// Clears errors, instruments and comments and restores the default file name.
    void defaultValues();

    std::string getFileName() const { return fileName_; }
    void setFileName(const char* fileName);
    zv_connection_settings getConnectionSettings() const { return connectionSettings_; }
    void setConnectionSettings(const zv_connection_settings& cs) { connectionSettings_ = cs; }

    /// Reading adds to the instruments and errors already held. An inconsistent definition is
    /// recorded, corrected where possible (zv_fragmentationrules::verifyRule) and kept.
    void read_file();
    void read_buffer(const char* text);

    /// Replaces the file with the instruments and comments held. If a reading failed (an existing
    /// file could not be read, a line too long or the server's status page ended the reading, or
    /// lines were dropped because they stood outside an instrument or under a title too short), the
    /// object lacks part of its source: then nothing is written, and ERR_KTX_FAILED_TO_WRITE_FILE
    /// joins the reading's error. To save such an object after mending it, clear its errors first
    /// (clearAllErrors()); defaultValues() lifts the refusal too.
    void save_file();

    int getNumberOfInstruments() const { return instruments_.size(); }

    /// Null, or empty, if there is no such instrument.
    const zv_fragmentationrules* getInstrumentByNumber(int index) const;
    const zv_fragmentationrules* getInstrumentByName(const char* name) const;
    std::string getInstrumentName(int index) const;

    /// Appends a copy, unchecked.
    void appendInstrument(const zv_fragmentationrules* rules);

    /// False if there is no such instrument. The comments before a deleted one stay in the file.
    bool updateInstrumentByNumber(int index, zv_fragmentationrules rules);
    bool updateInstrumentByName(const char* name, zv_fragmentationrules rules);
    bool deleteInstrumentByNumber(int index);
    bool deleteInstrumentByName(const char* name);
    void clearInstruments();

private:
    std::string fileName_;
    kestrix_internal::CommentedEntries<zv_fragmentationrules> instruments_;
    zv_connection_settings connectionSettings_;
    kestrix_internal::PartialRead partialRead_;
};

} // namespace zentavo
