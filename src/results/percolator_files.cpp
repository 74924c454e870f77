// The names of the files that the server exchanges with Percolator.

#include "kestrix/results/results_file.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "platform/file.hpp"
#include "platform/md5.hpp"
#include "platform/numbers.hpp"

#include <algorithm>
#include <set>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr std::string_view kSeparators = ", \t";

/// In the order of `PERCOLATOR_FILE_NAMES`.
constexpr std::string_view kExtensions[] = {".pip", ".target.pop", ".decoy.pop"};

std::string_view wordFor(bool value) {
    return value ? "true" : "false";
}

std::string encodeFeatures(std::string_view features, std::string_view modifiers,
                           bool useRetentionTimes) {
    const auto listed = splitWords(features, kSeparators);
    std::set<std::string_view> added(listed.begin(), listed.end());
    std::set<std::string_view> removed;
    const auto words = splitWords(modifiers, kSeparators);
    for (std::size_t at = 0; at + 1 < words.size(); ++at) {
        if (words[at] == "-a")
            added.insert(words[++at]);
        else if (words[at] == "-r")
            removed.insert(words[++at]);
    }
    std::string encoded;
    for (const std::string_view feature : added) {
        if (!removed.contains(feature))
            encoded += concat(feature, ',');
    }
    return encoded += wordFor(useRetentionTimes);
}

/// Existing file names depend on the sorting coming before the trimming.
std::string encodeExtraFeatures(std::vector<std::string> features) {
    std::ranges::sort(features);
    std::vector<std::string_view> kept;
    for (const std::string& feature : features) {
        if (const std::string_view name = trim(feature, kBlanks); name.size() >= 2)
            kept.push_back(name);
    }
    return join(kept, " ");
}

std::string encodeOptions(const zv_vorlexoptions& options, const std::string& executableFlags,
                          std::string_view modifiers,
                          const std::vector<std::string>& extraFeatures) {
    std::vector<std::string> fields = {
        encodeFeatures(options.getPercolatorFeatures(), modifiers, options.isPercolatorUseRT()),
        std::string(wordFor(options.isPercolatorUseProteins())),
        executableFlags,
        std::to_string(options.getPercolatorTargetRankScoreThreshold()),
        formatFixed(options.getPercolatorTargetRankRelativeThreshold()),
    };
    if (std::string extra = encodeExtraFeatures(extraFeatures); !extra.empty())
        fields.push_back(std::move(extra));
    return join(fields, ",");
}

std::vector<std::string> fileNamesFor(std::string_view resultsFile, std::string_view cacheDirectory,
                                      const std::string& encoded) {
    std::string baseName;
    const std::string folder = zv_fileutilities::getCacheDirectory(
        std::string(resultsFile), std::string(cacheDirectory), baseName, nullptr);
    if (folder.empty())
        return {};
    const std::string stem =
        concat(folder, '/', baseName, '.', zv_md5::md5Text(encoded, /*base32=*/true));
    std::vector<std::string> names;
    for (const std::string_view extension : kExtensions)
        names.push_back(concat(stem, extension));
    return names;
}

bool allExist(const std::vector<std::string>& names, std::vector<bool>& exists) {
    exists.clear();
    for (const std::string& name : names)
        exists.push_back(pathExists(name));
    return std::count(exists.begin(), exists.end(), false) == 0;
}

} // namespace

void zv_vorlexresfilebase::storePercolatorFeatures(std::string encoded, bool useRetentionTimes) {
    percolatorFeatures_ = std::move(encoded);
    percolatorUsesRetentionTimes_ = useRetentionTimes;
    percolatorFileNames_ = fileNamesFor(fileName_, cacheDirectory_, percolatorFeatures_);
}

void zv_vorlexresfilebase::setPercolatorFeatures(const zv_vorlexoptions& options,
                                                 const char* modifiers,
                                                 const std::vector<std::string>& extraFeatures) {
    const bool useRetentionTimes = options.isPercolatorUseRT();
    const std::string flags = options.getPercolatorRtFlags(hasRT(), useRetentionTimes);
    storePercolatorFeatures(encodeOptions(options, flags, viewOf(modifiers), extraFeatures),
                            useRetentionTimes);
}

void zv_vorlexresfilebase::setPercolatorFeatures(const char* features, const char* modifiers,
                                                 bool useRetentionTimes) {
    storePercolatorFeatures(encodeFeatures(viewOf(features), viewOf(modifiers), useRetentionTimes),
                            useRetentionTimes);
}

bool zv_vorlexresfilebase::staticGetPercolatorFileNames(const char* resultsFile,
                                                        const char* cacheDirectory,
                                                        const char* features, const char* modifiers,
                                                        bool useRetentionTimes,
                                                        std::vector<std::string>& names,
                                                        std::vector<bool>& exists) {
    names = fileNamesFor(viewOf(resultsFile), viewOf(cacheDirectory),
                         encodeFeatures(viewOf(features), viewOf(modifiers), useRetentionTimes));
    return allExist(names, exists);
}

bool zv_vorlexresfilebase::staticGetPercolatorFileNames(
    const char* resultsFile, const char* cacheDirectory, const zv_vorlexoptions& options,
    const char* modifiers, const std::vector<std::string>& extraFeatures,
    std::vector<std::string>& names, std::vector<bool>& exists) {
    const std::string encoded =
        encodeOptions(options, options.getPercolatorExeFlags(), viewOf(modifiers), extraFeatures);
    names = fileNamesFor(viewOf(resultsFile), viewOf(cacheDirectory), encoded);
    return allExist(names, exists);
}

} // namespace zentavo
