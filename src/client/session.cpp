#include "kestrix/client/session.hpp"

#include "client/protocol.hpp"
#include "http/abort_scope.hpp"
#include "http/url_text.hpp"
#include "kestrix/client/mime.hpp"
#include "kestrix/platform/exceptions.hpp"
#include "platform/file.hpp"
#include "platform/secrets.hpp"
#include "platform/text.hpp"
#include "platform/wide_text.hpp"

#include <algorithm>
#include <cerrno>

namespace zentavo {

using namespace kestrix_internal;
using Reply = zv_http_helper_response;
using Session = zv_http_client_session;

namespace {

constexpr int kMaxRelogins = 3;

/// A list of task identifiers is closed once it is longer than this, to keep the URL short.
constexpr std::size_t kTaskListLength = 1500;

constexpr int kNoFrame = -1;

constexpr int kSessionEndedErrors[] = {
    zv_errs::ERR_KTX_SECURITY_TIMEDOUT,
    zv_errs::ERR_KTX_SECURITY_NOTLOGGEDIN,
    zv_errs::ERR_KTX_SECURITY_INVALIDSESSION,
    zv_errs::ERR_KTX_SECURITY_SESSIONDESTROYED,
};

constexpr struct {
    const char* field;
    Session::SequenceShowOptions option;
} kShowFields[] = {
    {"showpi", Session::SHOW_PI},
    {"showtitle", Session::SHOW_TITLE},
    {"showlen", Session::SHOW_LENGTH},
    {"showsequence", Session::SHOW_SEQUENCE},
    {"showreference", Session::SHOW_REFERENCE},
};

bool saysSessionHasEnded(const Reply& reply) {
    return reply.getStatus() == Reply::S_ZAROVEERROR &&
           std::ranges::count(kSessionEndedErrors, reply.getZaroveError()) > 0;
}

std::vector<std::string> taskLists(const std::vector<std::string>& taskIds) {
    std::vector<std::string> lists;
    for (const std::string& id : taskIds) {
        if (lists.empty() || lists.back().size() > kTaskListLength)
            lists.emplace_back();
        lists.back() += queryParameter("task_id", id);
    }
    return lists;
}

std::string accessionLines(const std::vector<std::string>& accessions,
                           const std::vector<int>& frames) {
    std::string text;
    for (std::size_t i = 0; i < accessions.size(); ++i) {
        text += concat(i > 0 ? "\n" : "", '"', accessions[i], '"');
        if (i < frames.size() && frames[i] != kNoFrame)
            text += ':' + std::to_string(frames[i]);
    }
    return text;
}

/// With an empty file name the reply is read and dropped.
bool saveReply(zv_http_helper_handles& handles, const std::string& localFile, zv_errors& owner) {
    zv_errs& errors = *owner.getErrorHandler();
    File file;
    if (!localFile.empty() && !(file = File::create(localFile))) {
        errors.setError(zv_errs::ERR_KTX_HTTP_OPENOUTPUTFILEFAILED, int{errno}, localFile);
        return false;
    }
    const auto write = [&](std::string_view block) { return !file || file.writeAll(block); };
    if (readReply(handles, write) && (!file || file.close()))
        return true;
    const int errorNumber = errno;
    owner.appendErrors(handles);
    errors.setError(zv_errs::ERR_KTX_HTTP_WRITEOUTPUTFILEFAILED, errorNumber);
    return false;
}

} // namespace

zv_http_client_session::zv_http_client_session(zv_http_helper transport,
                                               const std::string& sessionId)
    : transport_(transport), sessionId_(sessionId) {}

zv_http_client_session::~zv_http_client_session() {
    if (logsOutWhenDestroyed_)
        logout();
}

void zv_http_client_session::copyFrom(const zv_http_client_session* other) {
    if (other)
        *this = *other;
}

// A login fills the caller's object in place, because a temporary one would log out as it went.
void zv_http_client_session::begin(const zv_http_helper& transport, const std::string& sessionId,
                                   SessionSecurityType securityType, const std::string& username,
                                   const std::string& password) {
    transport_ = transport;
    sessionId_ = sessionId;
    securityType_ = securityType;
    username_ = username;
    password_ = password;
    logsOutWhenDestroyed_ = true;
}

bool zv_http_client_session::httpGetString(const std::string& path, std::string& reply) {
    return Courier(transport_, *this).getString(path, reply);
}

// True also for a numbered error of the server, which the caller finds in `reply`.
bool zv_http_client_session::httpGetResponseUsingSessionId(const std::string& path, Reply& reply) {
    for (int relogins = 0;; ++relogins) {
        std::string text;
        if (!httpGetString(path + queryParameter("sessionID", sessionId_), text))
            return false;
        reply = Reply(text);
        if (!saysSessionHasEnded(reply))
            break;
        if (relogins == kMaxRelogins) {
            recordReloginFailure(reply);
            return false;
        }
        if (!relogin())
            return false;
    }
    return reply.getStatus() == Reply::S_SUCCESS || reply.getStatus() == Reply::S_ZAROVEERROR;
}

std::string zv_http_client_session::reloginRequest() const {
    switch (securityType_) {
    case SST_GUEST:
        return loginRequest(kGuestLoginAction);
    case SST_WEBAUTHENTICATION:
        return loginRequest(kWebAuthenticationAction);
    case SST_USERLOGIN:
        return loginRequest(kUserLoginAction, credentialParameters(username_, password_));
    default:
        return loginRequest(kAskSecurityAction);
    }
}

bool zv_http_client_session::relogin() {
    std::string text;
    if (!httpGetString(reloginRequest(), text))
        return false;
    logsOutWhenDestroyed_ = true;
    const Reply reply(text);
    if (reply.getStatus() != Reply::S_SUCCESS) {
        recordReloginFailure(reply);
        return false;
    }
    sessionId_ = reply.getSessionID();
    return true;
}

// A web server's error page may well quote the request, password and all.
void zv_http_client_session::recordReloginFailure(const Reply& reply) {
    const SecretScope secrets(
        secretsIn(reloginRequest() + queryParameter("sessionID", sessionId_)));
    getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_RELOGINFAILED, reply.getStatus(),
                                reply.getText());
}

// A long transfer is not repeated, so a short request goes first and logs in again if need be.
// Its answer does not matter: the server judges the transfer itself.
bool zv_http_client_session::refreshSessionId() {
    bool permitted = false;
    return getIsPermitted(zv_security_tasks::SECTASK_PLINTORCLIENT, permitted);
}

bool zv_http_client_session::httpGetFileUsingSessionId(const std::string& path,
                                                       const std::string& localFile,
                                                       zv_http_helper_progress& progress,
                                                       zv_http_helper::FileMode mode) {
    const AbortScope scope(transport_, progress);
    return refreshSessionId() &&
           Courier(transport_, *this)
               .getFile(path + queryParameter("sessionID", sessionId_), localFile, progress, mode);
}

bool zv_http_client_session::httpPostFileAppendingSessionId(
    const std::string& path, const std::string& extraHeaders, const std::string& prefix,
    const std::string& localFile, const std::string& suffix, zv_http_helper_handles& handles,
    zv_http_helper_progress& progress) {
    return refreshSessionId() && Courier(transport_, *this)
                                     .post(path + encodeQueryValue(sessionId_), extraHeaders,
                                           prefix, localFile, suffix, handles, progress);
}

bool zv_http_client_session::logout() {
    constexpr std::string_view kAction = "logout";
    clearAllErrors();
    Reply reply;
    const bool answered = httpGetResponseUsingSessionId(loginRequest(kAction), reply);
    logsOutWhenDestroyed_ = false;
    if (answered)
        recordRefusal(*this, kAction, reply);
    return answered && reply.getStatus() == Reply::S_SUCCESS;
}

bool zv_http_client_session::getIsPermitted(zv_security_tasks::TASKID task, bool& permitted) {
    clearAllErrors();
    Reply reply;
    if (!httpGetResponseUsingSessionId(
            loginRequest("ispermitted", queryParameter("sectask", std::to_string(task))), reply))
        return false;
    if (reply.getStatus() != Reply::S_SUCCESS) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_LOGINZAROVEERRORINT, "sectask", task,
                                    reply.getZaroveError());
        return false;
    }
    permitted = !reply.getSessionID().empty();
    return true;
}

bool zv_http_client_session::getIsXmlUploadedList(const std::vector<std::string>& taskIds,
                                                  std::vector<int>& uploaded) {
    constexpr std::string_view kAction = "plintor_xml_exists";
    uploaded.assign(taskIds.size(), 0);
    for (const std::string& list : taskLists(taskIds)) {
        Reply reply;
        if (!httpGetResponseUsingSessionId(concat("client.pl?", kAction, list), reply))
            return false;
        if (reply.getStatus() != Reply::S_SUCCESS) {
            recordRefusal(*this, kAction, reply);
            return false;
        }
        for (std::size_t i = 0; i < taskIds.size(); ++i) {
            if (std::string value; reply.findValue(taskIds[i], value) && value == "y")
                uploaded[i] = 1;
        }
    }
    return true;
}

bool zv_http_client_session::getSequenceFile(const std::string& database,
                                             const std::vector<std::string>& accessions,
                                             const std::vector<int>& frames,
                                             const std::string& localFile,
                                             SequenceShowOptions show) {
    using Form = zv_http_client_mime;
    clearAllErrors();
    Form form;
    form.append("db", database);
    form.append("ACCESSION", accessionLines(accessions, frames));
    for (const auto& [field, option] : kShowFields)
        form.append(field, (show & option) != 0 ? "on" : "off");
    form.append("sessionID", sessionId_);

    const std::string boundary = "--------------------zentavo_mime";
    zv_http_helper_handles handles;
    zv_http_helper_progress progress;
    return Courier(transport_, *this)
               .post("getseq.pl", Form::formatHeader(boundary, Form::CT_FORMDATA),
                     form.format(boundary, Form::CONTENT_TERMINATES), "", "", handles, progress) &&
           saveReply(handles, localFile, *this);
}

bool zv_http_client_session::createTask(zv_http_client_search& search) {
    constexpr std::string_view kAction = "create_task_id";
    clearAllErrors();
    std::string text;
    if (!httpGetString(concat("client.pl?", kAction), text))
        return false;
    const Reply reply(text);
    if (reply.getStatus() != Reply::S_SUCCESS) {
        recordRefusal(*this, kAction, reply);
        return false;
    }
    std::string actionString;
    reply.findValue("actionstring", actionString);
    search = zv_http_client_search(*this, reply.getTaskID(), actionString);
    resetErrors(search, *this);
    return true;
}

bool zv_http_client_session::submitSearch(zv_http_client_search& search,
                                          const std::string& extraHeaders,
                                          const std::string& prefix, const std::string& localFile,
                                          const std::string& suffix,
                                          zv_http_helper_progress& progress, bool batch) {
    const AbortScope scope(transport_, progress);
    resetErrors(search, *this);
    if (!createTask(search))
        return false;
    // The search program takes the query as its command line, with "+" between the words.
    const std::string path =
        concat(search.actionString_, "?1+--taskID+", encodeQueryValue(search.taskId_),
               batch ? "+-batch" : "", "+--sessionID+");
    return httpPostFileAppendingSessionId(path, extraHeaders, prefix, localFile, suffix,
                                          search.handles_, progress);
}

bool zv_http_client_session::submitSearchWide(zv_http_client_search& search,
                                              const std::wstring& extraHeaders,
                                              const std::wstring& prefix,
                                              const std::wstring& localFile,
                                              const std::wstring& suffix,
                                              zv_http_helper_progress& progress, bool batch) {
    try {
        return submitSearch(search, toUTF8(extraHeaders), toUTF8(prefix), toUTF8(localFile),
                            toUTF8(suffix), progress, batch);
    } catch (const NARROW_CHAR_PAL::StrCodeCvtError&) {
        clearAllErrors();
        errno = EILSEQ;
        getErrorHandler()->setErrorPlusErrno(zv_errs::ERR_KTX_HTTP_SENDREQUESTFAILED);
        return false;
    }
}

} // namespace zentavo
