// A server that answers nonsense, over real sockets.

#include "kestrix/client/client.hpp"
#include "server/loopback_server.hpp"
#include "support/files.hpp"
#include "targets.hpp"

#include <mutex>

namespace kestrix_test {
namespace {

using namespace zentavo;

// Replies are cut at this byte, so a reply cannot contain it. Newlines stay part of a reply.
constexpr char kEndOfReply = '\f';

/// Answers each request with the next of the replies given, and then with nothing.
class Parrot {
public:
    // The handler keeps the address of this object, so a Parrot has to stay where it was made. The
    // mutex member already rules out copying and moving.
    Parrot() {
        server_.on("/", [this](const HttpRequest&) { return HttpReply{.body = nextReply()}; });
    }

    std::string url() const { return server_.url(); }

    // Replaces what is left and does not append, so replies that the last conversation never
    // fetched cannot leak into this one.
    void learn(std::string_view replies) {
        const std::lock_guard lock(mutex_);
        replies_ = replies;
    }

private:
    std::string nextReply() {
        const std::lock_guard lock(mutex_);
        // Without a separator find returns npos and the whole rest is the reply. From "a\fb" the
        // requests get "a", then "b", then empty bodies.
        std::string reply = replies_.substr(0, replies_.find(kEndOfReply));
        // The extra one takes the separator along. For the last reply the count runs past the end,
        // which erase cuts to the length, and position 0 is valid even in an empty string.
        replies_.erase(0, reply.size() + 1);
        return reply;
    }

    // The server is declared last so that it is destroyed first, while the mutex and the replies
    // that its handler uses still exist.
    std::mutex mutex_;
    std::string replies_;
    LoopbackServer server_;
};

// Members are initialised in this order, and search is built from session, so session has to stay
// above it.
struct Caller {
    zv_http_client client;
    zv_http_client_session session;
    zv_http_client_search search{session, "T7"};
    zv_http_helper_progress progress;
    std::string file;
};

// The replies are served in order of request, whichever call makes it. They need not match the
// calls in number: the second conversation makes two calls and has three replies.
struct Conversation {
    void (*hold)(Caller&);
    const char* soundReplies;
};

// An input picks its entry by position, so reordering the entries gives existing inputs another
// conversation.
const Conversation kConversations[] = {
    {[](Caller& caller) {
         int major = 0, minor = 0, patch = 0, build = 0;
         bool active = false;
         std::string name;
         caller.client.getVersion(major, minor, patch, build);
         caller.client.getOsName(name);
         caller.client.getIsDatabaseActive("Proteins", active);
     },
     "Version 2.8.1.5\n\fLinux\n\ftrue"},
    {[](Caller& caller) {
         caller.client.userLogin("ann", "secret", caller.session);
         caller.client.changePassword("ann", "secret", "other");
     },
     "error=-3\n\ferror=0\nsessionID=S1\n\ferror=4354\nerrorstring=Wrong\n"},
    {[](Caller& caller) { caller.client.userLogin("", "", caller.session); },
     "error=-3\n\ferror=-4\n\ferror=0\nsessionID=S1\n"},
    {[](Caller& caller) {
         std::vector<int> uploaded;
         caller.session.getIsXmlUploadedList({"T1", "T2"}, uploaded);
     },
     "error=0\nT1=y\nT2=n\n"},
    {[](Caller& caller) {
         caller.session.getSequenceFile("Proteins", {"P1"}, {}, caller.file);
         caller.session.submitSearch(caller.search, "", "", caller.file, "", caller.progress);
     },
     "error=0\nsessionID=S1\n\f<proteins/>\ftaskID=T7\nactionstring=search.exe\n\ferror=0\n"},
    {[](Caller& caller) {
         int status = 0, number = 0;
         std::string text;
         caller.search.getStatus(status, number);
         caller.search.getStage(text, number);
         caller.search.getResultsFileName(text);
     },
     "running=40\n\fstage=Searching\nstep=2\n\ffilename=../data/F001234.dat\n"},
    {[](Caller& caller) {
         auto code = zv_http_client_search::UR_ERROR;
         std::string text;
         caller.search.uploadPlintorXmlResultsFile(caller.file, code, text);
     },
     "error=0\nsessionID=S1\n\fproblem=Invalid task ID\n"},
    {[](Caller& caller) {
         caller.search.downloadResultsFileVXQ(caller.file, caller.progress,
                                              zv_http_client_search::DO_NORMAL);
     },
     "error=0\nsessionID=S1\n\fBEGIN; CREATE TABLE t(a); /* ; */ INSERT INTO t VALUES('a;''b');\n"
     "CREATE TRIGGER r AFTER INSERT ON t BEGIN SELECT 1; END; -- ;\nCOMMIT;\n"},
};

/// A letter for the conversation, and the server's side of it.
void run(std::string_view input) {
    // The directory and the server are made once and serve every input; the caller below is new
    // each time, so no session carries over.
    static const TemporaryDirectory directory;
    static Parrot server;
    // Takes the letter off the front of input, so that only the rest is learnt as replies.
    const Conversation& conversation = kConversations[takeChoice(input, std::size(kConversations))];
    server.learn(input);

    zv_connection_settings settings;
    settings.setProxyServerType(zv_connection_settings::PROXY_TYPE_NO_PROXY);
    // The file is written again for each input, because some conversations pass its path as the
    // place for what they fetch.
    Caller caller{.client{server.url(), settings},
                  .session{zv_http_helper(server.url() + '/', settings), "S0"},
                  .file = directory.write("file", "contents")};
    conversation.hold(caller);
}

Inputs seeds() {
    Inputs inputs;
    // The size before the push is the index of the entry, which makes the letter choose the
    // conversation whose replies follow it.
    for (const Conversation& conversation : kConversations)
        inputs.push_back(letterFor(inputs.size()) + std::string(conversation.soundReplies));
    return inputs;
}

} // namespace

const FuzzTarget kServerReplies{"server_replies", run, seeds};

} // namespace kestrix_test
