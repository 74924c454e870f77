#include "server/loopback_server.hpp"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <ranges>
#include <stdexcept>
#include <thread>

namespace kestrix_test {

using namespace std::chrono_literals;

namespace {

const std::string kHost = "127.0.0.1";
const std::string kFolder = "/cgi";
const std::string kHiddenContentType = "Hidden-Content-Type";

/// A new key, and a certificate for the loopback address that is signed with it.
struct Identity {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{EVP_EC_gen("P-256"), EVP_PKEY_free};
    std::unique_ptr<X509, void (*)(X509*)> certificate{X509_new(), X509_free};

    Identity() {
        constexpr long kHour = 3600;
        X509* const x509 = certificate.get();
        X509_set_version(x509, X509_VERSION_3);
        X509_gmtime_adj(X509_getm_notBefore(x509), -kHour);
        X509_gmtime_adj(X509_getm_notAfter(x509), kHour);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x509), "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Tests"), -1, -1, 0);
        X509_set_issuer_name(x509, X509_get_subject_name(x509));
        X509_set_pubkey(x509, key.get());
        X509_EXTENSION* const names =
            X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, ("IP:" + kHost).c_str());
        X509_add_ext(x509, names, -1);
        X509_EXTENSION_free(names);
        X509_sign(x509, key.get(), EVP_sha256());
    }

    std::string pem() const {
        const std::unique_ptr<BIO, int (*)(BIO*)> memory(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(memory.get(), certificate.get());
        char* text = nullptr;
        const long length = BIO_get_mem_data(memory.get(), &text);
        return {text, static_cast<std::size_t>(length)};
    }
};

/// httplib takes a form apart if it sees its content type, and the tests want the very bytes.
void hideContentType(const httplib::Request& request) {
    auto& headers = const_cast<httplib::Headers&>(request.headers);
    if (auto header = headers.extract("Content-Type")) {
        header.key() = kHiddenContentType;
        headers.insert(std::move(header));
    }
}

HttpRequest recordOf(const httplib::Request& request) {
    HttpRequest record{request.method, request.target, request.version, {}, request.body};
    for (const auto& [name, value] : request.headers)
        record.headers[name == kHiddenContentType ? "Content-Type" : name] = value;
    return record;
}

bool sendBody(const HttpReply& reply, httplib::DataSink& sink) {
    const std::size_t pieceSize = reply.pieceSize != 0 ? reply.pieceSize : reply.body.size();
    for (std::size_t round = 0; round < reply.repeats; ++round) {
        for (std::size_t at = 0; at < reply.body.size(); at += pieceSize) {
            if (!sink.write(reply.body.data() + at, std::min(pieceSize, reply.body.size() - at)))
                return false;
            if (reply.pieceSize != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMilliseconds));
        }
    }
    return true;
}

} // namespace

std::string HttpRequest::header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

class LoopbackServer::Impl {
public:
    Impl(Scheme scheme, std::size_t threads) {
        if (scheme == kHttps) {
            const Identity identity;
            certificate = identity.pem();
            server_ = std::make_unique<httplib::SSLServer>(identity.certificate.get(),
                                                           identity.key.get());
        } else {
            server_ = std::make_unique<httplib::Server>();
        }
        if (threads != 0)
            server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        route();
        server_->set_tcp_nodelay(true);
        server_->set_keep_alive_max_count(1);
        // httplib's own options let two servers share a port, and so each other's requests.
        server_->set_socket_options([](socket_t) {});
        port = server_->bind_to_any_port(kHost);
        if (port < 0)
            throw std::runtime_error("Cannot listen on " + kHost);
        listener_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::sleep_for(1ms);
    }

    ~Impl() {
        isStopping_ = true;
        server_->stop();
        listener_.join();
    }

    int port = 0;
    std::string certificate;
    std::atomic<bool> ignoresBodies = false;
    std::atomic<int> heldReplies = 0;

    std::mutex mutex;
    std::vector<std::pair<std::string, Script>> rules;
    std::deque<HttpRequest> requests;
    /// How many of the latest requests `takeTargets` has not yet reported.
    std::size_t targetsUntaken = 0;

private:
    void route() {
        using Verdict = httplib::Server::HandlerResponse;
        server_->set_pre_routing_handler([this](const auto& request, auto& response) {
            hideContentType(request);
            if (request.method == "POST" && !ignoresBodies)
                return Verdict::Unhandled;
            answer(request, response);
            return Verdict::Handled;
        });
        server_->Post(R"([\s\S]*)",
                      [this](const httplib::Request& request, httplib::Response& response) {
                          answer(request, response);
                      });
    }

    HttpReply replyTo(HttpRequest request) {
        const std::lock_guard lock(mutex);
        if (requests.size() == kRequestsKept)
            requests.pop_front();
        requests.push_back(std::move(request));
        targetsUntaken = std::min(targetsUntaken + 1, requests.size());
        for (const auto& [fragment, script] : std::views::reverse(rules)) {
            if (requests.back().target.find(fragment) != std::string::npos)
                return script(requests.back());
        }
        return {.status = 404};
    }

    void holdWhile(const std::function<bool()>& isWanted) {
        ++heldReplies;
        while (!isStopping_ && isWanted())
            std::this_thread::sleep_for(2ms);
        --heldReplies;
    }

    void answer(const httplib::Request& request, httplib::Response& response) {
        const HttpReply reply = replyTo(recordOf(request));
        if (reply.ending == HttpReply::kSilent)
            holdWhile([] { return true; });
        response.status = reply.status;
        response.headers.insert(reply.headers.begin(), reply.headers.end());

        const bool isWhole = reply.ending == HttpReply::kWhole;
        const std::size_t length = reply.body.size() * reply.repeats + (isWhole ? 0 : 1);
        if (length == 0)
            return;
        response.set_content_provider(length, "text/plain",
                                      [=, this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          const bool isSent = sendBody(reply, sink);
                                          if (reply.ending == HttpReply::kHeld)
                                              holdWhile(sink.is_writable);
                                          return isSent && isWhole;
                                      });
    }

    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    std::atomic<bool> isStopping_ = false;
};

LoopbackServer::LoopbackServer(Scheme scheme, std::size_t threads)
    : impl_(std::make_unique<Impl>(scheme, threads)) {}

LoopbackServer::~LoopbackServer() = default;

std::string LoopbackServer::address() const {
    return kHost + ':' + std::to_string(impl_->port);
}

std::string LoopbackServer::url() const {
    return (impl_->certificate.empty() ? "http://" : "https://") + address() + kFolder;
}

std::string LoopbackServer::certificate() const {
    return impl_->certificate;
}

void LoopbackServer::on(const std::string& fragment, Script script) {
    const std::lock_guard lock(impl_->mutex);
    impl_->rules.emplace_back(fragment, std::move(script));
}

void LoopbackServer::on(const std::string& fragment, HttpReply reply) {
    on(fragment, [reply = std::move(reply)](const HttpRequest&) { return reply; });
}

void LoopbackServer::on(const std::string& fragment, const std::string& body) {
    on(fragment, HttpReply{.body = body});
}

void LoopbackServer::inTurn(const std::string& fragment, std::vector<std::string> bodies) {
    on(fragment, [bodies = std::move(bodies), turn = std::size_t{0}](const HttpRequest&) mutable {
        return HttpReply{.body = bodies.at(std::min(turn++, bodies.size() - 1))};
    });
}

void LoopbackServer::ignoreBodies() {
    impl_->ignoresBodies = true;
}

std::vector<HttpRequest> LoopbackServer::requests() const {
    const std::lock_guard lock(impl_->mutex);
    return {impl_->requests.begin(), impl_->requests.end()};
}

HttpRequest LoopbackServer::lastRequest() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->requests.at(impl_->requests.size() - 1);
}

std::vector<std::string> LoopbackServer::takeTargets() {
    const std::lock_guard lock(impl_->mutex);
    std::vector<std::string> targets;
    for (std::size_t at = impl_->requests.size() - impl_->targetsUntaken;
         at < impl_->requests.size(); ++at) {
        const std::string& target = impl_->requests[at].target;
        targets.push_back(
            target.substr(target.starts_with(kFolder + '/') ? kFolder.size() + 1 : 0));
    }
    impl_->targetsUntaken = 0;
    return targets;
}

bool LoopbackServer::waitForHeldReplies(int count) const {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (impl_->heldReplies != count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return impl_->heldReplies == count;
}

} // namespace kestrix_test
