#pragma once

#include "kestrix/http/helper.hpp"
#include "kestrix/logging/errors.hpp"

#include <string>

namespace zentavo {

class zv_http_client_session;

/// One search on a Vorlex Server, which calls it a task: how far it has come, and its results.
///
/// `zv_http_client_session::submitSearch` fills one. Poll getStatus() until the search is complete,
/// then download the results. The object must not outlive its session; without one, every request
/// gives false and records nothing. Each request empties the error list first.
class zv_http_client_search : public zv_errors {
public:
    enum SearchStatusCode : int {
        SS_UNKNOWN = 0,  ///< The server does not know the task.
        SS_ASSIGNED = 1, ///< The task has its identifier, and waits for its input.
        SS_QUEUED = 2,
        SS_RUNNING = 3,
        SS_COMPLETE = 4,
        SS_ERROR = 5,                ///< The search failed.
        SS_SEARCH_CONTROL_ERROR = 6, ///< The service that keeps track of searches failed.
    };

    enum DownloadOption : int {
        DO_NORMAL = 0,
        DO_WITH_IONS = 1, ///< With the peaks of the spectra that were searched.
    };

    enum UploadResponseCode : int {
        UR_SUCCESS = 0,
        UR_ACCESS_DENIED = 1,
        UR_INVALID_TASKID = 2,
        UR_NO_RESULT_FILENAME = 3,
        UR_NO_RESULT_FILE = 4,
        UR_FILE_ALREADY_EXISTS = 5,
        UR_ERROR = 6,
    };

    /// In place of a number of protein hits, these leave the choice to the server or to the
    /// results file.
    enum ReportTop : int { RT_auto = 0, RT_file = -1 };

    zv_http_client_search() = default;

    /// A task that was submitted earlier.
    zv_http_client_search(zv_http_client_session& session, const std::string& taskId);

    /// Copies share the session, and the connection on which the search was submitted.
    zv_http_client_search(const zv_http_client_search&) = default;
    zv_http_client_search& operator=(const zv_http_client_search&) = default;
    void copyFrom(const zv_http_client_search* other);
    virtual ~zv_http_client_search() = default;

    std::string getSearchTaskID() const { return taskId_; }

    /// The session's present identifier; empty without a session.
    std::string getSessionID() const;

    /// `number` is the percentage done for SS_RUNNING, the server's error number for the two error
    /// states, and otherwise 0. A reply that is no status gives false, and records nothing.
    ///
    /// The search writes its progress to the connection on which it was submitted. Polling drains
    /// that connection, and closes it when the search is complete or has failed.
    bool getStatus(SearchStatusCode& status, int& number);
    bool getStatus(int& status, int& number);

    /// What a running search is doing, in the server's words. After a failure `step` is -1.
    bool getStage(std::string& stage, int& step);

    /// The name of the results file on the server.
    bool getResultsFileName(std::string& name);

    /// Downloads the text results file (".dat").
    ///
    /// This and the three downloads that follow create or empty `localFile` and write it as the
    /// data arrives. After a failure or an abort it holds what had arrived.
    bool downloadResultsFile(const std::string& localFile, zv_http_helper_progress& progress,
                             DownloadOption option);

    /// Downloads the short summary of the results that programs for unattended searches read.
    bool downloadDaemonResultsFile(const std::string& localFile, zv_http_helper_progress& progress);

    /// Downloads the output of Percolator, the program that rescores the matches of a search.
    bool downloadPercolatorFile(const std::string& localFile, zv_http_helper_progress& progress);

    /// Downloads the best `reportTop` protein hits as XML; see also RT_auto and RT_file.
    bool downloadXmlResultsFile(const std::string& localFile, zv_http_helper_progress& progress,
                                int reportTop);

    /// Downloads the results database (".vxq"), which is created or replaced only on success.
    ///
    /// It travels as an SQL script, which is stored in a new folder beside `localFile` that only
    /// this user may enter, and then run; each step fills half of `progress`. The script and its
    /// folder are removed afterwards, whatever the outcome.
    bool downloadResultsFileVXQ(const std::string& localFile, zv_http_helper_progress& progress,
                                DownloadOption option);

    /// Attaches to the task an XML results file made by the program Plintor. True if the server
    /// answered: whether it took the file is told by `code` and `errorText`.
    bool uploadPlintorXmlResultsFile(const std::string& xmlFile, UploadResponseCode& code,
                                     std::string& errorText);

    // Second names.
    std::string searchTaskId() const { return getSearchTaskID(); }
    std::string sessionId() const { return getSessionID(); }
    bool getResultsFilename(std::string& name) { return getResultsFileName(name); }

private:
    friend class zv_http_client_session;

    zv_http_client_search(zv_http_client_session& session, std::string taskId,
                          std::string actionString);

    std::string requestFor(const char* command) const;
    bool ask(const char* command, std::string& reply);
    bool download(const std::string& request, const std::string& localFile,
                  zv_http_helper_progress& progress);

    zv_http_client_session* session_ = nullptr;
    std::string taskId_;
    /// Where the input of the search is posted.
    std::string actionString_;
    zv_http_helper_handles handles_;
};

} // namespace zentavo
