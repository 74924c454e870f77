/*
 * Checks how zv_obofile splits an ontology file into stanzas, indexes them by identifier and
 * answers searches by identifier or by tag and value. Most tests write a short text to a temporary
 * folder, load it through the constructor and compare the stored lines.
 */
#include "kestrix/chemistry/obo_file.hpp"

#include "support/files.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using zentavo::zv_obofile;

zv_obofile ontologyOf(std::string_view content) {
    const kestrix_test::TemporaryDirectory folder;
    return zv_obofile(folder.write("terms.obo", content).c_str());
}

TEST(Ontology, KeepsTheFirstStanzaOfEachIdentifier) {
    // The first stanza has two identifiers and is filed under the last, X:2, while its blank and
    // one-character lines are dropped. The indented id is not recognised. The last identifier
    // keeps the blank before '!', hence the lookup of "X:1 ".
    const auto ontology = ontologyOf("format-version: 1.2\n"
                                     "[Term] ! first\r\nid: X:0\r\nid: X:2\r\n\r\nx\r\nab\r\n"
                                     "[Term]\nid: X:2\nname: duplicate\n"
                                     "[Term]\n  id: X:3\n"
                                     "[Term]\nid:X:1 ! note");
    EXPECT_EQ(ontology.getNumberOfEntries(), 2);
    EXPECT_THAT(ontology.getItemFromId("X:2"), ElementsAre("id: X:0", "id: X:2", "ab"));
    EXPECT_THAT(ontology.getItemFromId("X:1 "), ElementsAre("id:X:1 ! note"));
    EXPECT_THAT(ontology.getItemFromId("x:2"), IsEmpty());
}

TEST(Ontology, AnotherKindOfStanzaDoesNotSwallowTheLastTerm) {
    const auto ontology = ontologyOf("[Term]\nid: X:1\n[Typedef]\nid: part_of\n");
    EXPECT_THAT(ontology.getItemFromId("X:1"), ElementsAre("id: X:1"));
    EXPECT_THAT(ontology.getItemFromId("part_of"), ElementsAre("id: part_of"));
}

TEST(Ontology, FindsTheLowestIdentifierWithAnExactValue) {
    // B and C both match "foo", and B is returned although C comes first. A's value is "foo "
    // because the blank before '!' belongs to it.
    const auto ontology = ontologyOf("[Term]\nid: C\nname: foo\n[Term]\nid: B\nname: foo\n"
                                     "[Term]\nid: A\nname: foo ! bar\n");
    EXPECT_EQ(ontology.findIDFromTagValue("name", "foo"), "B");
    EXPECT_EQ(ontology.findIDFromTagValue("name", "foo "), "A");
    EXPECT_EQ(ontology.findIDFromTagValue("Name", "foo"), "");
}

TEST(Ontology, SplitsLinesIntoTagValueAndComment) {
    const std::pair<const char*, const char*> cases[] = {
        {"name: \tfoo:x ! bar!", "name|foo:x | bar!"},
        {"! only: a comment", "|| only: a comment"},
        {"id :X", "id |X|"},
        {"all tag", "all tag||"},
    };
    std::string tag, value, comment;
    for (const auto& [line, parts] : cases) {
        // The strings are reused, so parseLine() must also empty the parts that a line lacks.
        zv_obofile().parseLine(line, tag, value, comment);
        EXPECT_EQ(tag + "|" + value + "|" + comment, parts);
    }
}

TEST(Ontology, AMissingFileIsAnErrorThatCopiesKeep) {
    const zv_obofile missing("/no/terms.obo");
    // An id line outside any stanza still makes an entry, which copyFrom() must then remove.
    auto copy = ontologyOf("id: header\n");
    EXPECT_EQ(copy.getNumberOfEntries(), 1);
    copy.copyFrom(&missing);
    EXPECT_EQ(copy.getNumberOfEntries(), 0);
    EXPECT_EQ(copy.getLastErrorString(), "Failed to open file /no/terms.obo for r");
}

} // namespace
