#pragma once

// What the client, the session and the search have in common when they talk to a server.

#include "kestrix/client/response.hpp"
#include "kestrix/http/helper.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix_internal {

// The actions of the login script that hand out a session.
inline constexpr std::string_view kAskSecurityAction = "issecuritydisabled";
inline constexpr std::string_view kWebAuthenticationAction = "webauthentication";
inline constexpr std::string_view kGuestLoginAction = "guestlogin";
inline constexpr std::string_view kUserLoginAction = "login";

/// "&name=value", with the value escaped.
std::string queryParameter(std::string_view name, std::string_view value);

/// The parameters that name a user. The login script reads the password nowhere but in the query.
std::string credentialParameters(std::string_view username, std::string_view password);

/// The request for an action of the login script, asking for plain lines in place of a web page.
std::string loginRequest(std::string_view action, std::string_view parameters = {});

/// What follows the first `mark` in `reply`, up to the end of that line.
std::optional<std::string_view> restOfLineAfter(std::string_view reply, std::string_view mark);

/// Empties the error list of `follower`, and makes it log where and as much as `leader` does.
void resetErrors(zentavo::zv_errors& follower, const zentavo::zv_errors& leader);

/// Records the refusal that `reply` holds, if any, as that of `action`.
void recordRefusal(zentavo::zv_errors& owner, std::string_view action,
                   const zentavo::zv_http_helper_response& reply);

/// Sends requests for an owner: they are logged as its own, and their errors join its list.
class Courier {
public:
    Courier(zentavo::zv_http_helper& transport, zentavo::zv_errors& owner)
        : transport_(transport), owner_(owner) {}

    bool getString(const std::string& path, std::string& reply);
    bool getFile(const std::string& path, const std::string& localFile,
                 zentavo::zv_http_helper_progress& progress,
                 zentavo::zv_http_helper::FileMode mode);

    /// Unlike the transport's own POST, this puts one "/" between the base URL and `path`.
    bool post(std::string_view path, const std::string& headers, const std::string& prefix,
              const std::string& localFile, const std::string& suffix,
              zentavo::zv_http_helper_handles& handles, zentavo::zv_http_helper_progress& progress);

private:
    bool send(const std::function<bool()>& request);

    zentavo::zv_http_helper& transport_;
    zentavo::zv_errors& owner_;
};

/// Hands the rest of a POST's reply to `take`, block by block. False, with `errno` set, if the
/// reply breaks off or `take` returns false.
bool readReply(zentavo::zv_http_helper_handles& handles,
               const std::function<bool(std::string_view block)>& take);

} // namespace kestrix_internal
