#pragma once

#include "kestrix/server_config/options.hpp"
#include "server_config/options/option_table.hpp"
#include "server_config/section_source.hpp"

#include <string_view>

namespace kestrix_internal {

/// Reads the Options section. It stores values directly, so that the lines stay as they were.
class OptionReader {
public:
    OptionReader(zentavo::zv_vorlexoptions& options, SectionSource& source)
        : options_(options), values_(options.values_), source_(source) {}

    void readSection();

private:
    void keepCurrentLine();
    bool readIrregular();
    bool readNumberedOrNamed();
    void readRegular();

    void read(const FlagOption& option);
    void read(const TextOption& option);
    template <typename Number>
    void read(const NumberOption<Number>& option);

    void readMaxSequenceLen();
    void readMaxNumPeptides();
    void readSvgSpectrumSwitch();
    void readProcessingThreads();
    void readWorkerThreads();
    void readVmemory();
    void readUnixDirPerm();
    void readPrecursorCutOut();
    void readBlastAccession();
    void readEmailFromTextName();
    void readIcatFilter();
    void readProxyType();
    void readOutputFormat();
    void readReportNumberChoices();
    void readTargetFdrPercentages();
    void readReviewColWidths();
    void readReviewColDisplay();
    void readIgnoreDupeAccessions();

    /// Reports the current line.
    void warn();

    zentavo::zv_vorlexoptions& options_;
    OptionValues& values_;
    SectionSource& source_;

    std::string_view line_;
    std::string_view key_;
    std::string_view value_;
};

} // namespace kestrix_internal
