/*
 * Checks zv_plintor_data from parsing a project to saving it again. Hand-written fixtures and
 * small documents built here go in through text, file or stream, and describe() flattens the
 * result into text so that two objects can be compared at once. A load that returns true may still
 * have recorded errors, so the tests look at the return value and the error list separately.
 * Saving needs the document that the last successful load left in the object; copies carry the
 * content without it.
 */
#include "kestrix/ms1/plintor_data.hpp"

#include "kestrix/platform/input_string_stream.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/server_config/options.hpp"
#include "plintor_fixtures.hpp"
#include "support/full_disk.hpp"

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace zentavo;
using namespace kestrix_test;
using namespace kestrix_test::plintor;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// Must end in a separator, because the loader puts the schema file names directly behind it.
const std::string kDirectory = schemaDirectory();

/// Everything that a project data object answers, one value a line.
std::string describe(const zv_plintor_data& data) {
    // Recorded errors are not part of this text, so two objects with equal descriptions can still
    // differ in their error lists; tests that care compare errorNumbers() as well.
    std::ostringstream out;
    out << "version " << data.getPlintorVersion() << "\ntype " << data.getPlintorExperimentType()
        << "\nmethod " << data.getQuantMethod().getName() << "\ninstruments "
        << data.getFragRulesFile().getNumberOfInstruments() << "\nminPepLen "
        << data.getDatfile().getVorlexOptions()->getMinPepLenInPepSummary() << '\n';
    // Quantitations and searches are numbered from 1; number 0 would answer the shared empty
    // record instead of an entry.
    for (int i = 1; i <= data.getQuantCount(); ++i) {
        out << "quant " << data.getQuant(i)->getTaskId() << ' '
            << data.getQuant(i)->getStreamNumber() << '\n';
    }
    for (int i = 1; i <= data.getSearchCount(); ++i) {
        const zv_plintor_data_search& s = *data.getSearch(i);
        // The method's XML enters only by its size, to keep a search on one line. std::hex is for
        // the two flag words alone and stays set on the stream, so std::dec has to follow before
        // the later numbers.
        out << "search " << s.getTaskId() << ' ' << s.getLoaded() << ' ' << s.getCacheFileName()
            << ' ' << s.getQuantMethodXml().size() << ' ' << s.getVorlexServerURL() << ' '
            << s.serverVersionNewerOrSameAs(2, 8, 1) << std::hex << ' '
            << s.getPeptideSummaryFlags() << ' ' << s.getPeptideSummaryFlags2() << std::dec << ' '
            << s.getRequireBoldRed() << s.getShowSamesets() << s.getLoadUnassigned()
            << s.getErrTolPeptide() << s.getPercolator() << s.getShowSamesetsFamily()
            << s.getShowSubsetFamily() << s.getPercolatorUseProteins() << s.getPercolatorUseRT()
            << ' ' << s.getShowSubset() << ' ' << s.getSignificanceThreshold() << ' '
            << s.getScoring() << ' ' << s.getReporttop() << ' ' << s.getProteinGrouping() << ' '
            << s.getScoreExpectCutOff() << ' ' << s.getSpectralLibraryDisplayOption() << ' '
            << s.getMinPepLenInPepSummary() << ' ' << s.getMachineLearningAdapterSettings() << ' '
            << s.isTargetFDR() << ' ' << s.getTargetFDRType() << ' ' << s.getTargetFDRStr() << ' '
            << s.getTargetFDR() << '\n';
    }
    return out.str();
}

// Tests go on to save the object returned here, so the document must survive the return, which a
// plain copy would not achieve. The expectation is not fatal: after a failed load the caller still
// gets an object, with the failure already reported.
zv_plintor_data loaded(const std::string& text) {
    zv_plintor_data data;
    EXPECT_TRUE(data.loadXml(kDirectory.c_str(), text));
    return data;
}

/// A project of the given root content; it has every element that a reader needs.
std::string projectWith(const std::string& preferences, const std::string& searches = "") {
    // The preferences come last, behind the dataset and the configuration, and may be empty. The
    // counter of 1 is the stream number that the next added quantitation would take.
    return "<plintorData xmlns='" + namespaceOf("plintor_data_1") +
           "'><dataset><Quantitation counter='1'/><vorlexsearches>" + searches +
           "</vorlexsearches></dataset><vorlexConfig><vorlexdat Val=''/>"
           "<fragmentation_rules Val=''/></vorlexConfig>" +
           preferences + "</plintorData>";
}

std::string preferencesChoosing(const std::string& chosen) {
    // The chosen server is a position counted from 0, passed as text so that a test can also give
    // an empty or non-numeric one. The versions are escaped as Plintor stores texts: 1%2e0%2e0
    // stands for 1.0.0.
    return "<plintorPreferences><preferences><vorlexserverTab Default='" + chosen +
           "'><VorlexServers><Server URL='first' Version='1%2e0%2e0'/>"
           "<Server URL='second' Version='2%2e0%2e0'/></VorlexServers></vorlexserverTab>"
           "</preferences></plintorPreferences>";
}

// Hands out the text in pieces of at most 100 bytes, so tags and attribute values get split
// between reads and the loader has to join them. Once the text is used up, read() returns an empty
// string.
class Pieces : public zv_input_string_stream {
public:
    explicit Pieces(std::string text) : text_(std::move(text)) {}
    std::string read() override {
        std::string piece = text_.substr(0, 100);
        // Erasing by the size of the piece, not by 100, also suits the shorter last piece.
        text_.erase(0, piece.size());
        return piece;
    }

private:
    std::string text_;
};

/// Runs `work` in a child process and tells how that ended.
int statusOfChild(const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        work();
        // _exit skips the exit handlers and the flushing of stdio buffers that the child
        // inherited; a plain return would let it run the rest of the tests a second time.
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

} // namespace

TEST(PlintorData, ReadsAHandWrittenProject) {
    zv_plintor_data data;
    ASSERT_TRUE(data.loadXml(kDirectory.c_str(), fixture("project.xml")));
    EXPECT_EQ(data.getPlintorVersion(), "2.1.0");
    EXPECT_EQ(data.getPlintorExperimentType(), 3);

    ASSERT_EQ(data.getQuantCount(), 2);
    EXPECT_EQ(data.getQuant(1)->getTaskId(), "T1");
    EXPECT_EQ(data.getQuant(1)->getStreamNumber(), 3);
    EXPECT_EQ(data.getQuant(2)->getTaskId(), "T2");
    EXPECT_EQ(data.getQuant(2)->getStreamNumber(), 4);
    // The return value is the stream number given to the new entry, not its position: it is the
    // third quantitation, but 3 and 4 are taken, so it gets 5.
    EXPECT_EQ(data.addQuant("T9"), 5);

    EXPECT_EQ(data.getDatfile().getVorlexOptions()->getMinPepLenInPepSummary(), 9);
    EXPECT_EQ(data.getFragRulesFile().getNumberOfInstruments(), 1);
    EXPECT_EQ(data.getQuantMethod().getName(), "SILAC K+6");
    EXPECT_EQ(data.getQuantMethod().getProtocol()->getType(), "precursor");

    ASSERT_EQ(data.getSearchCount(), 2);
    const zv_plintor_data_search& first = *data.getSearch(1);
    EXPECT_EQ(first.getTaskId(), "T1");
    EXPECT_FALSE(first.getLoaded());
    // Paths stay as Plintor wrote them, backslashes and all.
    EXPECT_EQ(first.getCacheFileName(), "C:\\cache\\T1.cdb");
    EXPECT_EQ(first.getVorlexServerURL(), "http://host/vorlex/cgi/");
    // Same or newer than 2.8.1 but not than 2.8.2 pins the third part of the version, which a
    // comparison of the first two parts alone would miss.
    EXPECT_TRUE(first.serverVersionNewerOrSameAs(2, 8, 1));
    EXPECT_FALSE(first.serverVersionNewerOrSameAs(2, 8, 2));
    EXPECT_EQ(first.getProteinGrouping(), zv_plintor_data_search::eGroupStandard);
    EXPECT_EQ(first.getScoring(), zv_plintor_data_search::eMudpit);
    EXPECT_TRUE(first.getLoadUnassigned());
    EXPECT_EQ(first.getScoreExpectCutOff(), 0.5);
    EXPECT_EQ(first.getShowSubset(), 0.5);
    EXPECT_FALSE(first.getShowSamesets());
    EXPECT_TRUE(first.getShowSamesetsFamily());
    EXPECT_TRUE(first.getRequireBoldRed());
    // The base64 form wins over the decimal one.
    EXPECT_EQ(first.getSignificanceThreshold(), 0.01);
    EXPECT_EQ(first.getReporttop(), 10);
    EXPECT_TRUE(first.getErrTolPeptide());
    EXPECT_EQ(first.getSpectralLibraryDisplayOption(), zv_plintor_data_search::eIntegrated);
    EXPECT_EQ(first.getMachineLearningAdapterSettings(), "model=fast; depth=3");
    // The configuration file, not the search, decides these three.
    EXPECT_EQ(first.getMinPepLenInPepSummary(), 9);
    EXPECT_TRUE(first.getPercolatorUseProteins());
    EXPECT_FALSE(first.getPercolatorUseRT());
    EXPECT_TRUE(first.isTargetFDR());
    EXPECT_EQ(first.getTargetFDRType(), "sequence");
    EXPECT_EQ(first.getTargetFDRStr(), "exSuR+F6lD8=");
    EXPECT_EQ(first.getTargetFDR(), 0.02);
    EXPECT_EQ(first.getFDRCountType(), zv_vorlexresults::DS_COUNT_SEQUENCE);
    // Grouped with subsets and bold red, MudPIT, error tolerant; integrated library.
    EXPECT_EQ(first.getPeptideSummaryFlags(), 0x54Bu);
    // Together 0x2C2, the value that the summary parameters built from this search must carry as
    // well.
    EXPECT_EQ(first.getPeptideSummaryFlags2(), 0xC2u | 0x200u);

    const zv_plintor_data_search& second = *data.getSearch(2);
    EXPECT_EQ(second.getTaskId(), "T2");
    EXPECT_TRUE(second.getLoaded());
    EXPECT_EQ(second.getPeptideSummaryFlags(), 0u);
    // The server belongs to the project's preferences, so both searches answer the same address,
    // even this one without import options.
    EXPECT_EQ(second.getVorlexServerURL(), "http://host/vorlex/cgi/");
    // Counted from 1 like getSearch(), so the answer can be passed straight to it.
    EXPECT_EQ(data.getLoadedSearchIndex(), 2);

    // The second search has no import options: recorded, and yet the load succeeded.
    EXPECT_THAT(errorNumbers(data), ElementsAre(zv_errs::ERR_KTX_XML_ELEMENT_NOT_FOUND));
    EXPECT_THAT(data.getLastErrorString(), HasSubstr("VorlexImportOptions"));
}

TEST(PlintorData, ReadsAnEarlyVersionsProject) {
    zv_plintor_data data;
    ASSERT_TRUE(data.loadXml(kDirectory.c_str(), fixture("old_project.xml")));
    EXPECT_EQ(data.getPlintorVersion(), "1.0");
    EXPECT_EQ(data.getPlintorExperimentType(), 1);
    // Numbering starts at 1 here, as it does in an object that never loaded anything.
    EXPECT_EQ(data.addQuant("A7"), 1);

    const zv_plintor_data_search& first = *data.getSearch(1);
    EXPECT_EQ(first.getTaskId(), "A7");
    EXPECT_EQ(first.getProteinGrouping(), zv_plintor_data_search::eGroupFamily);
    EXPECT_EQ(first.getSignificanceThreshold(), 0.02);
    EXPECT_FALSE(first.isTargetFDR());
    EXPECT_EQ(first.getTargetFDRType(), "");
    EXPECT_EQ(first.getPeptideSummaryFlags(), 0xC02u);
    EXPECT_EQ(first.getPeptideSummaryFlags2(), 0x4EBu);
    // Without the plintorPreferences element, whose absence is recorded below, there is no server
    // to choose from.
    EXPECT_EQ(first.getVorlexServerURL(), "");
    EXPECT_EQ(data.getLoadedSearchIndex(), 1);

    const zv_plintor_data_search& second = *data.getSearch(2);
    EXPECT_EQ(second.getSignificanceThreshold(), 0.05);
    EXPECT_EQ(second.getSpectralLibraryDisplayOption(), zv_plintor_data_search::eUnknown);

    // The first search's text holds two methods, so none is taken; the second's is never read.
    EXPECT_EQ(data.getQuantMethod().getName(), "");
    // One entry only: the missing preferences are recorded, while leaving out the ambiguous method
    // adds no error of its own.
    EXPECT_THAT(errorNumbers(data), ElementsAre(zv_errs::ERR_KTX_XML_ELEMENT_NOT_FOUND));
    EXPECT_THAT(data.getLastErrorString(), HasSubstr("plintorPreferences"));
}

TEST(PlintorData, TakesTheChosenServer) {
    // Positions count from 0, so "1" picks the second server. An empty or negative choice picks
    // none, whereas "x" acts like 0 and picks the first.
    const struct {
        const char* chosen;
        const char* url;
    } cases[] = {{"1", "second"}, {"0", "first"}, {"", ""}, {"-1", ""}, {"x", "first"}};
    for (const auto& c : cases) {
        const zv_plintor_data data = loaded(
            projectWith(preferencesChoosing(c.chosen), "<VorlexSearch TaskID='a' Loaded='0'/>"));
        EXPECT_EQ(data.getSearch(1)->getVorlexServerURL(), c.url) << c.chosen;
    }
    zv_plintor_data beyond;
    // Position 2 is one past the two servers. The load still succeeds, and the error list tells
    // that a Server was not found.
    EXPECT_TRUE(beyond.loadXml(kDirectory.c_str(), projectWith(preferencesChoosing("2"))));
    EXPECT_THAT(beyond.getLastErrorString(), HasSubstr("Server"));
}

TEST(PlintorData, LoadsFromTextFileAndStreamAlike) {
    const std::string text = fixture("project.xml");
    const std::string expected = describe(loaded(text));
    // One object for all three: each load replaces what the one before read, the project's copies
    // of the configuration files included.
    zv_plintor_data data;
    EXPECT_TRUE(data.loadXml(kDirectory.c_str(), text));
    EXPECT_TRUE(data.loadXmlFile(kDirectory.c_str(), dataPath("project.xml")));
    // Two loads have run by now. Had the second one appended, the fixture's two quantitations and
    // two searches would show up as four each.
    EXPECT_EQ(describe(data), expected);
    Pieces pieces(text);
    EXPECT_TRUE(data.loadXmlStream(kDirectory.c_str(), &pieces));
    EXPECT_EQ(describe(data), expected);
    // One instrument after three loads, not three: the rules are replaced too.
    EXPECT_EQ(data.getFragRulesFile().getNumberOfInstruments(), 1);
}

TEST(PlintorData, TheRootMayHaveAnyNameInItsNamespace) {
    const std::string text = fixture("project.xml");
    const std::string expected = describe(loaded(text));
    // Swaps the name in the opening and the closing tag, or the text would no longer be
    // well-formed. The part before the 'p' is kept, so "<plintorData" becomes "<someOtherProject"
    // and "</plintorData" becomes "</someOtherProject".
    const auto renamed = [&text](const std::string& root) {
        std::string renamed = text;
        for (const std::string tag : {"<plintorData", "</plintorData"}) {
            const auto at = renamed.find(tag);
            EXPECT_NE(at, std::string::npos);
            renamed.replace(at, tag.size(), tag.substr(0, tag.find('p')) + root);
        }
        return renamed;
    };
    EXPECT_EQ(describe(loaded(renamed("someOtherProject"))), expected);

    zv_plintor_data foreign;
    std::string otherNamespace = renamed("someOtherProject");
    const std::string ours = namespaceOf("plintor_data_1");
    // Only the first occurrence of the namespace is replaced. The root's name is free, but its
    // namespace has to be the one that the loader knows.
    otherNamespace.replace(otherNamespace.find(ours), ours.size(), namespaceOf("plintor_data_9"));
    EXPECT_FALSE(foreign.loadXml(kDirectory.c_str(), otherNamespace));
}

TEST(PlintorData, NamesItsStreams) {
    zv_plintor_data data;
    EXPECT_EQ(data.addQuant("T1"), 1);
    // The same task may be added twice; each entry gets its own number, and a look-up by task
    // finds the first of them.
    EXPECT_EQ(data.addQuant("T1"), 2);
    EXPECT_EQ(data.getQuantCount(), 2);
    // The suffix is 3000 plus the stream number in lower-case hexadecimal: 3001 is bb9. For the
    // cache stream it is 8000 plus the number: 8001 is 1f41.
    EXPECT_EQ(data.getQuant(1)->getResultsStreamName(), "velmo_data+bb9");
    EXPECT_EQ(data.getQuant(2)->getResultsStreamName(), "velmo_data+bba");
    EXPECT_EQ(data.getQuant(1)->getCacheStreamName(), "velmo_data+1f41");
    EXPECT_EQ(data.getQuant(2)->getCacheStreamName(), "velmo_data+1f42");
    EXPECT_EQ(data.getQuant(2)->getResultsStreamNumber(), 3002);
    EXPECT_EQ(data.getQuant(2)->getCacheStreamNumber(), 8002);
    EXPECT_EQ(data.getQuantForSearch("T1"), data.getQuant(1));
    // Task IDs are compared with regard to case. Unlike the getters by number, this look-up
    // answers null when nothing matches, so callers must test the result.
    EXPECT_EQ(data.getQuantForSearch("t1"), nullptr);

    // 3000 - 3001 is -1, which is printed as an unsigned 32-bit number and therefore without a
    // minus sign.
    EXPECT_EQ(zv_plintor_data_quant("x", -3001).getResultsStreamName(), "velmo_data+ffffffff");
    EXPECT_EQ(zv_plintor_data::getPlintorProjectStreamName(), "velmo_data");
    EXPECT_EQ(zv_plintor_data::getPlintorResfileTimestamp(), 1262304000);
}

TEST(PlintorData, AnswersASharedEmptyRecordOutOfRange) {
    const zv_plintor_data data = loaded(fixture("project.xml"));
    // With two searches and two quantitations, valid numbers are 1 and 2; these are the one below,
    // the one above and a negative one.
    for (const int number : {0, 3, -1}) {
        EXPECT_EQ(data.getSearch(number), data.getSearch(0)) << number;
        EXPECT_EQ(data.getSearch(number)->getTaskId(), "");
        // The empty record keeps 7, although this project's configuration file says 9, so the
        // file's value is not applied to it.
        EXPECT_EQ(data.getSearch(number)->getMinPepLenInPepSummary(), 7);
        EXPECT_EQ(data.getQuant(number)->getTaskId(), "");
        EXPECT_EQ(data.getQuant(number)->getStreamNumber(), 0);
    }
    // Even a different object answers the same record, so its address tells nothing about the
    // project that was asked.
    EXPECT_EQ(zv_plintor_data().getSearch(1), data.getSearch(0));
}

TEST(PlintorData, BuildsSummaryParametersForASearch) {
    const zv_plintor_data data = loaded(fixture("project.xml"));
    const zv_vorlexresults_params first = data.get_zv_vorlexresults_params(1);
    EXPECT_EQ(first.getFlags(), 0x54Bu);
    EXPECT_EQ(first.getFlags2(), 0x2C2u);
    EXPECT_EQ(first.getMinProbability(), 0.01);
    EXPECT_EQ(first.getMaxHitsToReport(), 10);
    EXPECT_EQ(first.getIgnoreIonsScoreBelow(), 0.5);
    EXPECT_EQ(first.getMinPepLenInPeptideSummary(), 9);
    EXPECT_EQ(first.getTargetFDR(), 0.02);
    EXPECT_EQ(first.getTargetFDRType(), zv_vorlexresults::DS_COUNT_SEQUENCE);

    // Without a target FDR, and for a number out of range, the constructor's values stay.
    for (const int number : {2, 3}) {
        const zv_vorlexresults_params params = data.get_zv_vorlexresults_params(number);
        EXPECT_EQ(params.getFlags(), 0u) << number;
        EXPECT_EQ(params.getMinProbability(), 0.0);
        EXPECT_EQ(params.getMaxHitsToReport(), 0);
        // This one comes from the project's configuration file, so it is 9 even for number 3,
        // where the empty search record itself would answer 7.
        EXPECT_EQ(params.getMinPepLenInPeptideSummary(), 9);
        EXPECT_EQ(params.getTargetFDR(), 0.0);
    }
}

TEST(PlintorData, SavesItsQuantitationListIntoTheLoadedDocument) {
    const TemporaryDirectory directory;
    zv_plintor_data data = loaded(fixture("project.xml"));
    EXPECT_EQ(data.addQuant("T3"), 5);
    const std::string path = directory.path("saved.xml");
    ASSERT_TRUE(data.saveXmlFile(kDirectory.c_str(), path));
    // A check by an independent program: rereading with the same library would not notice a
    // mistake that its reader and writer share.
    EXPECT_TRUE(passesXmllint(path, "plintor_data_1"));

    zv_plintor_data reread;
    ASSERT_TRUE(reread.loadXmlFile(kDirectory.c_str(), path));
    EXPECT_EQ(describe(reread), describe(data));
    EXPECT_THAT(describe(reread), HasSubstr("quant T2 4\nquant T3 5\n"));
    // The counter was saved along with the list. Numbering goes on at 6 after the 5 of T3, so no
    // stream number is used twice across a save and a load.
    EXPECT_EQ(reread.addQuant("T4"), 6);

    // Saving again replaces the list rather than adding a second one.
    ASSERT_TRUE(reread.saveXmlFile(nullptr, path));
    const std::string text = readFile(path);
    // The first and the last occurrence are the same, so there is no second list. Two missing ones
    // would compare equal too; the counter and T4 below show that the list is there.
    EXPECT_EQ(text.find("<Quantitation"), text.rfind("<Quantitation"));
    // The stored counter is the next free number: T4 took 6, which leaves 7.
    EXPECT_THAT(text, HasSubstr("counter=\"7\""));
    EXPECT_TRUE(loaded(text).getQuantForSearch("T4") != nullptr);
}

TEST(PlintorData, SavesWhenALoadLeftAnErrorBehind) {
    const TemporaryDirectory directory;
    zv_plintor_data data = loaded(fixture("old_project.xml"));
    // The load returned true, yet isValid() is false because of the recorded error. A save must
    // judge by its own outcome and not by what is already in the list.
    ASSERT_FALSE(data.isValid());
    EXPECT_TRUE(data.saveXmlFile(nullptr, directory.path("saved.xml")));
    // Nor does that error fail the next load.
    EXPECT_TRUE(data.loadXml(kDirectory.c_str(), fixture("project.xml")));
    EXPECT_EQ(data.getSearchCount(), 2);
}

TEST(PlintorData, AFailedSaveLeavesTheOldFile) {
    const TemporaryDirectory directory;
    const std::string path = directory.write("project.xml", "old content");
    zv_plintor_data data = loaded(fixture("project.xml"));
    {
        const FullDisk fullDisk(100);
        EXPECT_FALSE(data.saveXmlFile(nullptr, path));
    }
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_THAT(errorNumbers(data), Contains(zv_errs::ERR_KTX_XML_FAILEDSAVE));

    // Here the process dies in the middle of the write, so no clean-up code can run. The old
    // content survives only if the target is left alone until the new text is complete.
    const int status = statusOfChild([&] {
        const FullDisk fullDisk(100);
        // SIGXFSZ arrives when a write exceeds the file size limit. SIGKILL cannot be caught, so
        // raising it there ends the child at that very write.
        std::signal(SIGXFSZ, [](int) { std::raise(SIGKILL); });
        data.saveXmlFile(nullptr, path);
    });
    // Without this, a child that finished normally would pass the next check and prove nothing
    // about an interrupted save.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(readFile(path), "old content");
}

TEST(PlintorData, SavesNothingWithoutADocument) {
    const TemporaryDirectory directory;
    const std::string path = directory.path("project.xml");
    const zv_plintor_data original = loaded(fixture("project.xml"));
    zv_plintor_data copy = original;
    EXPECT_EQ(describe(copy), describe(original));
    // Neither the copy nor the new object holds a document: the one has content without it, the
    // other never loaded anything.
    for (zv_plintor_data* data : {&copy, new zv_plintor_data}) {
        EXPECT_FALSE(data->saveXmlFile(nullptr, path));
        EXPECT_THAT(errorNumbers(*data), Contains(zv_errs::ERR_KTX_XML_NO_ROOT_ELEMENT));
        // Only the object made with new in the list above may be deleted; the copy lives on the
        // stack.
        if (data != &copy)
            delete data;
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    // This document is accepted, but it has no dataset element to take the quantitation list, so
    // the save fails before it creates a file.
    zv_plintor_data noDataset;
    EXPECT_TRUE(noDataset.loadXml(kDirectory.c_str(),
                                  "<plintorData xmlns='" + namespaceOf("plintor_data_1") + "'/>"));
    EXPECT_FALSE(noDataset.saveXmlFile(nullptr, path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PlintorData, AFailedParseKeepsTheContent) {
    zv_plintor_data data = loaded(fixture("project.xml"));
    const std::string before = describe(data);
    // In turn: no text at all, elements left open, a root from a foreign namespace, and an entity
    // that would pull in an external file.
    const std::string cases[] = {
        "",
        "<plintorData xmlns='" + namespaceOf("plintor_data_1") + "'><dataset>",
        "<other xmlns='urn:elsewhere'/>",
        "<!DOCTYPE p [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><plintorData xmlns='" +
            namespaceOf("plintor_data_1") + "'>&e;</plintorData>",
    };
    for (const std::string& text : cases) {
        // The list would otherwise still hold errors from the previous round, and the checks below
        // could pass on those.
        data.clearAllErrors();
        EXPECT_FALSE(data.loadXml(kDirectory.c_str(), text)) << text;
        EXPECT_EQ(data.getLastError(), zv_errs::ERR_KTX_XML_FAILEDLOAD);
        EXPECT_THAT(data.getLastErrorString(), HasSubstr("'velmo_data'"));
        EXPECT_EQ(describe(data), before);
    }
    EXPECT_FALSE(data.loadXmlFile(kDirectory.c_str(), "/no/such/file.xml"));
    // The message names the project's stream even when the source was a file.
    EXPECT_THAT(data.getLastErrorString(), HasSubstr("'velmo_data'"));
    // The document went with the failed parse.
    EXPECT_FALSE(data.saveXmlFile(nullptr, "/no/such/folder/file.xml"));
}

TEST(PlintorData, JoinsTheSchemaDirectoryAsItStands) {
    const TemporaryDirectory directory;
    // Schema locations in XML are lists separated by blanks, so a path with a blank would break
    // apart if it were put into one as it is.
    const std::string withBlank = directory.path("schemas here") + "/";
    // These four are enough for this fixture, although getRequiredSchemaFileNames() lists more.
    for (const char* name : {"plintor_data_1.xsd", "plintor_preferences_1.xsd",
                             "plintor_massdelta_1.xsd", "quantitation_2.xsd"}) {
        directory.write(std::string("schemas here/") + name, readFile(kDirectory + name));
    }
    zv_plintor_data data;
    EXPECT_TRUE(data.loadXml(withBlank.c_str(), fixture("project.xml")));
    EXPECT_EQ(data.getQuantMethod().getName(), "SILAC K+6");

    // No separator is added, so a directory must end in one.
    const std::string withoutSlash = directory.path("schemas here");
    // The name is appended as it stands, so the loader looks for "schemas hereplintor_data_1.xsd",
    // which does not exist.
    EXPECT_FALSE(zv_plintor_data().loadXml(withoutSlash.c_str(), fixture("project.xml")));
}

TEST(PlintorData, CopiesTheContentButNotTheDocument) {
    const zv_plintor_data original = loaded(fixture("project.xml"));
    zv_plintor_data assigned;
    assigned = original;
    EXPECT_EQ(describe(assigned), describe(original));
    EXPECT_EQ(errorNumbers(assigned), errorNumbers(original));
    // Copying from null or from itself is a no-op; it must neither fail nor clear the content.
    assigned.copyFrom(nullptr);
    assigned.copyFrom(&assigned);
    EXPECT_EQ(describe(assigned), describe(original));
    // The counter was copied too, so the copy goes on at 5. The lists are separate, and the
    // original still has two entries.
    EXPECT_EQ(assigned.addQuant("x"), 5);
    EXPECT_EQ(original.getQuantCount(), 2);
}

TEST(PlintorData, ListsTheSchemaFilesItNeeds) {
    // ElementsAre also fixes the order, so adding or moving a schema means changing this list.
    EXPECT_THAT(zv_plintor_data::getRequiredSchemaFileNames(),
                ElementsAre("plintor_data_1.xsd", "plintor_preferences_1.xsd",
                            "plintor_massdelta_1.xsd", "quantitation_1.xsd",
                            "plintor_quantitation_1.xsd", "quantitation_2.xsd",
                            "plintor_quantitation_2.xsd", "plintor_master_project_1.xsd",
                            "vdro_search_status_1.xsd"));
    EXPECT_THAT(zv_plintor_data::getRequiredSchemaFileNames(),
                Not(Contains("plintor_time_align_1.xsd")));
}

namespace {

// Plays through the case where a caller ignores a failed load: the file just read is also the
// target of the save, so writing an empty or partial document would destroy the project.
TEST(PlintorData, ASaveAfterAFailedLoadWritesNothing) {
    const TemporaryDirectory directory;
    const std::string path = directory.write("project.xml", fixture("project.xml"));
    std::filesystem::create_directory(directory.path("no schemas"));
    const std::string emptyFolder = directory.path("no schemas") + "/";
    zv_plintor_data data;
    ASSERT_FALSE(data.loadXmlFile(emptyFolder.c_str(), path));
    // Adding works in memory without a document; the save is what has to refuse.
    data.addQuant("T3");
    EXPECT_FALSE(data.saveXmlFile(nullptr, path));
    EXPECT_EQ(readFile(path), fixture("project.xml"));
}

} // namespace
