#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestrix_test {

/// A request as it arrived. Nothing in it is decoded.
struct HttpRequest {
    std::string method;
    std::string target; ///< Path and query; a proxy receives the whole URL.
    std::string version;
    std::map<std::string, std::string> headers;
    std::string body;

    /// Empty if the request has no such header.
    std::string header(const std::string& name) const;
};

struct HttpReply {
    enum Ending {
        kWhole,
        kCut,   ///< The connection closes one byte short of the announced length.
        kHeld,  ///< The body is sent, and its end is withheld until the client hangs up.
        kSilent ///< Nothing is sent, not even the headers.
    };

    int status = 200;
    std::map<std::string, std::string> headers;
    std::string body;
    /// The body is sent this many times over.
    std::size_t repeats = 1;
    /// If not 0, the body goes in pieces of this size with `pauseMilliseconds` after each.
    std::size_t pieceSize = 0;
    int pauseMilliseconds = 5;
    Ending ending = kWhole;
};

inline HttpReply redirectTo(const std::string& location, int status = 302) {
    return {.status = status, .headers = {{"Location", location}}};
}

/// A web server on a free port of the loopback address that answers as it is told, and records
/// what it is asked: the latest `kRequestsKept` requests, so that a long run stays small. Named as
/// a client's proxy, it plays the proxy and the server behind it.
///
/// A rule answers the requests whose target contains its `fragment`. Later rules come first, and
/// a request that fits none gets status 404.
class LoopbackServer {
public:
    enum Scheme { kHttp, kHttps };
    static constexpr std::size_t kRequestsKept = 1000;
    using Script = std::function<HttpReply(const HttpRequest&)>;

    /// For kHttps the server makes itself a certificate for 127.0.0.1. It answers on `threads`
    /// threads of its own, or on as many as httplib chooses if that is 0.
    explicit LoopbackServer(Scheme scheme = kHttp, std::size_t threads = 0);
    ~LoopbackServer();

    /// "127.0.0.1:port"
    std::string address() const;
    /// The URL of the folder "/cgi", without a final "/".
    std::string url() const;
    /// In PEM format.
    std::string certificate() const;

    /// Scripts run one at a time, and must not call the server.
    void on(const std::string& fragment, Script script);
    void on(const std::string& fragment, HttpReply reply);
    void on(const std::string& fragment, const std::string& body);
    /// The last body is repeated from then on.
    void inTurn(const std::string& fragment, std::vector<std::string> bodies);

    /// From now on a POST is answered without reading its body.
    void ignoreBodies();

    /// The latest requests, oldest first.
    std::vector<HttpRequest> requests() const;
    /// Throws if there has been none.
    HttpRequest lastRequest() const;
    /// The targets of the kept requests since the last call, without a leading "/cgi/".
    std::vector<std::string> takeTargets();

    /// Waits up to five seconds for exactly `count` replies to be held or silent.
    bool waitForHeldReplies(int count) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kestrix_test
