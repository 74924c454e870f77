#pragma once

#include "kestrix/results/results_file.hpp"

#include <string>
#include <vector>

namespace kestrix_internal {

/// The members of a results file that are for the library's summaries and caches only.
struct ResultsFileAccess {
    using File = zentavo::zv_vorlexresfilebase;

    static bool isErrorAlreadyPresent(const File& file, int code) {
        return file.isErrorAlreadyPresent(code);
    }

    static std::string getErrorInfoAsString(const File& file, int entry) {
        return file.getErrorInfoAsString(entry);
    }

    static bool setErrorInfoFromString(const File& file, const std::string& text) {
        return file.setErrorInfoFromString(text);
    }

    static bool getPercolatorUseRetentionTimes(const File& file) {
        return file.getPercolatorUseRetentionTimes();
    }

    static std::vector<int> getPMFqueriesUsed(const File& file) { return file.getPMFqueriesUsed(); }

    static int getNumHitsInProteinSummary(const File& file,
                                          zentavo::zv_psm_types::PSM_TYPE psmType) {
        return file.getNumHitsInProteinSummary(psmType);
    }
};

} // namespace kestrix_internal
