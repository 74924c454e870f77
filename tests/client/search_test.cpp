/*
 * Exercises a search of a logged-in session against the scripted server: its status and stage, its
 * downloads, the local database built from a downloaded script, and the upload of an XML file. A
 * test sets replies for parts of a request, calls the search and compares the outcome with the
 * requests sent and the files left in the temporary directory. The transfers report to a shared
 * `progress`, which is also the way to abort them. Requests made during login are discarded
 * beforehand, so a list of requests holds only what the test caused.
 */
#include "client/client_fixture.hpp"
#include "support/captured_log.hpp"

#include "platform/file.hpp"
#include "platform/system_messages.hpp"
#include "support/gzip.hpp"
#include "system/directories.hpp"

#include <filesystem>

namespace kestrix_test {
namespace {

using namespace zentavo;
using kestrix_internal::pathExists;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using S = zv_http_client_search;

class Search : public LoggedInFixture {
protected:
    // DO_NORMAL asks for result_file_sql2, whereas the tests that pass DO_WITH_IONS get their
    // script from result_file_sql.
    bool downloadDatabase() { return search.downloadResultsFileVXQ(file, progress, S::DO_NORMAL); }
    bool upload() { return search.uploadPlintorXmlResultsFile(xmlFile, verdict, reply); }

    S search{session, "T7"};
    // The name for the database's script when it is free. Tests look here for leftovers or occupy
    // the name beforehand.
    const std::string scriptFile = file + ".sql_tmp";
    // Written for every test, which is why run.xml appears in each directory listing below.
    const std::string xmlFile = directory.write("run.xml", "<a/>");
    // Starts as success, so a failed upload has to overwrite it.
    S::UploadResponseCode verdict = S::UR_SUCCESS;
};

// Only the start of the first line counts, in upper or lower case: the error after "completed" is
// ignored, and so is the 5 on the line after "error=". A leading space already makes the reply
// unknown.
TEST_F(Search, ReadsItsStatus) {
    const struct {
        const char* reply;
        bool isKnown;
        int status, number;
    } cases[] = {
        {"unknown_id", true, S::SS_UNKNOWN, 0},
        {"id_assigned\n", true, S::SS_ASSIGNED, 0},
        {"queued 5", true, S::SS_QUEUED, 0},
        {"Running=37\n", true, S::SS_RUNNING, 37},
        {"completed\nerror=1", true, S::SS_COMPLETE, 0},
        {"error=\n5", true, S::SS_ERROR, 0},
        {"searchcontrol-error=-3", true, S::SS_SEARCH_CONTROL_ERROR, -3},
        {" queued", false, S::SS_UNKNOWN, 0},
        {"", false, S::SS_UNKNOWN, 0},
    };
    for (const auto& c : cases) {
        server.on("/cgi/client.pl?status&task_id=T7", c.reply);
        // The 99s show that both values are set in every case, also for a reply that is not
        // understood. Such a reply makes the call return false but leaves no error.
        int status = 99, number = 99;
        EXPECT_EQ(search.getStatus(status, number), c.isKnown) << c.reply;
        EXPECT_EQ(std::pair(status, number), std::pair(c.status, c.number)) << c.reply;
        EXPECT_EQ(search.getLastError(), 0);
    }
}

TEST_F(Search, KeepsItsSubmissionOpenUntilItIsComplete) {
    ASSERT_TRUE(session.submitSearch(search, "", "input", "", "", progress));
    for (const auto expected : {S::SS_QUEUED, S::SS_RUNNING, S::SS_COMPLETE}) {
        // The server holds its reply to the submission while the search runs. Each poll moves the
        // search on by one state, and only the one that reports completion lets the open request
        // go.
        EXPECT_TRUE(server.waitForHeldReplies(1));
        int status = 0, number = 0;
        EXPECT_TRUE(search.getStatus(status, number));
        EXPECT_EQ(status, expected);
    }
    EXPECT_TRUE(server.waitForHeldReplies(0));
}

TEST_F(Search, ReportsEachFailedRequestOnceAndNoneWithoutASession) {
    int status = 0, number = 0;
    // The server has no reply for T8, so each poll fails.
    S stranger(session, "T8");
    S orphan;
    for (int poll = 0; poll < 2; ++poll) {
        EXPECT_FALSE(stranger.getStatus(status, number));
        // Still one error after the second poll: each request starts with an empty list, so
        // repeated polling does not pile them up.
        EXPECT_EQ(stranger.getErrorHandler()->getNumberOfErrors(), 1);
    }
    EXPECT_FALSE(orphan.getStatus(status, number));
    EXPECT_FALSE(orphan.downloadResultsFileVXQ(file, progress, S::DO_NORMAL));
    EXPECT_FALSE(orphan.uploadPlintorXmlResultsFile(xmlFile, verdict, reply));
    EXPECT_EQ(verdict, S::UR_ERROR);
    // Without a session the calls only return false, and the upload also sets its verdict; no
    // error is recorded.
    EXPECT_EQ(orphan.getLastError(), 0);
}

// The stage has to come before the step. If the step is empty the stage is kept but the call fails
// with -1, and a -1 sent by the server is treated in the same way.
TEST_F(Search, ReadsItsStage) {
    const struct {
        const char* reply;
        const char* stage;
        int step;
    } cases[] = {
        {"stage=Searching\nstep=3", "Searching", 3},
        {"stage=Searching\nstep=-1\n", "Searching", -1},
        {"stage=Searching\nstep=\n", "Searching", -1},
        {"step=3\nstage=Searching", "", -1},
        {"", "", -1},
    };
    for (const auto& c : cases) {
        server.on("/cgi/client.pl?status_current_stage&task_id=T7", c.reply);
        int step = 99;
        // A step of -1 marks the rows that fail, so it also decides which error is expected.
        EXPECT_EQ(search.getStage(reply, step), c.step != -1) << c.reply;
        EXPECT_EQ(reply, c.stage);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(search.getLastError(), c.step != -1 ? 0 : zv_errs::ERR_KTX_HTTP_GETSEARCHSTAGE);
    }
}

TEST_F(Search, ReadsTheNameOfItsResultsFile) {
    server.inTurn("result_file_name", {"filename=F1.dat\nmore", "filename=unended", "error=1"});
    EXPECT_TRUE(search.getResultsFileName(reply));
    EXPECT_EQ(reply, "F1.dat");
    EXPECT_TRUE(search.getResultsFileName(reply));
    // A name whose line has no end is not accepted, as it may be incomplete. The call still
    // succeeds, with an empty name in place of the one from the first reply.
    EXPECT_EQ(reply, "");
    EXPECT_FALSE(search.getResultsFileName(reply));
    EXPECT_EQ(search.getLastErrorString(),
              "The http call client.pl?result_file_name&task_id=T7 returned 'error=1'.");
}

// A server in trouble may answer with anything, also with the lines of another reply. The
// identifier holds a character that no temporary folder name, which the log names, can hold.
TEST_F(Search, KeepsSessionIdentifiersOfRepliesOutOfErrorsAndLogs) {
    const std::string errorLog = directory.path("errors.csv");
    // The errors of the search now go to a file as well, so an identifier could show up in three
    // places: the error text, the general log and this file.
    search.getErrorHandler()->setLoggingFile(errorLog, zv_log::sev_warn);
    const struct {
        std::function<bool()> ask;
        std::string target, reply, error;
    } cases[] = {
        {[&] {
             int step = 0;
             return search.getStage(reply, step);
         },
         "status_current_stage", "sessionID=S_9\nstep=3", "T7 returned 'sessionID=\nstep=3'."},
        {[&] { return search.getResultsFileName(reply); }, "result_file_name",
         "error=0\nsessionID=S_9\n",
         "The http call client.pl?result_file_name&task_id=T7 returned 'error=0\nsessionID=\n'."},
        {[&] { return downloadDatabase(); }, "result_file_sql2",
         // A value outside a URL runs to the end of its line.
         "problem=Not for sessionID=S_9 here", "due to the following error: [Not for sessionID="},
    };
    CapturedLog log;
    for (const auto& c : cases) {
        server.on(c.target, c.reply);
        EXPECT_FALSE(c.ask());
        // Only the value is taken out, and "sessionID=" stays to show that there was one. Where
        // the value runs to the end of its line, the word "here" goes with it.
        EXPECT_THAT(search.getLastErrorString(), HasSubstr(c.error));
    }
    EXPECT_THAT(log.take(), Not(Contains(HasSubstr("S_9"))));
    EXPECT_THAT(readFile(errorLog), Not(HasSubstr("S_9")));
}

TEST_F(Search, DownloadsEachFormOfItsResults) {
    const struct {
        std::function<bool()> download;
        std::string query;
    } cases[] = {
        {[&] { return search.downloadResultsFile(file, progress, S::DO_WITH_IONS); },
         "result_file_mime&task_id=T7"},
        {[&] { return search.downloadResultsFile(file, progress, S::DO_NORMAL); },
         "result_file_mime2&task_id=T7"},
        {[&] { return search.downloadDaemonResultsFile(file, progress); }, "results&task_id=T7"},
        {[&] { return search.downloadPercolatorFile(file, progress); },
         "result_file_pop&task_id=T7"},
        {[&] { return search.downloadXmlResultsFile(file, progress, S::RT_file); },
         "xmlresults&task_id=T7&reporttop=-1"},
    };
    for (const auto& c : cases) {
        // The reply is the query itself, so the content of the file tells which request filled it.
        // The permission request goes to login.pl and is not affected.
        server.on("client.pl", c.query);
        EXPECT_TRUE(c.download());
        EXPECT_EQ(readFile(file), c.query);
        // Permission is asked for before each download, and both requests carry the session's
        // identifier.
        EXPECT_THAT(server.takeTargets(),
                    ElementsAre(permissionProbe(), "client.pl?" + c.query + "&sessionID=S1"));
    }
}

TEST_F(Search, BuildsTheResultsDatabase) {
    // The script arrives compressed and has to be unpacked before it can be run.
    const std::string script = gzipped("CREATE TABLE peptides(sequence);");
    server.on("client.pl?result_file_sql&task_id=T7&sessionID=S1", script);
    ASSERT_TRUE(search.downloadResultsFileVXQ(file, progress, S::DO_WITH_IONS));
    EXPECT_THAT(readFile(file),
                testing::AllOf(StartsWith("SQLite format 3"), HasSubstr("peptides")));
    EXPECT_FALSE(pathExists(scriptFile));
    EXPECT_TRUE(progress.isComplete());
    // Each byte of the compressed script counts twice, once for fetching it and once for running
    // it: a script of 50 bytes ends at 100.
    EXPECT_EQ(progress.getCurrentBytes(), 2 * script.size());
}

// The three replies fail at different steps: the server refuses, the script arrives but SQLite
// rejects it, and a valid script is cut off. Of a refusal only the first line reaches the error
// text.
TEST_F(Search, KeepsAnOlderDatabaseWhenTheNewOneDoesNotArrive) {
    const struct {
        HttpReply reply;
        std::string error;
    } cases[] = {
        {{.body = "problem=Not yours\nmore"},
         "[client.pl?result_file_sql2&task_id=T7] to the local file [" + file +
             "] due to the following error: [Not yours]"},
        {{.body = "nonsense;"}, "syntax error"},
        {{.body = "CREATE TABLE t(a);", .ending = HttpReply::kCut}, "Failed to read data"},
    };
    writeFile(file, "older");
    for (const auto& c : cases) {
        server.on("result_file_sql2", c.reply);
        EXPECT_FALSE(downloadDatabase());
        EXPECT_THAT(search.getLastErrorString(), HasSubstr(c.error));
        // Neither the script nor a half-built database is left behind, and the older database
        // stays until a new one is complete.
        EXPECT_THAT(kestrix_internal::listDirectory(directory.path()),
                    ElementsAre("local", "run.xml"));
        EXPECT_EQ(readFile(file), "older");
        EXPECT_FALSE(progress.isComplete());
    }
}

TEST_F(Search, WritesTheScriptOfADatabaseNeitherThroughALinkNorOverAFile) {
    const std::string other = directory.write("other", "someone else's");
    // Writing to the usual script name would now change the file `other` through the link. The
    // download has to succeed under another name and leave both the link and its target alone.
    std::filesystem::create_symlink(other, scriptFile);
    server.on("client.pl?result_file_sql&task_id=T7&sessionID=S1", "CREATE TABLE t(a);");
    ASSERT_TRUE(search.downloadResultsFileVXQ(file, progress, S::DO_WITH_IONS));
    EXPECT_THAT(readFile(file), StartsWith("SQLite format 3"));
    EXPECT_EQ(readFile(other), "someone else's");
    EXPECT_TRUE(std::filesystem::is_symlink(scriptFile));

    // Removes the link and not its target. Without this step writeFile would write through the
    // link into `other`.
    std::filesystem::remove(scriptFile);
    writeFile(scriptFile, "a file of that name");
    ASSERT_TRUE(search.downloadResultsFileVXQ(file, progress, S::DO_WITH_IONS));
    EXPECT_EQ(readFile(scriptFile), "a file of that name");
    // The script's other name is gone as well, so only the files that were there before remain,
    // along with the database.
    EXPECT_THAT(kestrix_internal::listDirectory(directory.path()),
                ElementsAre("local", "local.sql_tmp", "other", "run.xml"));
}

TEST_F(Search, StopsDownloadingTheDatabaseWhenTheCallerAborts) {
    // The server sends a part of the script and then keeps the connection open, so the download
    // can end only through the abort.
    server.on("result_file_sql2", HttpReply{.body = "BEGIN;", .ending = HttpReply::kHeld});
    // Kept in a variable so that it lives until the download has returned.
    const auto aborter = abortWhenHeld(server, progress);
    EXPECT_FALSE(downloadDatabase());
    EXPECT_EQ(search.getLastError(), zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);
    EXPECT_FALSE(pathExists(file));
}

TEST_F(Search, HeedsAnAbortDuringTheRequestsThatPrecedeATransfer) {
    const auto submit = [&] { return session.submitSearch(search, "", "input", "", "", progress); };
    const struct {
        const char* slowRequest;
        std::function<bool()> transfer;
    } cases[] = {
        {"create_task_id", submit},
        {"ispermitted", submit},
        {"ispermitted", [&] { return search.downloadResultsFile(file, progress, S::DO_NORMAL); }},
    };
    for (const auto& c : cases) {
        // A reply still held from the previous round would trigger the abort before the new
        // request was even sent.
        ASSERT_TRUE(server.waitForHeldReplies(0));
        // Restores the normal replies, so that only the slow request of this round is held.
        playVorlexServer(server);
        server.on(c.slowRequest, HttpReply{.body = "error=0\n", .ending = HttpReply::kHeld});
        const auto aborter = abortWhenHeld(server, progress);
        EXPECT_FALSE(c.transfer());
        // The error is found in the session, for the aborted requests are those it makes before
        // the transfer itself begins.
        EXPECT_EQ(session.getLastError(), zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);
        // The slow request is the last one the server saw, so nothing more was sent after the
        // abort.
        EXPECT_THAT(server.lastRequest().target, HasSubstr(c.slowRequest));
    }
    EXPECT_TRUE(session.logout()) << "the abort ends with its transfer";
}

TEST_F(Search, UploadsAnXmlFileAsAForm) {
    const std::string boundary = "-----XmlUploadBoundary";
    server.on("client.pl", "error=0\n");
    EXPECT_TRUE(upload());
    EXPECT_EQ(verdict, S::UR_SUCCESS);
    // The parameters travel in the form and not in the address, so the target has no query.
    EXPECT_EQ(server.lastRequest().target, "/cgi/client.pl");
    // The order of the fields is part of the comparison, with the file as the last part. The name
    // and the directory of the local file are sent separately.
    EXPECT_EQ(server.lastRequest().body,
              formField(boundary, "task_id", "T7") + formField(boundary, "sessionID", "S1") +
                  formField(boundary, "computer_name", kestrix_internal::getComputerName()) +
                  formField(boundary, "original_directory", directory.path()) + "--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"plintor_xml\"; filename=\"run.xml\""
                  "\r\nContent-Type: text/xml\r\n\r\n<a/>\r\n--" +
                  boundary + "--\r\n");

    // The text still says error=0, but the reply breaks off, so it cannot count as a success.
    server.on("client.pl", HttpReply{.body = "error=0\n", .ending = HttpReply::kCut});
    EXPECT_FALSE(upload());
    EXPECT_EQ(verdict, S::UR_ERROR);
    EXPECT_EQ(search.getLastError(), zv_errs::ERR_KTX_HTTP_READDATAFAILED);
}

// The transfer itself works in each row, so the call returns true and the refusal is found in the
// verdict. A known text is recognised only after "problem=": the same "Not permitted" after
// "errorstring=" gives UR_ERROR. A line end is removed from the text.
TEST_F(Search, UnderstandsARefusedUploadThatArrivesInPieces) {
    const struct {
        const char* reply;
        S::UploadResponseCode verdict;
        const char* text;
    } cases[] = {
        {"problem=Not permitted\n", S::UR_ACCESS_DENIED, "Not permitted"},
        {"problem=Invalid task ID\n", S::UR_INVALID_TASKID, "Invalid task ID"},
        {"problem=No result file name", S::UR_NO_RESULT_FILENAME, "No result file name"},
        {"problem=The file does not exist.", S::UR_NO_RESULT_FILE, "The file does not exist."},
        {"problem=It already exists", S::UR_FILE_ALREADY_EXISTS, "It already exists"},
        {"error=1\nerrorstring=Not permitted", S::UR_ERROR, "Not permitted"},
        {"", S::UR_ERROR, ""},
    };
    for (const auto& c : cases) {
        // Ten characters at a time split the key from its text: "problem=Not permitted" with its
        // line end arrives as "problem=No", "t permitte" and the rest. The reply has to be put
        // together before it is examined.
        server.on("client.pl", HttpReply{.body = c.reply, .pieceSize = 10});
        EXPECT_TRUE(upload());
        EXPECT_EQ(verdict, c.verdict) << c.reply;
        EXPECT_EQ(reply, c.text);
    }
}

} // namespace
} // namespace kestrix_test
