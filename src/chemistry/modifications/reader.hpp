#pragma once

#include "kestrix/chemistry/modification_file.hpp"
#include "platform/string_hash.hpp"

#include <string_view>

namespace kestrix_internal {

class zv_filesource;

/// Fills an empty modification file with the entries and comments of an open source.
class ModificationReader {
public:
    ModificationReader(zentavo::zv_modfile& file, zv_filesource& source)
        : file_(file), source_(source) {}

    /// False if an error stopped the reading.
    bool read();

private:
    struct Draft {
        zentavo::zv_modification mod;
        bool hasResidueLine = false;
        bool hasTerminusLine = false;
    };

    bool readEntry(std::string_view titleLine);
    bool finishEntry(Draft& draft);
    static bool readBodyLine(Draft& draft, std::string_view line);
    static bool readSiteLine(Draft& draft, int type, std::string_view values);

    /// These record an error and return false.
    bool rejectLine(std::string_view line);
    template <class... Arguments>
    bool fail(int error, const Arguments&... arguments);

    zentavo::zv_modfile& file_;
    zv_filesource& source_;
    StringSet lowerCaseTitles_;
};

} // namespace kestrix_internal
