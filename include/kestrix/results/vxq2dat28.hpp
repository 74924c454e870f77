#pragma once

#include "kestrix/logging/errors.hpp"

#include <memory>
#include <string>

namespace kestrix_internal {
class zv_vxq2dat28_impl;
}

namespace zentavo {

class zv_vorlexresfile_vxq;

/// Writes a results database out as a version 2.8 text results file (.dat), one line at a time,
/// so that programs that read only text results can have it. The whole text is never held:
///
///     zv_vxq2dat28 converter(database);
///     for (std::string line; !(line = converter.getNextLine()).empty();)
///         out << line;
///
/// A results database keeps the text results file of its search inside itself, without the
/// sections of the queries and the index; those are made from its tables as they are reached.
/// The boundary between the parts and the line ends (LF or CR LF) are those of the stored text.
///
/// Failures are recorded in this object's list (isValid() turns false) and end the text early:
/// a database without stored text (`ERR_KTX_LEGACY_DATA_NOT_AVAILABLE`) or with a compression
/// other than gzip (`ERR_KTX_LEGACY_DATA_WRONG_FORMAT`), a failure to read it
/// (`ERR_KTX_LEGACY_DATA_SQL_ERROR`), or stored text that is damaged or cut short
/// (`ERR_KTX_LEGACY_DATA_READ_ERROR`). Nothing is thrown. While the object lives, SQL failures
/// of any reader of the same database are recorded here too.
///
/// The results file must stay open while the object lives. One thread at a time may use it.
class zv_vxq2dat28 : public zv_errors {
public:
    explicit zv_vxq2dat28(zv_vorlexresfile_vxq& resultsFile);
    ~zv_vxq2dat28();
    zv_vxq2dat28(const zv_vxq2dat28&) = delete;
    zv_vxq2dat28& operator=(const zv_vxq2dat28&) = delete;

    /// The next line with its line end; the empty text at the end of the file and after an
    /// error.
    std::string getNextLine();
    /// How many lines have been given so far, which is also the number from 0 of the next.
    int getCurrentLineNumber() const;
    /// Back to the first line, with the errors cleared: the same lines come again.
    void rewind();

    /// Whether the text ends with the section that gives the line of every other section. On by
    /// default; the other lines stay the same without it. A text results file without that
    /// section is read, but createResfile() reports it invalid (`ERR_MISSINGSECTION`), so leave
    /// it on for a file that is to be opened again. Both settings are kept by rewind().
    void includeIndexSection(bool include);
    bool isIndexSectionIncluded() const;
    /// Whether the queries' peak lists are written. On by default; without them each list is
    /// written empty and the peaks' charges are left out.
    void includeQuerySectionIonsLines(bool include);
    bool isQuerySectionIonsLinesIncluded() const;

    /// Whether the database holds stored text that can be converted, as found on construction.
    /// Without it there are no lines. Why is recorded here, except when the results file could
    /// not read its database at all: that failure is in the results file's list only.
    bool isConversionSupported() const;

private:
    std::unique_ptr<kestrix_internal::zv_vxq2dat28_impl> impl_;
};

} // namespace zentavo
