/*
 * Writes a small quantitation result as XML through the writer methods that Writer makes public,
 * then checks the saved text or the elements parsed back from it. The fixture owns a scored
 * search, its summary and a writer; writeDocument() builds the tree from the root down, saves it
 * in the search's directory and returns the text. Raw file and header fields have to be added to
 * the writer before that call, since it both builds and saves.
 */
#include "kestrix/logging/error_list.hpp"
#include "kestrix/quantitation/custom_quantitation.hpp"
#include "support/open_search.hpp"
#include "xml/helper.hpp"

#include <gmock/gmock.h>

#include <cstdlib>

namespace zentavo {
namespace {

using namespace kestrix_test;
using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;

/// Opens the shared writers of the result file to the test.
struct Writer : zv_customquantitation {
    using zv_customquantitation::zv_customquantitation;
    using zv_quantitation::addPeptideElement;
    using zv_quantitation::addQuantitationMethodXml;
    using zv_quantitation::createHeaderElement;
    using zv_quantitation::createPeptideGroupStatusElement;
    using zv_quantitation::createRawFilesElement;
    using zv_quantitation::createXmlRoot;
    using zv_quantitation::encodeForXml;
    using zv_quantitation::populateProteinHitXml;
};

zv_quant_method sampleMethod() {
    zv_quant_method method;
    method.setName("iTRAQ 4plex");
    method.setProteinRatioType("median");
    method.setMinNumPeptides(2);
    return method;
}

// The first three scores probe rounding; the semicolon and angle brackets in the description probe
// encoding. The fourth match, with score 80, is not written by writeDocument().
Search scoredSearch() {
    return {.queries = {{.matches = {{"LVNELTEFAK", 12.49996, {{"ALBU", 0, 1, '-', 'A'}}}}},
                        {.matches = {{"AEFVEVTK", 12.4, {{"ALBU"}}}}},
                        {.matches = {{"QTALVELLK", -3.2, {{"ALBU"}}}}},
                        {.matches = {{"YLYEIAR", 80, {{"ALBU"}}}}}},
            .proteins = {{"ALBU", "Serum albumin; human <1>", 69366.6}}};
}

class ResultXml : public testing::Test {
protected:
    /// Writes a whole document with every shared element, and returns its text.
    std::string writeDocument() {
        zv_errs errors;
        zv_XMLHelper xml(&errors);
        const zv_XMLElement root = writer.createXmlRoot(xml);
        writer.createRawFilesElement(xml, root);
        writer.createHeaderElement(xml, root);
        EXPECT_TRUE(writer.addQuantitationMethodXml(xml, root));
        const zv_XMLElement grouping = xml.createChildElement(root, "peptideGrouping");
        const zv_XMLElement hit = xml.createChildElement(grouping, "hit");
        xml.setValueInt(hit, "h", 1, true);
        EXPECT_TRUE(
            writer.createPeptideGroupStatusElement(xml, hit, summary, 1, 1, "ok", "", '-', 'A'));
        // The search has four queries and one protein, so 9 finds nothing and the call must return
        // false.
        EXPECT_FALSE(
            writer.createPeptideGroupStatusElement(xml, hit, summary, 9, 1, "ok", "", 'K', 'A'));
        const zv_XMLElement proteinHit = xml.createChildElement(root, "proteinHit");
        EXPECT_TRUE(
            writer.populateProteinHitXml(xml, proteinHit, summary.getHit(1), summary, 1, 0));
        for (int query = 1; query <= 3; ++query)
            EXPECT_TRUE(writer.addPeptideElement(xml, root, summary.getPeptide(query, 1), "light"));
        // Query 1 has a single match, so there is nothing at rank 9 to write.
        EXPECT_FALSE(writer.addPeptideElement(xml, root, summary.getPeptide(1, 9), "light"));
        EXPECT_TRUE(xml.saveToFile(path)) << errors.getLastErrorString();
        return readFile(path);
    }

    // Declared first because summary refers into it and path is taken from its directory; members
    // are set up in this order and torn down in reverse.
    OpenSearch search{scoredSearch()};
    zv_peptidesummary& summary = search.summary();
    Writer writer{sampleMethod()};
    std::string path = search.directory().path("result.xml");
};

TEST_F(ResultXml, SavedDocumentPassesTheSchema) {
    writer.addRawFileField(2, "name", "run 2.raw");
    writer.addHeaderField("title", "x=1; y");
    const std::string text = writeDocument();
    // Needs xmllint on the search path. It returns 0 for a document that fits the schema, and 2>&1
    // brings its messages into the test's output.
    const std::string xmllint = "xmllint --noout --schema '" +
                                sourcePath("schemas/plintor_quantitation_2.xsd") + "' '" + path +
                                "' 2>&1";
    EXPECT_EQ(std::system(xmllint.c_str()), 0) << text;
    EXPECT_THAT(text, testing::HasSubstr("xmlns=\"http://zentavo.example/xmlns/schema/"
                                         "plintor_quantitation_2\""));
    EXPECT_THAT(text, testing::HasSubstr("xmlns:ta=\"http://zentavo.example/xmlns/schema/"
                                         "plintor_time_align_1\""));
    EXPECT_THAT(text, testing::HasSubstr("<vqm:method"));
}

// Naming raw file 3 makes files 1 and 2 appear as empty elements, so the numbering has no gap;
// number 0 does not raise the count. The first value given for a field wins over later ones.
TEST_F(ResultXml, RawFilesAreNumberedFromOneAndTextsEncoded) {
    writer.addRawFileField(3, "name", "c.raw");
    writer.addRawFileField(3, "name", "later");
    writer.addRawFileField(0, "name", "none");
    writer.addHeaderField("title", "x=1; y");
    writer.addHeaderField("title", "ignored");
    const std::string text = writeDocument();
    EXPECT_THAT(text, testing::HasSubstr(R"(number="3")"));
    EXPECT_THAT(text, testing::HasSubstr(R"(<rawfile index="1"/>)"));
    EXPECT_THAT(text, testing::HasSubstr(R"(<rawfile index="2"/>)"));
    EXPECT_THAT(text, testing::HasSubstr(R"(val="c.raw")"));
    EXPECT_THAT(text, testing::HasSubstr(R"(val="x=1%3b y")"));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("later")));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("ignored")));
    EXPECT_EQ(Writer::encodeForXml("a&b%"), "a%26b%25");
    // Encoding goes byte by byte with lower-case hex: é is c3 a9 in UTF-8 and becomes %c3%a9.
    EXPECT_EQ(Writer::encodeForXml("[x]-(y)+z,./:=?!*_ é"), "[x]-(y)+z,./:=?!*_ %c3%a9");
}

TEST_F(ResultXml, ScoresRoundHalvesUpAndProteinsKeepTheirNumbers) {
    const std::string text = writeDocument();
    zv_errs errors;
    zv_XMLHelper xml(&errors);
    ASSERT_TRUE(xml.parseBufferNoSchema("result", text.data(), text.size()));
    const zv_XMLElement root = xml.getRootElement();
    std::vector<std::string> scores;
    // Direct children of the root alone: the peptide element under the hit holds a status and
    // would add a fourth entry.
    for (const auto& peptide : xml.getChildElements(root, "peptide"))
        scores.push_back(xml.getAttributeString(peptide, "score"));
    // 12.49996 must give 13, although adding 0.5 and cutting gives 12; a score that close to a
    // half counts as one.
    EXPECT_THAT(scores, testing::ElementsAre("13", "12", "-3"));
    EXPECT_EQ(xml.getAttributeString(
                  xml.getChildElement(xml.getChildElement(root, "peptide"), "queryRank"), "query"),
              "1");

    const zv_XMLElement protein = xml.getChildElement(root, "proteinHit");
    EXPECT_FALSE(xml.hasAttribute(protein, "memberNumber"));
    EXPECT_EQ(xml.getAttributeString(protein, "accession"), "ALBU");
    // Adding 0.5 before the cut rounds to the nearest whole number: 69366.6 becomes 69367.1 and
    // then 69367.
    EXPECT_EQ(xml.getAttributeInt(protein, "mass"),
              static_cast<int>(summary.getProteinMass("ALBU", 1) + 0.5));
    EXPECT_EQ(xml.getAttributeString(protein, "descr"), "Serum albumin%3b human %3c1%3e");

    const zv_XMLElement status = xml.getChildElement(
        xml.getChildElement(xml.getChildElement(root, "peptideGrouping"), "hit"), "peptide");
    EXPECT_EQ(xml.getAttributeString(status, "pepStr"), "LVNELTEFAK");
    EXPECT_EQ(xml.getAttributeString(status, "residueBefore"), "-");
    EXPECT_EQ(xml.getAttributeString(status, "status"), "ok");
}

} // namespace
} // namespace zentavo
