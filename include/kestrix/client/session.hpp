#pragma once

#include "kestrix/client/response.hpp"
#include "kestrix/client/search.hpp"
#include "kestrix/http/helper.hpp"
#include "kestrix/logging/errors.hpp"
#include "kestrix/security/security_tasks.hpp"

#include <string>
#include <vector>

namespace zentavo {

/// A login on a Vorlex Server, through which searches are submitted. `zv_http_client::userLogin`
/// fills one.
///
/// When the server says that the session has ended, the object logs in again as it did at first and
/// repeats the request, up to three times. It logs out when it is destroyed, and so does every
/// copy: pass it by reference. One thread at a time may use a session and its searches.
class zv_http_client_session : public zv_errors {
public:
    /// How a session was obtained.
    enum SessionSecurityType : int {
        SST_GIVENID = 0,
        SST_SECURITYDISABLED = 1,
        SST_GUEST = 2,
        SST_WEBAUTHENTICATION = 3,
        SST_USERLOGIN = 4,
    };

    /// What getSequenceFile() asks for about each protein; combine them with `|`.
    enum SequenceShowOptions : int {
        SHOW_NONE = 0,
        SHOW_PI = 1, ///< The isoelectric point.
        SHOW_TITLE = 2,
        SHOW_LENGTH = 4,
        SHOW_SEQUENCE = 8,
        SHOW_REFERENCE = 16, ///< The database's full entry.
        SHOW_ALL = 0xffff,
    };

    friend constexpr SequenceShowOptions operator|(SequenceShowOptions a, SequenceShowOptions b) {
        return static_cast<SequenceShowOptions>(static_cast<int>(a) | static_cast<int>(b));
    }

    zv_http_client_session() = default;

    /// Takes over a session that exists. It can log in again only on a server without security.
    zv_http_client_session(zv_http_helper transport, const std::string& sessionId);

    zv_http_client_session(const zv_http_client_session&) = default;
    zv_http_client_session& operator=(const zv_http_client_session&) = default;
    void copyFrom(const zv_http_client_session* other);

    /// Logs out, unless logout() was called since the latest login.
    ~zv_http_client_session();

    std::string getSessionID() const { return sessionId_; }
    std::string sessionId() const { return getSessionID(); }

    bool logout();

    /// Whether the user may do `task`. False if the server could not be asked.
    bool getIsPermitted(zv_security_tasks::TASKID task, bool& permitted);

    /// Gives, for each search task, 1 if it has a results file uploaded from Plintor and else 0.
    bool getIsXmlUploadedList(const std::vector<std::string>& taskIds, std::vector<int>& uploaded);

    /// Writes the entries of the proteins `accessions` in a sequence database to `localFile`.
    ///
    /// For a database of nucleic acids, `frames` gives the reading frame in which each entry is
    /// translated; it may be shorter than `accessions`, and -1 means none. With an empty file name
    /// the reply is dropped.
    bool getSequenceFile(const std::string& database, const std::vector<std::string>& accessions,
                         const std::vector<int>& frames, const std::string& localFile,
                         SequenceShowOptions show = SHOW_ALL);

    /// Starts a search, and returns when the server has its input. `search` then stands for it, and
    /// must not outlive this session. Failures are recorded here, not in `search`.
    ///
    /// The input is `prefix`, the bytes of `localFile` (usually the peak list: the measured
    /// spectra) and `suffix`; zv_http_client_mime makes the texts. `batch` marks the search as one
    /// that nobody is waiting for.
    bool submitSearch(zv_http_client_search& search, const std::string& extraHeaders,
                      const std::string& prefix, const std::string& localFile,
                      const std::string& suffix, zv_http_helper_progress& progress,
                      bool batch = false);

    /// The same with wide texts, which are sent as UTF-8.
    bool submitSearchWide(zv_http_client_search& search, const std::wstring& extraHeaders,
                          const std::wstring& prefix, const std::wstring& localFile,
                          const std::wstring& suffix, zv_http_helper_progress& progress,
                          bool batch = false);

private:
    friend class zv_http_client;
    friend class zv_http_client_search;

    void begin(const zv_http_helper& transport, const std::string& sessionId,
               SessionSecurityType securityType, const std::string& username = {},
               const std::string& password = {});
    bool createTask(zv_http_client_search& search);
    std::string reloginRequest() const;
    bool relogin();
    void recordReloginFailure(const zv_http_helper_response& reply);
    bool refreshSessionId();

    bool httpGetString(const std::string& path, std::string& reply);
    bool httpGetResponseUsingSessionId(const std::string& path, zv_http_helper_response& reply);
    bool httpGetFileUsingSessionId(const std::string& path, const std::string& localFile,
                                   zv_http_helper_progress& progress,
                                   zv_http_helper::FileMode mode);
    bool httpPostFileAppendingSessionId(const std::string& path, const std::string& extraHeaders,
                                        const std::string& prefix, const std::string& localFile,
                                        const std::string& suffix, zv_http_helper_handles& handles,
                                        zv_http_helper_progress& progress);

    zv_http_helper transport_;
    std::string sessionId_;
    SessionSecurityType securityType_ = SST_GIVENID;
    std::string username_;
    std::string password_;
    bool logsOutWhenDestroyed_ = true;
};

} // namespace zentavo
