#pragma once

// Only a header, so that tests of the modules below the summaries need not link them.

#include "kestrix/results/results_database.hpp"
#include "kestrix/results/text_results_file.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "kestrix/summary/protein_summary.hpp"
#include "kestrix/summary/results_params.hpp"
#include "support/files.hpp"
#include "support/results_database_writer.hpp"
#include "support/search.hpp"
#include "support/text_results_writer.hpp"

#include <deque>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

namespace kestrix_test {

/// The parameters of a summary, for designated initialisers.
struct SummaryOptions {
    unsigned int flags = zentavo::zv_vorlexresults::ZVRES_GROUP_PROTEINS |
                         zentavo::zv_vorlexresults::ZVRES_SHOW_SUBSETS;
    unsigned int flags2 = 0;
    double minProbability = 0.05;
    int maxHits = 50;
    double ignoreIonsScoreBelow = 0;
    int minPeptideLength = 0;
    double targetFdr = 0;
    std::string singleHit{};
    std::string unigeneIndexFile{};

    zentavo::zv_vorlexresults_params params() const {
        zentavo::zv_vorlexresults_params params(flags, minProbability, maxHits,
                                                unigeneIndexFile.c_str(), ignoreIonsScoreBelow,
                                                minPeptideLength, singleHit.c_str(), flags2);
        params.setTargetFDR(targetFdr);
        params.setUsePeptideSummary(true);
        return params;
    }
};

/// The usual report: every hit and its family, clustered, with subsets, at 1% FDR.
inline const SummaryOptions kReport = {
    .flags = zentavo::zv_vorlexresults::ZVRES_CLUSTER_PROTEINS |
             zentavo::zv_vorlexresults::ZVRES_SHOW_SUBSETS |
             zentavo::zv_vorlexresults::ZVRES_MUDPIT_PROTEIN_SCORE |
             zentavo::zv_vorlexresults::ZVRES_MAXHITS_OVERRIDES_MINPROB,
    .maxHits = 0,
    .targetFdr = 0.01,
};

/// The same report, written to the summary cache or read back from it.
inline const SummaryOptions kCachedReport = {
    .flags = kReport.flags,
    .flags2 = zentavo::zv_peptidesummary::ZVPEPSUM_USE_CACHE,
    .maxHits = 0,
    .targetFdr = 0.01,
};

/// How a search is written and opened.
struct OpenOptions {
    std::vector<LineEdit> edits{};
    bool throughIndex = false;
    /// A results database is written without keys, and so without indexes.
    bool keyless = false;
};

/// A search, written as a text results file in a temporary directory and opened:
///
///     OpenSearch search({.queries = {{.matches = {{"LVNELTEFAK", 62, {{"ALBU"}}}}}}});
///     EXPECT_EQ(search.summary().getHit(1)->getAccession(), "ALBU");
///
/// Files and summaries live as long as this object. All share one cache directory.
/// `OpenDatabase` is the same search written as a results database.
template <typename File>
class OpenSearchAs {
public:
    explicit OpenSearchAs(const Search& search, const OpenOptions& options = {})
        : throughIndex_(options.throughIndex), percolatorTargets_(percolatorOutput(search, false)),
          percolatorDecoys_(percolatorOutput(search, true)) {
        if constexpr (std::is_same_v<File, zentavo::zv_vorlexresfile_vxq>)
            writeResultsDatabase(path(), search, {.keys = !options.keyless});
        else
            writeTextResults(path(), search, {.edits = options.edits});
        reopen();
    }

    std::string path() const {
        return directory_.path(std::is_same_v<File, zentavo::zv_vorlexresfile_vxq> ? "F001234.vxq"
                                                                                   : "F001234.dat");
    }
    std::string cacheDirectory() const { return directory_.path("cache"); }
    const TemporaryDirectory& directory() const { return directory_; }

    File& file() { return files_.back(); }

    /// Opens the file anew, as another program would. Later summaries are made from this one.
    File& reopen() {
        return files_.emplace_back(path().c_str(), 0, "",
                                   throughIndex_ ? File::RESFILE_USE_CACHE : File::RESFILE_NOFLAG,
                                   cacheDirectory().c_str());
    }

    /// A new peptide summary. With `ZVPEPSUM_PERCOLATOR`, Percolator's output is provided first.
    zentavo::zv_peptidesummary& summary(const SummaryOptions& options = {}) {
        if (options.flags2 & zentavo::zv_peptidesummary::ZVPEPSUM_PERCOLATOR)
            providePercolatorOutput();
        return peptideSummaries_.emplace_back(file(), options.params());
    }

    zentavo::zv_proteinsummary& proteinSummary(const SummaryOptions& options = {}) {
        return proteinSummaries_.emplace_back(file(), options.params());
    }

    /// The texts of the file's errors and warnings so far.
    std::vector<std::string> errors() {
        std::vector<std::string> texts;
        for (int entry = 1; entry <= file().getNumberOfErrors(); ++entry)
            texts.push_back(file().getErrorString(entry));
        return texts;
    }

    /// Names the Percolator files, and writes those that are not there yet.
    void providePercolatorOutput() {
        file().setPercolatorFeatures("dM", "", false);
        const std::vector<std::string> names = file().getPercolatorFileNames();
        for (const auto& [name, text] :
             {std::pair(names.at(File::PERCOLATOR_OUTPUT_TARGET), percolatorTargets_),
              std::pair(names.at(File::PERCOLATOR_OUTPUT_DECOY), percolatorDecoys_)}) {
            std::filesystem::create_directories(std::filesystem::path(name).parent_path());
            if (!std::filesystem::exists(name))
                writeFile(name, text);
        }
    }

private:
    TemporaryDirectory directory_;
    bool throughIndex_;
    std::string percolatorTargets_;
    std::string percolatorDecoys_;
    std::deque<File> files_;
    std::deque<zentavo::zv_peptidesummary> peptideSummaries_;
    std::deque<zentavo::zv_proteinsummary> proteinSummaries_;
};

using OpenSearch = OpenSearchAs<zentavo::zv_vorlexresfile_dat>;
using OpenDatabase = OpenSearchAs<zentavo::zv_vorlexresfile_vxq>;

} // namespace kestrix_test
