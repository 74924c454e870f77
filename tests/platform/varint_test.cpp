#include "platform/varint.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace kestrix_test {
namespace {

TEST(Varints, TakeSevenBitsAByte) {
    const struct {
        std::uint64_t number;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7f}},
        {128, {0x80, 0x01}},
        {300, {0xac, 0x02}},
        {std::numeric_limits<std::uint64_t>::max(),
         {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
    };
    std::vector<std::uint8_t> all(std::size(cases) * kestrix_internal::kMaxVarintBytes);
    std::uint8_t* end = all.data();
    for (const auto& c : cases) {
        std::uint8_t* const start = end;
        end = kestrix_internal::putVarint(start, c.number);
        EXPECT_EQ(std::vector<std::uint8_t>(start, end), c.bytes) << c.number;
    }
    const std::uint8_t* at = all.data();
    for (const auto& c : cases)
        EXPECT_EQ(kestrix_internal::readVarint(at), c.number);
    EXPECT_EQ(at, end);
}

} // namespace
} // namespace kestrix_test
