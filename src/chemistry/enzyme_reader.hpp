#pragma once

#include "kestrix/chemistry/enzyme_file.hpp"
#include "platform/text.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

class zv_filesource;

/// Whether the title is that of the entry which stands for cutting anywhere.
inline bool isNoEnzyme(std::string_view title) {
    return equalsIgnoringCase(title, "NONE");
}

/// Appends the entries and comments of an open source to an enzymes file.
class EnzymeReader {
public:
    EnzymeReader(zentavo::zv_enzymefile& file, zv_filesource& source)
        : file_(file), source_(source) {}

    /// A faulty entry ends the reading, and marks it as partial.
    void read();

private:
    /// What the lines with one index have said so far.
    struct CutterDraft {
        std::string cleave;
        std::string restrict;
        zentavo::zv_enzyme::cuttertype type = zentavo::zv_enzyme::UNDEFINED_CUTTER;
    };

    struct Draft {
        zentavo::zv_enzyme enzyme;
        std::vector<CutterDraft> cutters;
        std::optional<bool> usesIndexes;
    };

    // Those that return bool return false when reading has to stop.
    bool readEntries();
    bool nextLine();
    bool readEntry();
    bool readLine(Draft& draft);
    bool readFlag(std::string_view value, bool& flag);
    bool readResidues(Draft& draft, std::string_view rest, std::string CutterDraft::*residues);
    bool readSide(Draft& draft, std::string_view rest, zentavo::zv_enzyme::cuttertype type);
    CutterDraft* takeIndex(Draft& draft, std::string_view& rest);
    bool buildCutters(Draft& draft);
    void report(int error = zentavo::zv_errs::ERR_KTX_ENZYME_FILE_FORMAT);

    zentavo::zv_enzymefile& file_;
    zv_filesource& source_;
    std::string_view line_; ///< the last one read
};

} // namespace kestrix_internal
