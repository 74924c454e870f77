#include "server/vorlex_scripts.hpp"

namespace kestrix_test {

void playVorlexServer(LoopbackServer& server, const std::string& results) {
    server.on("/cgi/login.pl?action=issecuritydisabled&", "error=-3\n");
    server.on("/cgi/login.pl?action=login&", "error=4353\n");
    server.on("/cgi/login.pl?action=login&username=ann&", "error=4354\n");
    server.on("/cgi/login.pl?action=login&username=ann&password=secret&",
              "error=0\nsessionID=S1\n");
    server.on("/cgi/login.pl?action=ispermitted&", "error=0\nsessionID=S1\n");
    server.on("/cgi/login.pl?action=logout&", "error=0\n");

    server.on("/cgi/client.pl?create_task_id", "taskID=T7\nactionstring=search.exe\n");
    server.on("/cgi/search.exe?", HttpReply{.body = "Searching...", .ending = HttpReply::kHeld});
    server.inTurn("/cgi/client.pl?status&task_id=T7", {"queued\n", "running=40\n", "complete\n"});
    server.on("/cgi/client.pl?result_file_name&task_id=T7", "filename=../data/F001234.dat\n");
    server.on("/cgi/client.pl?result_file_mime", results);
}

} // namespace kestrix_test
