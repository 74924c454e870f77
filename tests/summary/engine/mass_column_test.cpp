#include "summary/engine/mass_column.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "summary/engine/exact_doubles.hpp"

namespace kestrix_test {
namespace {

using kestrix_internal::MassColumn;

// Masses as results files write them, and others that no whole number of micro-daltons gives
// back: each must come back as the very double that was set, whichever form the column takes.
TEST(MassColumn, GivesBackEveryMassExactly) {
    const double decimal[] = {read("1631.688588"), read("1560.855183"),  read("0.000001"),
                              read("0"),           read("99999.999999"), read("1099511.627774"),
                              read("757.3999")};
    const double other[] = {1.0 / 3,
                            read("1631.6885881"),
                            1e-7,
                            2e6,
                            -0.0,
                            -12.5,
                            std::numeric_limits<double>::infinity()};

    expectEachBackExactly<MassColumn>(decimal, other);
}

TEST(MassColumn, KnowsNoMassUntilSetAndAfterItIsForgotten) {
    for (const double first : {read("901.5"), 1.0 / 3}) {
        MassColumn column;
        EXPECT_FALSE(column.at(0).has_value());
        column.reset(3);
        column.set(0, first);
        column.set(1, read("1000.25"));
        column.set(2, std::numeric_limits<double>::quiet_NaN());
        column.set(3, 5); // outside, ignored
        EXPECT_TRUE(same(*column.at(0), first));
        EXPECT_EQ(*column.at(1), 1000.25);
        EXPECT_FALSE(column.at(2).has_value());
        EXPECT_FALSE(column.at(3).has_value());
        column.forget(1);
        EXPECT_FALSE(column.at(1).has_value());
        column.clear();
        EXPECT_FALSE(column.at(0).has_value());
        column.set(0, first);
        EXPECT_FALSE(column.at(0).has_value());
    }
}

} // namespace
} // namespace kestrix_test
