#pragma once

// Plain data that an engine works out and a summary cache stores.

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix_internal {

/// The best protein scores, for the histogram; -1 where there is no protein.
using TopProteinScores = std::array<double, 50>;

/// Element i of each counts the matches whose score, cut to a whole number, is i.
struct IonsScoreHistograms {
    std::vector<int> topMatch;
    std::vector<int> topTen;
    std::vector<int> topMatchLibrary;
    std::vector<int> topTenLibrary;
};

/// What maps spectral-library scores onto the search engine's scale; fitted to the peptides that
/// both found. The engine's scores are taken as their excess over the threshold.
struct LibraryScoreStats {
    double vorlexMean = 0;
    double vorlexStdev = 0;
    double libraryMean = 0;
    double libraryStdev = 0;
};

/// What the rescoring program Percolator said about one match.
struct PercolatorScores {
    double score = 0;
    double q_value = 1;
    double pep = 1;          ///< Posterior error probability: the chance that the match is wrong.
    double vorlex_score = 0; ///< The ions score before rescoring.
    bool found_in_pop_file = false;
};

/// One quantitation component of one match.
struct zv_component_intensity_key {
    std::int32_t query = 0;
    std::int16_t rank = 0;
    std::int16_t component = 0;

    auto operator<=>(const zv_component_intensity_key&) const = default;

    /// Sets the fields from decimal texts; a text that is no number gives 0.
    void fromStrings(std::string_view queryText, std::string_view rankText,
                     std::string_view componentText);

    /// The three numbers, separated by blanks.
    std::string toString() const;
};

struct ComponentIntensities {
    std::map<std::string, short> componentNumbers;
    /// The corrected intensity, then the raw one.
    std::map<zv_component_intensity_key, std::pair<double, double>> intensities;
    bool built = false;
};

/// How often each modification was found, by site: a residue letter, or '[' and ']' for the ends
/// of the peptide. Lists are indexed by modification number, from 1.
struct zv_mod_instances_count {
    using SiteCounts = std::map<char, int>;
    /// By the modification numbers of a link's two ends, then by their sites.
    using LinkCounts = std::map<std::pair<int, int>, std::map<std::pair<char, char>, int>>;
    /// By title, then by where the modification is allowed ("Anywhere", "N-term", ...).
    using NamedCounts = std::map<std::string, std::map<std::string, SiteCounts>>;

    std::vector<SiteCounts> fixedModCounts;
    std::vector<SiteCounts> varModCounts;
    /// By modification number and mono-link number.
    std::map<std::pair<int, int>, SiteCounts> monoLinkCounts;
    LinkCounts loopLinkCounts;
    LinkCounts intactLinkCounts;
    std::vector<std::string> varModSiteTexts;
    NamedCounts localModCounts;
    std::vector<std::string> localModDeltas;
    NamedCounts errTolModCounts;
    std::vector<std::string> errTolModDeltas;
    int numNonSpecCleavage = -1;
    std::vector<SiteCounts> libraryModCounts;

    bool countsDone = false;
    bool anyModsFound = false;
};

/// Values of a match that a results database delivers ready parsed.
namespace vxq_cached_data {

struct EtModsData {
    double delta = 0;
    double neutralLoss = 0;
    std::vector<double> masterNeutralLosses;
    std::vector<double> slaveNeutralLosses;
    std::vector<double> requiredPeptideNeutralLosses;
    std::vector<double> peptideNeutralLosses;
    std::string title;
};

struct TagData {
    int tagNumber = 0;
    int start = 0;
    int end = 0;
    int series = 0;
};

} // namespace vxq_cached_data

} // namespace kestrix_internal
