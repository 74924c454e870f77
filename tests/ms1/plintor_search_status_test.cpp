/*
 * Reads lists of search status records from XML text, a file and a stream, and checks what a list
 * holds after good, incomplete and failed loads. The return value and the recorded errors are
 * separate signals: a load can return true and still record a missing element or a malformed
 * field. Records are numbered from 1, and a number outside the list gives one empty record that
 * separate lists share. Tests that look at errors after an earlier load clear them first or start
 * with a new list, unless that load recorded none.
 */
#include "kestrix/ms1/plintor_search_status.hpp"

#include "kestrix/platform/input_string_stream.hpp"
#include "plintor_fixtures.hpp"

#include <gmock/gmock.h>

using namespace zentavo;
using namespace kestrix_test;
using namespace kestrix_test::plintor;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

const std::string kDirectory = schemaDirectory();

// Gives records with the ids 1 to `records`, each with the server attribute, since a record
// without it would add an error to the list.
std::string statusListOf(int records) {
    std::string text = "<searchStatusDocument xmlns='" + namespaceOf("vdro_search_status_1") +
                       "'><searchStatusList>";
    for (int id = 1; id <= records; ++id) {
        text += "<searchStatus id='" + std::to_string(id) + "' taskId='t' title='x' server='s'/>";
    }
    return text + "</searchStatusList></searchStatusDocument>";
}

} // namespace

TEST(PlintorSearchStatus, ReadsAHandWrittenList) {
    zv_plintor_search_status_list list;
    ASSERT_TRUE(list.loadXml(kDirectory.c_str(), fixture("search_status.xml")));
    ASSERT_EQ(list.getNumSearches(), 2);
    const zv_plintor_search_status& done = *list.getSearch(1);
    EXPECT_EQ(done.getId(), 10);
    EXPECT_EQ(done.getTaskId(), "T10");
    // The literal is split because a hexadecimal escape takes in every hex digit that follows:
    // joined up, the 3 would become part of \x93.
    EXPECT_EQ(done.getTitle(), "L\xC3\xA4ufe 1\xE2\x80\x93"
                               "3");
    EXPECT_EQ(done.getServer(), "http://host/vorlex/cgi/");
    EXPECT_EQ(done.getSubmitTime(), "2026-12-28T10:00:00Z");
    EXPECT_EQ(done.getResultsFile(), "F010.dat");
    EXPECT_EQ(done.getStatusMsg(), "Complete");
    EXPECT_EQ(done.getError(), 0);
    // The suffix is the id in hexadecimal, so 10 gives "a".
    EXPECT_EQ(done.getResfileStreamName(), "vdro_search_status+a");
    EXPECT_EQ(done.getPeptideSummaryCacheStreamName(), "velmo_data+caca");

    const zv_plintor_search_status& failed = *list.getSearch(2);
    EXPECT_EQ(failed.getId(), 11);
    EXPECT_EQ(failed.getTitle(), "Run 4");
    EXPECT_EQ(failed.getServer(), "");
    EXPECT_EQ(failed.getError(), 0);
    EXPECT_EQ(failed.getStatusMsg(), "Search failed");
    // Only the server is required of what the second record lacks.
    EXPECT_THAT(errorNumbers(list), ElementsAre(zv_errs::ERR_KTX_XML_FIELD_NOTFOUND));
    EXPECT_THAT(list.getLastErrorString(), HasSubstr("'server'"));
}

TEST(PlintorSearchStatus, ASecondLoadReplacesTheRecords) {
    zv_plintor_search_status_list list;
    ASSERT_TRUE(list.loadXml(kDirectory.c_str(), statusListOf(5)));
    EXPECT_EQ(list.getNumSearches(), 5);
    ASSERT_TRUE(list.loadXmlFile(kDirectory.c_str(), dataPath("search_status.xml")));
    EXPECT_EQ(list.getNumSearches(), 2);
    EXPECT_EQ(list.getSearch(1)->getId(), 10);

    zv_input_string_stream empty;
    // Clears the slate so that the last error checked below comes from the two stream loads.
    list.clearAllErrors();
    EXPECT_FALSE(list.loadXmlStream(kDirectory.c_str(), &empty));
    EXPECT_FALSE(list.loadXmlStream(kDirectory.c_str(), nullptr));
    EXPECT_EQ(list.getNumSearches(), 2);
    EXPECT_EQ(list.getLastError(), zv_errs::ERR_KTX_XML_FAILEDLOAD);
    EXPECT_THAT(list.getLastErrorString(), HasSubstr("'vdro_search_status'"));
}

TEST(PlintorSearchStatus, RecordsWhatIsMissingOrMalformed) {
    zv_plintor_search_status_list list;
    ASSERT_TRUE(list.loadXml(kDirectory.c_str(), statusListOf(3)));
    // The root is there but the list element is not. The load returns true, records the gap and
    // leaves the three earlier records in place, so true does not mean that the records were
    // replaced.
    EXPECT_TRUE(list.loadXml(kDirectory.c_str(), "<searchStatusDocument xmlns='" +
                                                     namespaceOf("vdro_search_status_1") + "'/>"));
    EXPECT_THAT(errorNumbers(list), ElementsAre(zv_errs::ERR_KTX_XML_ELEMENT_NOT_FOUND));
    EXPECT_EQ(list.getNumSearches(), 3);

    zv_plintor_search_status_list malformed;
    EXPECT_TRUE(malformed.loadXml(
        kDirectory.c_str(), "<searchStatusDocument xmlns='" + namespaceOf("vdro_search_status_1") +
                                "'><searchStatusList><searchStatus id='ten' taskId='t' title='x' "
                                "server='s' error='x9'/></searchStatusList>"
                                "</searchStatusDocument>"));
    // Both numbers fail to parse, "ten" as the id and "x9" as the error. Each reads as 0 and
    // records its own error, and the record stays in the list.
    EXPECT_EQ(malformed.getSearch(1)->getId(), 0);
    EXPECT_EQ(malformed.getSearch(1)->getError(), 0);
    EXPECT_THAT(errorNumbers(malformed), ElementsAre(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT,
                                                     zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT));
}

TEST(PlintorSearchStatus, AnswersASharedEmptyRecordOutOfRange) {
    zv_plintor_search_status_list list;
    ASSERT_TRUE(list.loadXml(kDirectory.c_str(), statusListOf(2)));
    // Two records make 1 and 2 the valid numbers. The addresses are compared, not the contents: 0,
    // 3 and a number asked of another list lead to the same object.
    EXPECT_EQ(list.getSearch(0), list.getSearch(3));
    EXPECT_EQ(list.getSearch(0), zv_plintor_search_status_list().getSearch(1));
    EXPECT_EQ(list.getSearch(0)->getId(), 0);
    EXPECT_EQ(list.getSearch(0)->getTaskId(), "");
    // Identifiers come from files, and the stream names wrap as 32-bit numbers do.
    EXPECT_EQ(list.getSearch(0)->getResfileStreamName(), "vdro_search_status+0");

    zv_plintor_search_status_list copy;
    copy = list;
    // Copying from null changes nothing, so the two records assigned just before remain.
    copy.copyFrom(nullptr);
    EXPECT_EQ(copy.getNumSearches(), 2);
    EXPECT_EQ(zv_plintor_search_status_list::getSearchStatusListStreamName(), "vdro_search_status");
}
