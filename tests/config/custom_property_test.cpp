#include "kestrix/config/custom_property.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using zentavo::zv_customproperty;

zv_customproperty blockOf(std::initializer_list<const char*> lines) {
    zv_customproperty block;
    for (const char* line : lines)
        block.appendText(line);
    return block;
}

/// Each entry as "name|delimiter|value".
std::vector<std::string> entriesOf(const zv_customproperty& block) {
    std::vector<std::string> entries;
    for (int i = 0; i < block.getNumberOfProperties(); ++i) {
        entries.push_back(block.getPropertyName(i) + "|" + block.getDelimiterByNumber(i) + "|" +
                          block.getPropValStringByNumber(i));
    }
    return entries;
}

TEST(PropertyLines, AreSplitAtTheFirstRunOfSeparators) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Name \t: value  \r\n", "Name| \t: |value  "},
        {"Name = value", "Name| |= value"},
        {"Name", "Name||"},
        {"Name   ", "Name|   |"},
        {":abc", "|:|abc"},
        {"   # a note", "||# a note"},
        {" \r\n", "||"},
        {nullptr, "||"},
    };
    for (const auto& [line, entry] : cases)
        EXPECT_THAT(entriesOf(blockOf({line})), ElementsAre(entry));
}

TEST(PropertyLines, AreFoundAndDeletedWithoutRegardToCase) {
    auto block = blockOf({"MaxHits 1", "# note", "maxhits 2", "MaxMods 3", "Other 4"});
    EXPECT_EQ(block.getPropValStringByName("MAXHITS"), "1");
    EXPECT_EQ(block.findProperty("MAXHITS", 1), 2);
    EXPECT_EQ(block.findProperty("MaxHits", -1), -1);
    EXPECT_EQ(block.findProperty(""), 1);
    EXPECT_EQ(block.findPropertyBeginning("max", 3), 3);
    EXPECT_EQ(block.findPropertyBeginning("MaxHitsX"), -1);

    block.delProp("MAXHITS");
    EXPECT_THAT(entriesOf(block), ElementsAre("||# note", "MaxMods| |3", "Other| |4"));
    block.delPropStart("max");
    EXPECT_THAT(entriesOf(block), ElementsAre("||# note", "Other| |4"));
    block.delNonEmpty();
    EXPECT_THAT(entriesOf(block), ElementsAre("||# note"));
}

TEST(PropertyLines, SettersKeepPlaceSpellingAndDelimiter) {
    auto block = blockOf({"Bare", "Kept:\t1"});
    block.setDefaultDelimiter("=");
    block.setPropValIntByName("bare", -5);
    block.setPropValFloatByName("KEPT", 0.5, /*atStart=*/true);
    block.setPropValBoolByName("First", true, /*atStart=*/true);
    block.setDefaultDelimiter("");
    block.setPropValInt64ByName("Big", 1LL << 40);
    block.setPropValCharByName("Nul", '\0');
    EXPECT_THAT(entriesOf(block), ElementsAre("First|=|1", "Bare|=|-5", "Kept|:\t|0.5000000",
                                              "Big| |1099511627776", "Nul| |"));
}

TEST(PropertyLines, UncommentingNeedsTheSeparator) {
    auto block = blockOf({"## Name  value", "#Name", "# a=b"});
    EXPECT_TRUE(block.uncommentProp(0));
    EXPECT_FALSE(block.uncommentProp(1));
    EXPECT_TRUE(block.uncommentProp(2, "="));
    EXPECT_THAT(entriesOf(block), ElementsAre("Name| | value", "||#Name", "a|=|b"));
}

TEST(PropertyLines, APositionOutOfRangeDoesNothing) {
    auto block = blockOf({"Name value"});
    for (const int position : {-1, 1}) {
        EXPECT_EQ(block.getPropertyName(position), "");
        EXPECT_EQ(block.getDelimiterByNumber(position), "");
        EXPECT_EQ(block.getPropValStringByNumber(position), "");
        EXPECT_FALSE(block.uncommentProp(position));
        block.setPropertyName(position, "x");
        block.setPropValStringByNumber(position, "x");
        block.delPropByNumber(position);
    }
    EXPECT_THAT(entriesOf(block), ElementsAre("Name| |value"));
}

} // namespace
