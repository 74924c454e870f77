#include "summary/engine/text_table.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::TextTable;

TEST(TextTable, NumbersEachTextOnceInTheOrderFirstSeen) {
    TextTable table;
    const struct {
        std::string text;
        std::uint32_t expected;
    } cases[] = {{"PEPTIDEK", 1},
                 {"", 2},
                 {"PEPTIDER", 3},
                 {"PEPTIDEK", 1},
                 {"", 2},
                 {"PEPTIDE", 4},
                 {std::string("A\0B", 3), 5},
                 {std::string("A\0C", 3), 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(table.intern(c.text), c.expected) << c.text;
        EXPECT_EQ(table.text(c.expected), c.text);
    }
    EXPECT_EQ(table.text(0), "");
}

TEST(TextTable, KeepsItsTextsInPlaceAsItGrows) {
    // Enough for the slots to grow several times, and texts longer than one block.
    constexpr int kTexts = 50'000;
    TextTable table;
    std::vector<std::string_view> views;
    for (int n = 0; n < kTexts; ++n) {
        const std::string text = n % 10'000 == 0 ? std::string(100'000, 'K') + std::to_string(n)
                                                 : "SEQ" + std::to_string(n);
        ASSERT_EQ(table.intern(text), static_cast<std::uint32_t>(n + 1));
        views.push_back(table.text(n + 1));
    }
    for (int n = 0; n < kTexts; ++n) {
        const std::string text = n % 10'000 == 0 ? std::string(100'000, 'K') + std::to_string(n)
                                                 : "SEQ" + std::to_string(n);
        EXPECT_EQ(views[n], text);
        EXPECT_EQ(views[n].data(), table.text(n + 1).data());
        EXPECT_EQ(table.intern(text), static_cast<std::uint32_t>(n + 1));
    }
}

// A copy's slots and views would point into the blocks of the table it came from, and die with it.
// A move takes the blocks along, so the views stay valid.
TEST(TextTable, MovesButDoesNotCopy) {
    EXPECT_FALSE(std::is_copy_constructible_v<TextTable>);
    EXPECT_FALSE(std::is_copy_assignable_v<TextTable>);

    auto table = std::make_unique<TextTable>();
    const std::uint32_t id = table->intern("PEPTIDEK");
    const std::string_view view = table->text(id);
    TextTable moved = std::move(*table);
    table.reset();
    EXPECT_EQ(moved.text(id), "PEPTIDEK");
    EXPECT_EQ(moved.text(id).data(), view.data());
    EXPECT_EQ(moved.intern("PEPTIDEK"), id);
}

} // namespace
} // namespace kestrix_test
