/*
 * Checks how zv_plintor_master_project reads a list of sub-projects and an optional list of
 * searches, each with its sub-searches. Documents come from a fixture or from the two builder
 * functions, and go in through text, file or stream. A load returns false only when the document
 * cannot be used; missing fields are recorded in the error list and the load goes on. Entries are
 * numbered from 1, and other numbers answer shared empty records.
 */
#include "kestrix/ms1/plintor_master_project.hpp"

#include "kestrix/platform/input_string_stream.hpp"
#include "plintor_fixtures.hpp"

#include <gmock/gmock.h>

using namespace zentavo;
using namespace kestrix_test;
using namespace kestrix_test::plintor;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

const std::string kDirectory = schemaDirectory();

// Wraps the content in a root with the right namespace. The content is not checked, so tests can
// pass broken markup to provoke a failed parse.
std::string masterProjectOf(const std::string& content) {
    return "<masterProject xmlns='" + namespaceOf("plintor_master_project_1") + "'>" + content +
           "</masterProject>";
}

// Carries just the attributes whose absence would be recorded as an error. The name, the project
// path and the peak list mark are left out, and such a document still loads with an empty error
// list.
std::string subProject(int id) {
    return "<SubProject id='" + std::to_string(id) +
           "' type='raw' RawSampleNumber='1' RawFormat='2' RawPathAbs='a' RawPathRel='b'/>";
}

class WholeText : public zv_input_string_stream {
public:
    explicit WholeText(std::string text) : text_(std::move(text)) {}
    // The first call gives the whole text and leaves an empty string behind, which the later calls
    // return.
    std::string read() override { return std::exchange(text_, ""); }

private:
    std::string text_;
};

} // namespace

TEST(PlintorMasterProject, ReadsAHandWrittenDocument) {
    zv_plintor_master_project project;
    ASSERT_TRUE(project.loadXml(kDirectory.c_str(), fixture("master_project.xml")));
    // Fatal on purpose: with fewer entries, the getters below would answer the empty record and
    // produce a row of misleading failures.
    ASSERT_EQ(project.getNumSubprojects(), 2);
    const zv_plintor_sub_project& first = *project.getSubproject(1);
    EXPECT_EQ(first.getId(), 1);
    EXPECT_EQ(first.getType(), "raw");
    EXPECT_EQ(first.getName(), "Run 1");
    EXPECT_EQ(first.getRawSampleNumber(), 1);
    EXPECT_EQ(first.getRawFormat(), 4);
    // Decoded, and otherwise the text that Plintor wrote on its own machine.
    EXPECT_EQ(first.getRawAbsolutePath(), "C:\\data\\run 1.raw");
    EXPECT_EQ(first.getRawRelativePath(), "..\\data\\run 1.raw");
    EXPECT_EQ(first.getProjectRelativePath(), "sub\\run1");
    EXPECT_TRUE(first.getHavePeakList());
    const zv_plintor_sub_project& second = *project.getSubproject(2);
    EXPECT_EQ(second.getType(), "mgf");
    // Optional fields that the document leaves out read as empty text or false, and add nothing to
    // the error list checked at the end.
    EXPECT_EQ(second.getName(), "");
    EXPECT_EQ(second.getRawAbsolutePath(), "/data/run2.mgf");
    EXPECT_EQ(second.getRawRelativePath(), "run2.mgf");
    EXPECT_EQ(second.getProjectRelativePath(), "");
    EXPECT_FALSE(second.getHavePeakList());

    ASSERT_EQ(project.getNumSearches(), 2);
    const zv_plintor_master_search& search = *project.getSearch(1);
    EXPECT_EQ(search.getId(), 2);
    EXPECT_EQ(search.getCacheFilename(), "combined.cdb");
    EXPECT_EQ(search.getCombinedPeptideSummaryCacheStreamName(), "velmo_data+cac2");
    ASSERT_EQ(search.getNumSubsearches(), 2);
    EXPECT_EQ(search.getSubsearch(1)->getTaskId(), "T1");
    EXPECT_EQ(search.getSubsearch(1)->getTitle(), "Run 1 against SwissProt");
    EXPECT_EQ(search.getSubsearch(1)->getResultsFile(), "F001.dat");
    EXPECT_EQ(search.getSubsearch(2)->getResultsFile(), "");
    // Number 3 lies beyond the two sub-searches, and the nested list answers an empty record just
    // as the outer ones do.
    EXPECT_EQ(search.getSubsearch(3)->getTaskId(), "");

    // The second search has no SubSearches element: recorded, and no sub-searches.
    EXPECT_EQ(project.getSearch(2)->getNumSubsearches(), 0);
    EXPECT_THAT(errorNumbers(project), ElementsAre(zv_errs::ERR_KTX_XML_ELEMENT_NOT_FOUND));
    EXPECT_THAT(project.getLastErrorString(), HasSubstr("SubSearches"));
}

TEST(PlintorMasterProject, NeedsNoSearches) {
    zv_plintor_master_project project;
    ASSERT_TRUE(project.loadXml(kDirectory.c_str(),
                                masterProjectOf(subProject(1) + subProject(2) + subProject(3))));
    EXPECT_EQ(project.getNumSubprojects(), 3);
    EXPECT_EQ(project.getSubproject(3)->getId(), 3);
    EXPECT_EQ(project.getNumSearches(), 0);
    // Leaving out the whole Searches element is no error, whereas a search without its SubSearches
    // element is recorded.
    EXPECT_THAT(errorNumbers(project), IsEmpty());
}

TEST(PlintorMasterProject, RecordsMissingFieldsAndKeepsLoading) {
    zv_plintor_master_project project;
    // The return value and isValid() answer different questions: the load succeeds because the
    // document is usable, and the object is not valid because fields were missing.
    EXPECT_TRUE(project.loadXml(
        kDirectory.c_str(),
        masterProjectOf("<SubProject RawPathAbs='x'/><Searches><Search><SubSearches>"
                        "<SubSearch/></SubSearches></Search></Searches>")));
    EXPECT_EQ(project.getSubproject(1)->getRawAbsolutePath(), "x");
    // An entry without any attributes still counts as a sub-search.
    EXPECT_EQ(project.getSearch(1)->getNumSubsearches(), 1);
    EXPECT_FALSE(project.isValid());
    // Repeats of one number are folded into the second entry.
    EXPECT_THAT(errorNumbers(project), Each(zv_errs::ERR_KTX_XML_FIELD_NOTFOUND));
    // Each() also accepts an empty list, so this check makes sure that an entry exists and that it
    // names the missing field.
    EXPECT_THAT(project.getErrorHandler()->getErrorString(1), HasSubstr("'type'"));
}

TEST(PlintorMasterProject, ASecondLoadReplacesAndAFailedOneKeeps) {
    zv_plintor_master_project project;
    ASSERT_TRUE(project.loadXml(kDirectory.c_str(), fixture("master_project.xml")));
    WholeText three(masterProjectOf(subProject(7) + subProject(8) + subProject(9)));
    // Replaces everything: three sub-projects instead of two, not five, and the two searches of
    // the fixture are gone although the new text does not mention any.
    ASSERT_TRUE(project.loadXmlStream(kDirectory.c_str(), &three));
    EXPECT_EQ(project.getNumSubprojects(), 3);
    EXPECT_EQ(project.getSubproject(1)->getId(), 7);
    EXPECT_EQ(project.getNumSearches(), 0);

    // Makes the count below cover the failed load alone.
    project.clearAllErrors();
    // The SubProject element is never closed, so the text is not well-formed. The parse fails
    // before any content is replaced, and the three sub-projects stay.
    EXPECT_FALSE(project.loadXml(kDirectory.c_str(), masterProjectOf("<SubProject>")));
    EXPECT_EQ(project.getNumSubprojects(), 3);
    const std::vector<int> numbers = errorNumbers(project);
    // The parser may add errors of its own, but the failure of the load as a whole is recorded
    // exactly once.
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), zv_errs::ERR_KTX_XML_FAILEDLOAD), 1);
    EXPECT_THAT(project.getLastErrorString(), HasSubstr("'velmo_data+2'"));

    EXPECT_FALSE(project.loadXmlFile(kDirectory.c_str(), "/no/such/file"));
    EXPECT_THAT(project.getLastErrorString(), HasSubstr("'velmo_data+2'"));
    // A failed load does not spoil the object; the next good one replaces the content as usual.
    EXPECT_TRUE(project.loadXmlFile(kDirectory.c_str(), dataPath("master_project.xml")));
    EXPECT_EQ(project.getNumSubprojects(), 2);
}

TEST(PlintorMasterProject, AnswersSharedEmptyRecordsOutOfRange) {
    zv_plintor_master_project project;
    ASSERT_TRUE(project.loadXml(kDirectory.c_str(), fixture("master_project.xml")));
    const zv_plintor_sub_project& empty = *project.getSubproject(0);
    EXPECT_EQ(&empty, project.getSubproject(3));
    // The temporary project is gone after this statement, but the record is shared by all projects
    // and does not belong to it, so the reference stays valid.
    EXPECT_EQ(&empty, zv_plintor_master_project().getSubproject(1));
    EXPECT_EQ(empty.getId(), 0);
    EXPECT_EQ(empty.getType(), "");
    EXPECT_EQ(empty.getRawAbsolutePath(), "");
    EXPECT_FALSE(empty.getHavePeakList());
    EXPECT_EQ(project.getSearch(-5)->getId(), 0);
    EXPECT_EQ(project.getSearch(3)->getNumSubsearches(), 0);
}

TEST(PlintorMasterProject, CopiesAndNamesItsStreams) {
    zv_plintor_master_project project;
    ASSERT_TRUE(project.loadXml(kDirectory.c_str(), fixture("master_project.xml")));
    zv_plintor_master_project copy;
    copy.copyFrom(&project);
    // Null is ignored, so the content from the line before must still be there.
    copy.copyFrom(nullptr);
    EXPECT_EQ(copy.getNumSubprojects(), 2);
    // Reaches down to the innermost list, to show that the copy takes in the nested records and
    // not just the top level.
    EXPECT_EQ(copy.getSearch(1)->getSubsearch(2)->getTaskId(), "T2");
    EXPECT_EQ(errorNumbers(copy), errorNumbers(project));

    // Both names come from static functions, so a caller can find the streams before it has loaded
    // anything.
    EXPECT_EQ(zv_plintor_master_project::getMasterProjectStreamName(), "velmo_data+2");
    EXPECT_EQ(zv_plintor_sub_project::getResultsListStreamName(), "vdro_search_status");
}
