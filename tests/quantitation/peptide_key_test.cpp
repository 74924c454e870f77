/*
 * Pins down the peptide key and its list: what the getters report, how keys are ordered, and how a
 * key is written to text and read back. The constructor's arguments choose the form of a key: nil,
 * query and rank with or without a charge, an ID, a text, or a text with an ID. A type number for
 * that form leads both the ordering and the serialised text, so changing it would affect sorting
 * and stored keys alike. The list tests rely on key equality and on nil standing for a key that is
 * not there.
 */
#include "kestrix/quantitation/peptide_key.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

namespace zentavo {
namespace {

using Key = zv_peptide_quant_key;

// The byte between serialised fields. Being a std::string, it also lets the + chains below join
// text, which two bare literals could not do.
const std::string kSep = "\x03";

// The return value says whether the key has the form asked for, but the outputs are written either
// way: -1 for a number and an empty text for what the key lacks. A caller must not expect an old
// value to survive a false result.
TEST(PeptideKey, GettersAnswerForTheirFormAndAlwaysWrite) {
    const Key charged(3, 2, 2);
    int query = 0, rank = 0, charge = 0, id = 0;
    std::string text = "old";
    EXPECT_TRUE(charged.getQueryAndRank(query, rank));
    EXPECT_TRUE(charged.getCharge(charge));
    EXPECT_FALSE(charged.getID(id));
    EXPECT_EQ(std::vector({query, rank, charge, id}), std::vector({3, 2, 2, -1}));
    EXPECT_FALSE(charged.getOpaqueString(text));
    EXPECT_EQ(text, "");

    const Key byId(17);
    // Accepts a key with an ID, a text or both, and fills in the empty value for the missing half.
    EXPECT_TRUE(byId.getOpaqueStringAndID(text, id));
    EXPECT_EQ(text, "");
    EXPECT_EQ(id, 17);
    EXPECT_FALSE(byId.getQueryAndRank(query, rank));
    EXPECT_EQ(query, -1);

    const Key byText("abc");
    EXPECT_TRUE(byText.getOpaqueString(text));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(byText.getOpaqueStringAndID(text, id));
    EXPECT_EQ(id, -1);

    const Key both("xyz", 4);
    // False because the key also has an ID, although the text is still written.
    EXPECT_FALSE(both.getOpaqueString(text));
    EXPECT_EQ(text, "xyz");
    EXPECT_TRUE(both.getOpaqueStringAndID(text, id));
    EXPECT_EQ(id, 4);
    EXPECT_FALSE(both.getID(id));

    EXPECT_TRUE(Key().isNil());
    EXPECT_FALSE(Key(1, 1).isNil());
    EXPECT_TRUE(Key(5, 1).getQueryAndRank(query, rank));
    EXPECT_FALSE(Key(5, 1).getCharge(charge));
}

// Type decides first, so Key(900, 9) sorts before Key(1, 1, 2), and Key("a", 1) after Key("b"). As
// a signed char the byte E9 would be negative and sort before the letters; unsigned, it comes last
// among the plain texts.
TEST(PeptideKey, OrderIsTypeThenNumbersThenText) {
    // In ascending order: a query and rank before every identifier, whatever the numbers, and
    // text bytes compared unsigned.
    const std::vector<Key> ordered = {
        Key(),  Key(1, 1), Key(1, 2), Key(2, 1), Key(900, 9), Key(1, 1, 2), Key(1),
        Key(2), Key(""),   Key("a"),  Key("ab"), Key("b"),    Key("\xE9"),  Key("a", 1),
    };
    // Compares all 196 pairs of the 14 keys, each key with itself included, which holds the six
    // operators to one consistent order.
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << ' ' << j;
            EXPECT_EQ(ordered[i] <= ordered[j], i <= j) << i << ' ' << j;
            EXPECT_EQ(ordered[i] > ordered[j], i > j) << i << ' ' << j;
            EXPECT_EQ(ordered[i] >= ordered[j], i >= j) << i << ' ' << j;
            EXPECT_EQ(ordered[i] == ordered[j], i == j) << i << ' ' << j;
            EXPECT_EQ(ordered[i] != ordered[j], i != j) << i << ' ' << j;
        }
    }
}

// Equality goes by the content of the text, so a key read from a string equals one that was
// constructed directly.
TEST(PeptideKey, KeysMadeApartWithEqualTextsAreEqual) {
    const Key read = Key::fromSerialisedString(Key("ab", 7).serialise());
    EXPECT_EQ(read, Key("ab", 7));
    EXPECT_EQ(Key(std::string("ab")), Key(std::string("ab")));
    EXPECT_NE(Key("ab", 7), Key("ac", 7));
    Key copy = read;
    copy = Key("zz");
    EXPECT_EQ(read, Key("ab", 7)) << "a copy that is reassigned leaves the original's text";
}

TEST(PeptideKey, AbsentTextOrdersBeforeEmptyText) {
    // Both have type 5 and ID 3; one read back without a text.
    const Key withText("", 3);
    // Stops right after the ID. The separator and quote that would introduce a text are absent, so
    // the key has type 5 but no text.
    const Key withoutText =
        Key::fromSerialisedString("5" + kSep + "-1" + kSep + "-1" + kSep + "-1" + kSep + "3");
    EXPECT_NE(withText, withoutText);
    EXPECT_LT(withoutText, withText);
    EXPECT_FALSE(withText < withoutText);
}

// The fields are type, query, rank, charge and ID, each followed by a separator, then a quote and
// the text if there is one. Key(12, 1) takes 8 characters for its numbers and 5 separators, 13 in
// all. The quote is not closed: the text runs to the end of the string and can therefore hold
// quotes and separators unescaped.
TEST(PeptideKey, TextForm) {
    EXPECT_EQ(Key(12, 1).serialise(),
              "1" + kSep + "12" + kSep + "1" + kSep + "-1" + kSep + "-1" + kSep);
    EXPECT_EQ(Key(12, 1).serialise().size(), 13u);
    EXPECT_EQ(Key().serialise(),
              "0" + kSep + "-1" + kSep + "-1" + kSep + "-1" + kSep + "-1" + kSep);
    EXPECT_EQ(Key("a b", 7).serialise(),
              "5" + kSep + "-1" + kSep + "-1" + kSep + "-1" + kSep + "7" + kSep + "\"a b");
    EXPECT_EQ(Key::serialisationFormatVersion(), "20140813");

    // Every form reads back as itself; texts whole, with blanks, quotes and separators.
    for (const Key& key :
         {Key(), Key(3, 1), Key(3, 1, 4), Key(-5), Key(""), Key("abc def"),
          Key(" lead\"ing\x03 and trailing "), Key("x", 2147483647), Key(-2147483647 - 1, 2)}) {
        EXPECT_EQ(Key::fromSerialisedString(key.serialise()), key) << key.serialise();
    }
}

// All five numbers must be there and fit an int, and a stray character such as the comma in "1,"
// spoils the whole key.
TEST(PeptideKey, ReadingUnacceptableTextGivesNil) {
    const std::string nilForm = Key().serialise();
    for (const std::string& text : {
             std::string(),
             std::string("abc"),
             std::string("1"),
             "1" + kSep + "2" + kSep + "3" + kSep + "4", // no ID
             "1" + kSep + "2" + kSep + "x" + kSep + "4" + kSep + "5",
             "1," + kSep + "2" + kSep + "3" + kSep + "4" + kSep + "5",
             "1" + kSep + "2" + kSep + "3" + kSep + "4" + kSep + "99999999999", // out of range
             "1" + kSep + "2" + kSep + " " + kSep + "4" + kSep + "5",
         }) {
        EXPECT_TRUE(Key::fromSerialisedString(text).isNil()) << text;
    }
    // A stored nil key reads back as nil too, so the result alone does not tell bad text from a
    // nil key.
    EXPECT_TRUE(Key::fromSerialisedString(nilForm).isNil());
}

// The type number is taken as it stands: type 9 gives a key that is not nil and that the getters
// below refuse, though they still hand out its fields.
TEST(PeptideKey, ReadingKeepsAnyTypeAndIgnoresWhatIsNoText) {
    int query = 0, rank = 0, id = 0;
    std::string text = "old";

    // White space before a number is skipped, as a stream reads it.
    const Key odd = Key::fromSerialisedString(" 9" + kSep + "+4" + kSep + "2" + kSep + "-1" + kSep +
                                              "6" + kSep + "\"tail");
    EXPECT_FALSE(odd.isNil());
    EXPECT_FALSE(odd.getQueryAndRank(query, rank));
    EXPECT_EQ(query, 4);
    EXPECT_FALSE(odd.getOpaqueStringAndID(text, id));
    EXPECT_EQ(text, "tail");
    EXPECT_EQ(id, 6);

    const std::string numbers = "1" + kSep + "8" + kSep + "2" + kSep + "-1" + kSep + "-1";
    // A text counts when its quote comes directly after the separator that follows the ID. In
    // these endings it does not, so the rest is ignored and the key equals a plain Key(8, 2).
    for (const std::string& after :
         {std::string(""), kSep, kSep + "x\"y", std::string("\"q"), std::string(" junk")}) {
        const Key key = Key::fromSerialisedString(numbers + after);
        EXPECT_EQ(key, Key(8, 2)) << after;
    }
    // A quote with nothing after it is a text that is present but empty, which differs from having
    // no text.
    EXPECT_EQ(Key::fromSerialisedString("4" + kSep + "-1" + kSep + "-1" + kSep + "-1" + kSep +
                                        "-1" + kSep + "\""),
              Key(""));
}

// Positions count from 0. Reading outside the list or popping an empty one gives a nil key, and
// set() outside changes nothing, so it cannot grow the list.
TEST(PeptideKeyVector, ListOperations) {
    zv_peptide_quant_key_vector keys(std::vector<Key>{Key(1, 1), Key(2, 1)});
    EXPECT_EQ(keys.size(), 2);
    EXPECT_FALSE(keys.empty());
    keys.push(Key(7));
    keys.set(0, Key("first"));
    EXPECT_EQ(keys.get(0), Key("first"));
    EXPECT_EQ(keys.get(2), Key(7));
    EXPECT_TRUE(keys.get(3).isNil());
    EXPECT_TRUE(keys.get(-1).isNil());
    keys.set(3, Key(9)); // outside: nothing
    EXPECT_EQ(keys.size(), 3);

    EXPECT_EQ(keys.pop(), Key(7));
    EXPECT_EQ(keys.size(), 2);

    const zv_peptide_quant_key_vector listed(std::list<Key>{Key(5), Key(6)});
    keys.append(listed);
    EXPECT_EQ(keys.toVector(), (std::vector<Key>{Key("first"), Key(2, 1), Key(5), Key(6)}));
    // Appending a list to itself must add just the four keys it held at the start, which gives 8.
    keys.append(keys);
    EXPECT_EQ(keys.size(), 8);
    EXPECT_EQ(keys.get(7), Key(6));

    zv_peptide_quant_key_vector other;
    other.copyFrom(&listed);
    // Copying from itself must keep the contents and not clear them before they are read.
    other.copyFrom(&other);
    EXPECT_EQ(other.toVector(), listed.toVector());
    other.swap(keys);
    EXPECT_EQ(other.size(), 8);
    EXPECT_EQ(keys.size(), 2);

    keys.clear();
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(keys.pop().isNil());
}

} // namespace
} // namespace zentavo
