#pragma once

#include "kestrix/logging/errors.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zentavo {

/// An ontology (a controlled vocabulary, such as the names of instruments) read from an OBO file.
///
/// The file is a series of stanzas, each a header in brackets followed by "tag: value" lines:
///
///     [Term]
///     id: XX:0000042
///     name: ion trap ! a comment
///
/// Every stanza with an "id" line is an entry, whatever its header; of two with one identifier the
/// first is kept. All comparisons are exact. Const members may be called from several threads.
class zv_obofile : public zv_errors {
public:
    zv_obofile() = default;

    /// Reads the whole file. The only failure is a file that cannot be read.
    explicit zv_obofile(const char* fileName);

    void copyFrom(const zv_obofile* other);

    /// Forgets the entries, but not the errors.
    void defaultValues() { entries_.clear(); }

    int getNumberOfEntries() const { return static_cast<int>(entries_.size()); }

    /// An entry's lines as they stood in the file, without the header and without lines shorter
    /// than two characters. None if there is no such entry.
    std::vector<std::string> getItemFromId(const char* id) const;

    /// The lowest identifier whose entry has a line with this tag and value, as `parseLine` splits
    /// it; empty if there is none. Each call searches all the lines.
    std::string findIDFromTagValue(const char* tag, const char* value) const;

    /// Splits "tag: value!comment". Only the blanks after the colon are dropped, so a blank before
    /// the '!' stays in the value. Quotes and backslashes mean nothing.
    void parseLine(std::string line, std::string& tag, std::string& value,
                   std::string& comment) const;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> entries_;
};

} // namespace zentavo
