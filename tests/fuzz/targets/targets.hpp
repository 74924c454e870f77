#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrix_test {

using Inputs = std::vector<std::string>;

/// A way for outside data to enter the library. Whatever the data, `run` must return, and soon,
/// without an exception or a sanitizer's complaint.
struct FuzzTarget {
    const char* name;
    void (*run)(std::string_view input);
    /// Sound inputs for the fuzzer to damage.
    Inputs (*seeds)();
};

extern const FuzzTarget kResultsFile, kResultsDatabase, kDatabaseConversion, kCaches, kStorage,
    kTextConfig, kXmlConfig, kServerReplies, kSiblingDocuments, kTimeAlignment, kMs1Results,
    kPageTrees, kIndexedRows, kSqlCaches, kSqlCachePages;

inline constexpr const FuzzTarget* kFuzzTargets[] = {
    &kResultsFile, &kResultsDatabase, &kDatabaseConversion, &kCaches,           &kStorage,
    &kTextConfig,  &kXmlConfig,       &kServerReplies,      &kSiblingDocuments, &kTimeAlignment,
    &kMs1Results,  &kPageTrees,       &kIndexedRows,        &kSqlCaches,        &kSqlCachePages};

/// Inputs begin with letters that choose how the rest is used: 'a' for choice 0, 'b' for 1.
constexpr char letterFor(std::size_t choice) {
    return static_cast<char>('a' + choice);
}

/// Removes such a letter. Every byte stands for one of the `count` choices.
inline std::size_t takeChoice(std::string_view& input, std::size_t count) {
    if (input.empty())
        return 0;
    const auto choice = static_cast<unsigned char>(input.front() - 'a');
    input.remove_prefix(1);
    return choice % count;
}

} // namespace kestrix_test
