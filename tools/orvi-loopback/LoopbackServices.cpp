#include "tools/orvi-loopback/LoopbackServices.h"

namespace orvi::loopback {

std::unique_ptr<LoopbackServices> startServices() {
    auto services = std::make_unique<LoopbackServices>();
    services->signal = std::make_unique<SignalService>(SignalService::Options{.candidates = 2});
    services->api = std::make_unique<ApiService>();
    services->media = startMediaService({.servers = 2});
    services->log = startLogCollector();
    return services;
}

void printPorts(const LoopbackServices& services, std::ostream& out) {
    auto& signal = *services.signal;
    auto& media = *services.media;
    out << "http=" << signal.httpPort() << '\n';
    out << "https=" << services.api->server().port() << '\n';
    out << "tcp=" << signal.tcpPort() << '\n';
    out << "kcp=" << signal.kcpPort() << '\n';
    out << "group=" << signal.group().port() << '\n';
    out << "media=" << media.port() << '\n';
    out << "media_lookup=" << media.lookup().port() << '\n';
    out << "log=" << services.log->port() << '\n';
    out << "group_url=" << signal.groupUrl() << '\n';
    out << "signal_hosts=";
    for (std::size_t i = 0; i < signal.count(); ++i) out << (i ? "," : "") << signal.address(i);
    out << '\n';
    out << "media_hosts=";
    for (std::size_t i = 0; i < media.serverCount(); ++i) out << (i ? "," : "") << media.address(i);
    out << (media.servesIpv6() ? ",::1" : "") << '\n';
    out << "api_url=" << services.api->baseUrl() << '\n';
    out << "media_lookup_url=" << media.lookupUrl() << '\n';
    out << "log_url=" << services.log->url() << '\n';
    out << "ca_bundle=" << services.api->server().caBundlePath() << '\n';
    out << "ready" << std::endl;
}

}  // namespace orvi::loopback

namespace orvi::loopback {

void printRelayed(const LoopbackServices& services, std::ostream& out) {
    out << "relayed_rtp=";
    bool first = true;
    for (const auto& [payloadType, count] : services.media->relayedRtpByPayloadType()) {
        out << (first ? "" : ",") << payloadType << ':' << count;
        first = false;
    }
    out << std::endl;
}

}  // namespace orvi::loopback
