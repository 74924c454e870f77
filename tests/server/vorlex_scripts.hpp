#pragma once

#include "server/loopback_server.hpp"

#include <string>

namespace kestrix_test {

/// Makes `server` answer as a Vorlex Server with security on which all goes well.
///
/// The user "ann" with the password "secret" gets the session "S1". A search becomes task "T7", is
/// queued at the first poll, running at the second and complete from then on; its text results
/// file is `results`. Rules added later take the place of these.
void playVorlexServer(LoopbackServer& server, const std::string& results = {});

} // namespace kestrix_test
