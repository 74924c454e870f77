#include "kestrix/client/search.hpp"

#include "client/protocol.hpp"
#include "kestrix/client/mime.hpp"
#include "kestrix/client/session.hpp"
#include "platform/file.hpp"
#include "platform/numbers.hpp"
#include "platform/paths.hpp"
#include "platform/system_messages.hpp"
#include "platform/text.hpp"
#include "sql/stream_restorer.hpp"
#include "system/transfer_progress.hpp"

#include <cstdio>

namespace zentavo {

using namespace kestrix_internal;
using Reply = zv_http_helper_response;
using Search = zv_http_client_search;

namespace {

constexpr int kNoStep = -1;
constexpr std::size_t kLongestRefusal = 999;

/// The share of the progress that the download of an SQL script takes; running it takes the rest.
constexpr double kDownloadShare = 0.5;

/// How a status reply begins. A number follows the words that end with "=".
constexpr struct {
    std::string_view word;
    Search::SearchStatusCode status;
} kStatusWords[] = {
    {"unknown_id", Search::SS_UNKNOWN},
    {"id_assigned", Search::SS_ASSIGNED},
    {"queued", Search::SS_QUEUED},
    {"running=", Search::SS_RUNNING},
    {"complete", Search::SS_COMPLETE},
    {"error=", Search::SS_ERROR},
    {"searchcontrol-error=", Search::SS_SEARCH_CONTROL_ERROR},
};

constexpr struct {
    std::string_view phrase;
    Search::UploadResponseCode code;
} kUploadRefusals[] = {
    {"Not permitted", Search::UR_ACCESS_DENIED},
    {"Invalid task ID", Search::UR_INVALID_TASKID},
    {"No result file name", Search::UR_NO_RESULT_FILENAME},
    {"file does not exist", Search::UR_NO_RESULT_FILE},
    {"already exists", Search::UR_FILE_ALREADY_EXISTS},
};

bool parseStatus(std::string_view reply, Search::SearchStatusCode& status, int& number) {
    status = Search::SS_UNKNOWN;
    number = 0;
    std::string_view line = takeLine(reply);
    for (const auto& known : kStatusWords) {
        if (consumePrefixIgnoringCase(line, known.word)) {
            status = known.status;
            number = known.word.ends_with('=') ? toInt(line) : 0;
            return true;
        }
    }
    return false;
}

bool parseStage(std::string_view reply, std::string& stage, int& step) {
    constexpr std::string_view kStageKey = "stage=";
    if (reply.find('\n', reply.find(kStageKey)) == std::string_view::npos)
        return false;
    stage = *restOfLineAfter(reply, kStageKey);
    if (const auto text = restOfLineAfter(reply, "step="); text && !text->empty())
        step = toInt(*text);
    return step != kNoStep;
}

bool wantsIons(Search::DownloadOption option) {
    return (option & Search::DO_WITH_IONS) != 0;
}

/// The server's reason, if the downloaded file is a refusal and not what was asked for.
std::optional<std::string> refusalIn(const std::string& path) {
    std::string beginning(kLongestRefusal + 1, '\0');
    const std::int64_t length = File::openForReading(path).read(beginning.data(), beginning.size());
    std::string_view rest(beginning.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    std::string_view line = takeLine(rest);
    if (line.size() > kLongestRefusal || !consumePrefix(line, "problem="))
        return std::nullopt;
    return std::string(line);
}

Search::UploadResponseCode uploadVerdict(const Reply& reply) {
    if (reply.getStatus() == Reply::S_SUCCESS && !reply.getText().empty())
        return Search::UR_SUCCESS;
    for (const auto& [phrase, code] : kUploadRefusals) {
        if (reply.getStatus() == Reply::S_SERVERERROR && contains(reply.getErrorText(), phrase))
            return code;
    }
    return Search::UR_ERROR;
}

} // namespace

zv_http_client_search::zv_http_client_search(zv_http_client_session& session,
                                             const std::string& taskId)
    : session_(&session), taskId_(taskId) {}

zv_http_client_search::zv_http_client_search(zv_http_client_session& session, std::string taskId,
                                             std::string actionString)
    : session_(&session), taskId_(std::move(taskId)), actionString_(std::move(actionString)) {}

void zv_http_client_search::copyFrom(const zv_http_client_search* other) {
    if (other)
        *this = *other;
}

std::string zv_http_client_search::getSessionID() const {
    return session_ ? session_->getSessionID() : std::string();
}

std::string zv_http_client_search::requestFor(const char* command) const {
    return concat("client.pl?", command, queryParameter("task_id", taskId_));
}

bool zv_http_client_search::ask(const char* command, std::string& reply) {
    clearAllErrors();
    if (!session_)
        return false;
    // Or a long run of failed polls would each report all the earlier ones.
    session_->clearAllErrors();
    if (session_->httpGetString(requestFor(command), reply))
        return true;
    appendErrors(*session_);
    return false;
}

bool zv_http_client_search::getStatus(SearchStatusCode& status, int& number) {
    std::string reply;
    if (!ask("status", reply) || !parseStatus(reply, status, number))
        return false;
    if (status == SS_RUNNING)
        handles_.discardWaitingData();
    else if (status == SS_COMPLETE || status == SS_ERROR)
        handles_.closeHandles();
    return true;
}

bool zv_http_client_search::getStatus(int& status, int& number) {
    SearchStatusCode code = SS_UNKNOWN;
    const bool known = getStatus(code, number);
    status = code;
    return known;
}

bool zv_http_client_search::getStage(std::string& stage, int& step) {
    stage.clear();
    step = kNoStep;
    std::string reply;
    if (!ask("status_current_stage", reply))
        return false;
    if (parseStage(reply, stage, step))
        return true;
    getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_GETSEARCHSTAGE, taskId_, reply);
    return false;
}

bool zv_http_client_search::getResultsFileName(std::string& name) {
    name.clear();
    std::string reply;
    if (!ask("result_file_name", reply))
        return false;
    std::string_view rest = reply;
    if (!consumePrefix(rest, "filename=")) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_GETRESULTSFILENAME, taskId_, reply);
        return false;
    }
    if (contains(rest, '\n'))
        name = takeLine(rest);
    return true;
}

bool zv_http_client_search::download(const std::string& request, const std::string& localFile,
                                     zv_http_helper_progress& progress) {
    clearAllErrors();
    if (!session_)
        return false;
    if (session_->httpGetFileUsingSessionId(request, localFile, progress,
                                            zv_http_helper::FM_binary))
        return true;
    appendErrors(*session_);
    return false;
}

bool zv_http_client_search::downloadResultsFile(const std::string& localFile,
                                                zv_http_helper_progress& progress,
                                                DownloadOption option) {
    return download(requestFor(wantsIons(option) ? "result_file_mime" : "result_file_mime2"),
                    localFile, progress);
}

bool zv_http_client_search::downloadDaemonResultsFile(const std::string& localFile,
                                                      zv_http_helper_progress& progress) {
    return download(requestFor("results"), localFile, progress);
}

bool zv_http_client_search::downloadPercolatorFile(const std::string& localFile,
                                                   zv_http_helper_progress& progress) {
    return download(requestFor("result_file_pop"), localFile, progress);
}

bool zv_http_client_search::downloadXmlResultsFile(const std::string& localFile,
                                                   zv_http_helper_progress& progress,
                                                   int reportTop) {
    return download(requestFor("xmlresults") +
                        queryParameter("reporttop", std::to_string(reportTop)),
                    localFile, progress);
}

bool zv_http_client_search::downloadResultsFileVXQ(const std::string& localFile,
                                                   zv_http_helper_progress& progress,
                                                   DownloadOption option) {
    const std::string request =
        requestFor(wantsIons(option) ? "result_file_sql" : "result_file_sql2");
    // A name beside the database that others could foresee would let them redirect the script.
    const PrivateTemporaryFile script(localFile, concat(fileNameOf(localFile), ".sql_tmp"));
    const std::string& scriptFile = script.path();
    progress.tracker_->setStarted();
    if (scriptFile.empty()) {
        clearAllErrors();
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_OPENOUTPUTFILEFAILED, int{errno},
                                    localFile);
        return false;
    }
    zv_http_helper_progress downloading(progress, 0, 0, kDownloadShare);
    if (!download(request, scriptFile, downloading))
        return false;
    appendErrors(*session_);

    bool restored = false;
    if (const std::optional<std::string> refusal = refusalIn(scriptFile)) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_DOWNLOADFAILED, request, localFile,
                                    *refusal);
    } else {
        zv_http_helper_progress restoring(progress, kDownloadShare, progress.getCurrentBytes(),
                                          1 - kDownloadShare);
        zv_sql_stream_restorer restorer;
        restored = restorer.run(scriptFile, localFile, restoring.tracker_.get());
        appendErrors(restorer);
    }
    if (restored)
        progress.tracker_->setComplete();
    return restored;
}

bool zv_http_client_search::uploadPlintorXmlResultsFile(const std::string& xmlFile,
                                                        UploadResponseCode& code,
                                                        std::string& errorText) {
    using Form = zv_http_client_mime;
    clearAllErrors();
    code = UR_ERROR;
    errorText.clear();
    if (!session_)
        return false;

    const std::string_view folder = directoryPrefixOf(xmlFile);
    Form form;
    form.append("task_id", taskId_);
    form.append("sessionID", session_->getSessionID());
    form.append("computer_name", getComputerName());
    form.append("original_directory", std::string(folder.substr(0, folder.size() - 1)));
    form.appendFile("plintor_xml", std::string(fileNameOf(xmlFile)), "text/xml", "");

    const std::string boundary = "-----XmlUploadBoundary";
    zv_http_helper_handles handles;
    zv_http_helper_progress progress;
    if (!Courier(session_->transport_, *this)
             .post("client.pl", Form::formatHeader(boundary, Form::CT_FORMDATA),
                   form.format(boundary, Form::CONTENT_CONTINUES), xmlFile,
                   Form().format(boundary, Form::CONTENT_TERMINATES), handles, progress))
        return false;

    std::string text;
    const auto append = [&](std::string_view block) {
        text += block;
        return true;
    };
    if (!readReply(handles, append)) {
        appendErrors(handles);
        return false;
    }
    const Reply reply(text);
    code = uploadVerdict(reply);
    errorText = reply.getErrorText();
    return true;
}

} // namespace zentavo
