/*
 * Runs the fuzz targets as ordinary tests, without libFuzzer: first on their own seeds, then on
 * the files in a folder named after the target. The tests are made from kFuzzTargets, so a target
 * added there is covered here too.
 */
#include "support/files.hpp"
#include "targets/targets.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrix_test {

void PrintTo(const FuzzTarget* target, std::ostream* out) {
    *out << target->name;
}

namespace {

class Replay : public testing::TestWithParam<const FuzzTarget*> {};

// A failure here is an exception, a hang or a sanitizer's report.
TEST_P(Replay, SurvivesItsSeedsAndWhatOnceBrokeIt) {
    const FuzzTarget& target = *GetParam();
    const Inputs seeds = target.seeds();
    ASSERT_FALSE(seeds.empty());
    for (const std::string& seed : seeds)
        EXPECT_NO_THROW(target.run(seed));

    // With an error code, a missing folder gives an empty loop instead of an exception, so a
    // target needs no stored cases.
    std::error_code noCasesYet;
    const std::string cases = sourcePath("tests/fuzz/cases/") + target.name;
    for (const auto& entry : std::filesystem::directory_iterator(cases, noCasesYet))
        EXPECT_NO_THROW(target.run(readFile(entry.path()))) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(, Replay, testing::ValuesIn(kFuzzTargets),
                         [](const auto& target) { return target.param->name; });

} // namespace
} // namespace kestrix_test
