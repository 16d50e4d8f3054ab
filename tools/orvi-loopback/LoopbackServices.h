// The loopback services the orvi-loopback program runs, started by one function so that further
// services join by adding a member here and a line to startServices() and printPorts().
#pragma once

#include "testing/loopback/ApiService.h"
#include "testing/loopback/LogCollector.h"
#include "testing/loopback/MediaService.h"
#include "testing/loopback/MobilePages.h"
#include "testing/loopback/SignalService.h"
#include "testing/loopback/WeChatOAuth.h"

#include <memory>
#include <ostream>
#include <string>

namespace orvi::loopback {

struct LoopbackServices {
    std::unique_ptr<SignalService> signal;  // server selection, HTTP calls, TCP and KCP sockets
    std::unique_ptr<ApiService> api;        // the service API over HTTPS
    std::unique_ptr<MediaService> media;    // media control channel and relay (UDP), server lookup
    std::unique_ptr<LogCollector> log;      // the client log collector
    std::unique_ptr<WeChatOAuth> wechat;    // WeChat's OAuth API (HTTPS; its CA is in ca_bundle)
    std::unique_ptr<MobilePages> pages;     // the mobile pages (plain HTTP; reads `api`, goes first)
};

// Starts every service on 127.0.0.x and ephemeral ports; throws std::runtime_error when one cannot.
// The demo room has `students` students (3, or further students' accounts; see addDemoRoom).
std::unique_ptr<LoopbackServices> startServices(int students = 3);

// One "key=value" line per port and address, then "ready":
//   http=  each signalling candidate's HTTP port    https= the API service's port
//   tcp=   each candidate's TCP port                 kcp=   each candidate's UDP (KCP) port
//   group= the server-group HTTP port (127.0.0.1)   media= the media servers' UDP port
//   media_lookup= the media server-group look-up's HTTP port
//   log=   the log collector's port
//   group_url=, signal_hosts= (the candidates' addresses: each listens on http, tcp and kcp),
//   media_hosts=, api_url=, media_lookup_url=, log_url=, ca_bundle=, wechat_oauth_url=
//   mobile_page_host= the mobile pages' "127.0.0.1:PORT" ("app"."mobilePageHost")
//   settings= a member's settings file for these services (writeMemberSettings)
void printPorts(const LoopbackServices& services, std::ostream& out);

// Writes the settings a client needs for these services (the service API's base URL and its CA
// bundle, the media servers' test control key, the log collector, the ping sampler on the
// loopback) as a JSON settings file beside the CA bundle, removed when the services stop; its path.
std::string writeMemberSettings(const LoopbackServices& services);

// When the services stop: "relayed_rtp=PT:COUNT,…", the RTP packets the media servers relayed to
// players, by payload type (127 H.264, 120 Opus).
void printRelayed(const LoopbackServices& services, std::ostream& out);

// When the services stop: "collected_log=USER:TYPE,…;…", the types of the log records the
// collector received from each user id, in the order they arrived.
void printCollected(const LoopbackServices& services, std::ostream& out);

// When the services stop: "evaluations=[…]", the course-evaluation bodies the service API received,
// in order, as one JSON array on one line (see ApiService::evaluations).
void printEvaluations(const LoopbackServices& services, std::ostream& out);

// One command line of the standard input (blanks around it ignored; an empty line does nothing):
//   kill-signal [N]     kills the socket side of every signalling candidate (or of candidate N):
//                       its connections close, its sessions leave their rooms, its ports free
//   restart-signal [N]  brings it back on the same ports
// Answers one "signal=down" or "signal=up" line on `out`; an unknown command or a bad candidate
// number is named on `err` and changes nothing. False for such a line.
bool runCommand(LoopbackServices& services, const std::string& line, std::ostream& out, std::ostream& err);

}  // namespace orvi::loopback
