/*
 * Plays a group of UDP media servers on loopback addresses, with an optional HTTP lookup that
 * hands out their addresses. One worker thread polls the server sockets and sorts each datagram by
 * its last byte: keep-alives are answered, control requests are decrypted, recorded, applied and
 * answered by script, and media is relayed from a publisher to its players through configurable
 * faults. Control requests fill the publisher and player tables that the media path reads. The
 * worker, the HTTP handler and the test's own calls share this state under one mutex, and delayed
 * datagrams wait in a queue that the worker empties.
 */
#include "testing/loopback/MediaService.h"

#include "media/MediaControlCipher.h"
#include "media/MediaLinkDatagram.h"
#include "platform/core/Thread.h"
#include "platform/net/Settings.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <queue>
#include <random>
#include <set>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvi::loopback {

namespace ml = orvi::medialink;
using Bytes = std::vector<uint8_t>;
using SteadyClock = std::chrono::steady_clock;

namespace {

// A client's address as recvfrom() gave it, plus the local socket it wrote to. Keeping the socket
// lets a reply or relayed datagram leave from the server address the client already talks to.
struct Endpoint {
    sockaddr_storage addr{};
    socklen_t len = 0;
    int fd = -1;  // the socket that heard it, which also answers it

    std::string address() const {
        char buf[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr, buf, sizeof buf);
        } else {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, buf, sizeof buf);
        }
        return buf;
    }
    int port() const {
        return addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port)
                                          : ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    }
    std::string text() const { return address() + "|" + std::to_string(port()); }
    // Compares family, address and port but not fd, so a client stays the same endpoint when it
    // sends through another server's socket.
    bool operator==(const Endpoint& o) const {
        if (addr.ss_family != o.addr.ss_family) return false;
        if (addr.ss_family == AF_INET6) {
            auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
            auto* b = reinterpret_cast<const sockaddr_in6*>(&o.addr);
            return a->sin6_port == b->sin6_port &&
                   std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0;
        }
        auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        auto* b = reinterpret_cast<const sockaddr_in*>(&o.addr);
        return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
    }
};

// Binds a UDP socket to `address` (an IPv4 text) or, for AF_INET6, to ::1.
int bindUdp(int family, int port, const std::string& address = "127.0.0.1") {
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Asks for 4 MiB buffers so that a burst can wait in the kernel while the worker is busy. The
    // results are not checked because a smaller buffer still works.
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    int rc;
    if (family == AF_INET6) {
        int on = 1;
        // Limits the socket to IPv6, as it sits beside an IPv4 socket with the same port number.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(static_cast<uint16_t>(port));
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        a.sin_port = htons(static_cast<uint16_t>(port));
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int boundPort(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

}  // namespace

struct MediaService::Impl {
    struct Outgoing {
        SteadyClock::time_point due;
        uint64_t order;
        int fd;
        Endpoint to;
        Bytes bytes;
        // Used through std::greater, this puts the earliest due time on top of the queue. Equal
        // times fall back to the order number, so of two datagrams numbered 7 and 8 the 7 leaves
        // first.
        bool operator>(const Outgoing& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    struct Player {
        uint32_t ownId;
        Endpoint endpoint;
    };
    // What is remembered about an answered request, so that a re-sent copy gets the same bytes
    // from the same socket without being applied twice.
    struct Answer {
        bool ready = false;  // the reply has left (copies of the request get it again)
        Script script;
        int fd = -1;
        Endpoint to;
        Bytes reply;
    };

    // One server: its address, its sockets (IPv6 only for the first) and its script.
    struct Server {
        std::string address;
        int v4 = -1, v6 = -1;
        bool refusing = false;
        bool silent = false;
    };

    MediaControlCipher::Key key{};
    std::vector<Server> servers;
    // other4 and other6 only send: they are not polled and serve for replies from an unexpected
    // port. wake is an eventfd that ends the worker's poll() at shutdown.
    int other4 = -1, other6 = -1, wake = -1;
    std::thread worker;
    std::atomic<bool> running{true};

    // Guards the state below and the refusing and silent flags of the servers. The servers'
    // addresses and sockets are fixed before the worker starts, so they are read without it.
    mutable std::mutex mu;
    mutable std::condition_variable changed;
    std::map<uint8_t, Script> scripts;
    std::map<uint8_t, std::deque<Script>> nextScripts;
    bool keepAliveAnswers = true;
    Faults faults;
    std::mt19937 random;
    // What clients send is kept within bounds: the most recent requests and answers, and
    // keep-alive counts for a limited number of stream ids.
    static constexpr std::size_t kKeptRequests = 1024;
    static constexpr std::size_t kKeptAnswers = 4096;
    static constexpr std::size_t kCountedStreams = 4096;
    std::deque<ControlRequest> requests;
    // Indexed by the type byte, so 256 entries cover every value. The counts go on rising when old
    // entries leave `requests`.
    std::array<std::size_t, 256> requestCounts{};
    std::map<std::string, Answer> answers;  // by sender and sn
    // Holds the same keys as `answers`; both must be changed together or the eviction would miss
    // entries.
    std::deque<std::string> answerOrder;    // keys of `answers`, oldest first
    std::map<uint32_t, std::size_t> keepAlives;
    std::size_t relayed = 0, mediaReceived = 0;
    std::map<int, std::size_t> relayedRtp;            // payload type → RTP datagrams sent to players
    std::map<uint32_t, Endpoint> publishers;          // published id → publisher
    std::map<uint32_t, std::vector<Player>> players;  // published id → players
    // The reverse of `players`, used to find the stream behind a player's RTCP. addPlayer() and
    // removePlayer() keep the two in step.
    std::map<uint32_t, std::pair<uint32_t, Endpoint>>
        playerIndex;               // player's own id → (published id, player)
    std::optional<Outgoing> held;  // reordering: waits for the next datagram
    std::priority_queue<Outgoing, std::vector<Outgoing>, std::greater<>> outgoing;
    uint64_t order = 0;
    platform::Json serverMap;

    void run() {
        // Larger than the biggest UDP payload, so no datagram is cut short.
        Bytes buffer(65536);
        while (running) {
            int timeoutMs = 100;
            {
                std::lock_guard lock(mu);
                if (!outgoing.empty()) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        outgoing.top().due - SteadyClock::now());
                    // The cast drops the fraction of a millisecond, so 1 is added to avoid waking
                    // early: 3.6 ms left gives 3 + 1 = 4. An overdue entry, say -5, gives -4 and
                    // is clamped to 0. Only this thread adds to the queue, so the timeout cannot
                    // become too long during the poll.
                    timeoutMs = static_cast<int>(std::clamp<int64_t>(left.count() + 1, 0, 100));
                }
            }
            std::vector<pollfd> fds;
            for (const Server& server : servers) {
                fds.push_back({server.v4, POLLIN, 0});
                if (server.v6 >= 0) fds.push_back({server.v6, POLLIN, 0});
            }
            fds.push_back({wake, POLLIN, 0});
            ::poll(fds.data(), fds.size(), timeoutMs);
            // Stops before the last entry, which is the wake descriptor: it only has to end the
            // poll and is not read.
            for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & POLLIN)) continue;
                // Drains the socket until recvfrom() finds nothing more. The length is set anew
                // each time because the call overwrites it with the size of the sender's address.
                for (;;) {
                    Endpoint from;
                    from.len = sizeof from.addr;
                    from.fd = fds[i].fd;
                    const auto n = ::recvfrom(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                              reinterpret_cast<sockaddr*>(&from.addr), &from.len);
                    if (n < 0) break;
                    handle({buffer.data(), static_cast<std::size_t>(n)}, from);
                }
            }
            flushDue();
        }
    }

    void send(int fd, const Endpoint& to, std::span<const uint8_t> bytes) {
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to.addr), to.len);
    }

    static SteadyClock::time_point dueIn(double seconds) {
        return SteadyClock::now() +
               std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    }

    // Under mu.
    void schedule(double delaySeconds, int fd, const Endpoint& to, Bytes bytes) {
        // Without a delay the datagram is sent right here and does not pass through the queue.
        if (delaySeconds <= 0) {
            send(fd, to, bytes);
            return;
        }
        outgoing.push({dueIn(delaySeconds), order++, fd, to, std::move(bytes)});
    }

    // Sends what is due, in due order. An entry with fd -1 is not a datagram: its bytes are an
    // answer key, and reaching it marks that answer as sent. If the answer has been evicted
    // meanwhile, the marker does nothing.
    void flushDue() {
        std::lock_guard lock(mu);
        const auto now = SteadyClock::now();
        while (!outgoing.empty() && outgoing.top().due <= now) {
            const Outgoing& o = outgoing.top();
            if (o.fd >= 0) {
                send(o.fd, o.to, o.bytes);
            } else if (auto it = answers.find(std::string(o.bytes.begin(), o.bytes.end()));
                       it != answers.end()) {
                it->second.ready = true;  // a delayed reply has left
            }
            outgoing.pop();
        }
    }

    // Under mu: one relayed datagram through the faults.
    void relay(int fd, const Endpoint& to, Bytes bytes) {
        // The draw lies between 0 and 1, so a loss of 0.25 drops about a quarter. Dropped
        // datagrams are not counted in `relayed`.
        if (faults.loss > 0 && std::uniform_real_distribution<double>(0, 1)(random) < faults.loss) return;
        ++relayed;
        // Jitter: each datagram waits a further random share of the jitter bound.
        const double delay = faults.delaySeconds +
                             (faults.jitterSeconds > 0
                                  ? std::uniform_real_distribution<double>(0, faults.jitterSeconds)(random)
                                  : 0);
        Outgoing o{SteadyClock::now(), order++, fd, to, std::move(bytes)};
        // Reordering swaps pairs: the first datagram is held, and when the next comes that one is
        // scheduled before it, both with the newer one's delay. Datagrams 1, 2, 3, 4 leave as 2,
        // 1, 4, 3 when there is no jitter. A held datagram waits until another is relayed.
        if (faults.reorder) {
            if (!held) {
                held = std::move(o);
                return;
            }
            schedule(delay, o.fd, o.to, std::move(o.bytes));
            Outgoing first = std::move(*held);
            held.reset();
            schedule(delay, first.fd, first.to, std::move(first.bytes));
            return;
        }
        schedule(delay, o.fd, o.to, std::move(o.bytes));
    }

    // Under mu: the server whose socket `fd` is.
    std::size_t serverOf(int fd) const {
        for (std::size_t i = 0; i < servers.size(); ++i) {
            if (servers[i].v4 == fd || servers[i].v6 == fd) return i;
        }
        return 0;
    }

    void handle(std::span<const uint8_t> d, const Endpoint& from) {
        if (d.empty()) return;
        // The type is the last byte of a datagram, not the first, so the packet itself starts at
        // offset 0.
        const uint8_t type = d.back();
        std::lock_guard lock(mu);
        const std::size_t server = serverOf(from.fd);
        // A silent server hears control requests (they are recorded) but answers and relays nothing.
        const bool silent = servers[server].silent;
        if (type == ml::kKeepAlive) {
            if (auto id = ml::readKeepAlive(d)) {
                // Once 4096 ids are known, new ones are no longer counted, but known ones still
                // are. The answer below does not depend on the count.
                if (keepAlives.size() < kCountedStreams || keepAlives.contains(*id)) ++keepAlives[*id];
                if (keepAliveAnswers && !silent) send(from.fd, from, ml::makeKeepAliveAnswer(*id));
            }
        } else if (type == ml::kMedia) {
            // A silent server drops media before it is counted, so mediaReceived does not rise
            // either.
            if (!silent) handleMedia(d, from);
            return;  // nobody waits for media
        } else if (ml::replyTypeOf(type) != 0) {
            handleControl(d, type, from, server);
        }
        // Wakes waitForRequests(), which checks its count again; a wake-up for a keep-alive or a
        // re-sent copy is harmless.
        changed.notify_all();
    }

    // Relays one media datagram, with mu held by handle(). The trailer starts with the stream id
    // in little-endian order, and the sender must match the endpoint registered for that id. A
    // publisher's packet goes to every player of the stream, a player's RTCP goes back to the
    // publisher, and anything else is dropped after being counted as received.
    void handleMedia(std::span<const uint8_t> d, const Endpoint& from) {
        if (d.size() < ml::kTrailerSize) return;
        ++mediaReceived;
        const uint32_t id = ml::readLe32(d.data() + d.size() - ml::kTrailerSize);
        const auto packet = d.first(d.size() - ml::kTrailerSize);
        if (auto pub = publishers.find(id); pub != publishers.end() && pub->second == from) {
            auto it = players.find(id);
            if (it == players.end()) return;
            const bool rtp = !ml::isRtcp(packet) && packet.size() >= 2;
            for (const Player& p : it->second) {
                if (servers[serverOf(p.endpoint.fd)].silent) continue;
                // The low 7 bits of the second RTP byte are the payload type and the top bit is
                // the marker: 0xE0 gives 96. This counts once per player and before relay() draws
                // for loss, so lost datagrams are included.
                if (rtp) ++relayedRtp[packet[1] & 0x7f];
                Bytes out;
                out.reserve(d.size());
                // Each player gets the packet under its own id, because that is the id it knows
                // the stream by.
                ml::wrapMedia(packet, p.ownId, out);
                relay(p.endpoint.fd, p.endpoint, std::move(out));
            }
            return;
        }
        // RTCP of a player goes back to the publisher of what it plays.
        auto player = playerIndex.find(id);
        if (player == playerIndex.end() || !(player->second.second == from) || !ml::isRtcp(packet)) return;
        const uint32_t published = player->second.first;
        auto pub = publishers.find(published);
        if (pub == publishers.end()) return;
        Bytes out;
        // The id is turned back the other way: the publisher sees its own published id, not the
        // player's.
        ml::wrapMedia(packet, published, out);
        relay(pub->second.fd, pub->second, std::move(out));
    }

    // Handles one control request, with mu held by handle(). A datagram that does not decrypt, is
    // not a JSON object or lacks one of the four integer members is dropped without a record or a
    // reply. A new request is recorded, given its script, applied, and then answered.
    void handleControl(std::span<const uint8_t> d, uint8_t type, const Endpoint& from, std::size_t server) {
        auto text = ml::openControl(key, d);
        if (!text) return;
        auto parsed = platform::parseJson(*text, {.logErrors = false});
        if (!parsed || !parsed.value().is_object()) return;
        const platform::Json json = parsed.value();
        auto member = [&](const char* name) -> std::optional<int64_t> {
            auto it = json.find(name);
            if (it == json.end() || !it->is_number_integer()) return std::nullopt;
            return it->get<int64_t>();
        };
        const auto sn = member("sn");
        const auto sType = member("s_type");
        const auto vid = member("v_sid");
        const auto aid = member("a_sid");
        if (!sn || !sType || !vid || !aid) return;

        const std::string answerKey = from.text() + "#" + std::to_string(*sn);
        if (auto it = answers.find(answerKey); it != answers.end()) {
            // A re-sent copy: the same reply again once it has left.
            if (it->second.ready && !it->second.script.silent) sendReply(it->second);
            return;
        }
        requests.push_back({type, *text, json, from.address(), from.port(), server});
        ++requestCounts[type];
        if (requests.size() > kKeptRequests) requests.pop_front();

        Script script = scripts.count(type) ? scripts[type] : Script{};
        // A queued script takes precedence over the standing one and serves a single new request.
        // With two queued, the third request falls back to the standing script.
        if (auto& queue = nextScripts[type]; !queue.empty()) {
            script = queue.front();
            queue.pop_front();
        }
        // A scripted error wins over the server's refusal: a result of 7 stays 7, while 0 becomes
        // -1.
        if (servers[server].refusing && script.result == 0) script.result = -1;
        // Stored with the answer, so copies of a request heard during silence stay unanswered even
        // after the server speaks again.
        if (servers[server].silent) script.silent = true;
        // Only a result of 0 changes the tables. A request silenced by its script alone is still
        // applied, as if just the reply had been lost. Applying comes before replying, so a client
        // that sends media on seeing the reply is already registered.
        if (script.result == 0 && !servers[server].silent)
            apply(type, json, static_cast<uint32_t>(*sType), static_cast<uint32_t>(*vid),
                  static_cast<uint32_t>(*aid), from);
        answerOrder.push_back(answerKey);
        // The oldest key goes before the new answer is inserted, which keeps at most 4096. A copy
        // of an evicted request would be handled as a new one.
        if (answerOrder.size() > kKeptAnswers) {
            answers.erase(answerOrder.front());
            answerOrder.pop_front();
        }
        Answer& answer = answers[answerKey];
        answer.script = script;
        answer.to = from;
        answer.fd = from.fd;
        // Kept in the answer, so replies to later copies also come from the other port.
        if (script.fromOtherPort) answer.fd = from.addr.ss_family == AF_INET6 ? other6 : other4;
        platform::Json reply = platform::Json::object();
        reply["s_type"] = *sType;
        reply["sn"] = *sn;
        reply["a_sid"] = *aid;
        reply["v_sid"] = *vid;
        reply["result"] = script.result;
        auto sealed = ml::sealControl(key, platform::dumpJson(reply),
                                      script.replyType ? script.replyType : ml::replyTypeOf(type));
        // The entry stays in `answers` with ready false, which is what makes later copies
        // recognised and ignored.
        if (!sealed || script.silent) return;
        answer.reply = std::move(*sealed);
        // `duplicates` counts the extra copies: 0 sends one datagram, 2 sends three.
        for (int copy = 0; copy <= script.duplicates; ++copy)
            schedule(script.delaySeconds, answer.fd, answer.to, answer.reply);
        answer.ready = script.delaySeconds <= 0;
        // The marker is pushed after the reply copies, with a due time no earlier and a higher
        // order number, so flushDue() reaches it once they have been sent.
        if (!answer.ready) {
            // Marks the reply as gone once the delay is over; later copies get it at once.
            outgoing.push(
                {dueIn(script.delaySeconds), order++, -1, {}, Bytes(answerKey.begin(), answerKey.end())});
        }
    }

    // Under mu: distinct requests of a type, or of every type with 0.
    std::size_t countRequests(uint8_t type) const {
        if (type != 0) return requestCounts[type];
        std::size_t all = 0;
        for (auto n : requestCounts) all += n;
        return all;
    }

    void sendReply(const Answer& a) {
        for (int copy = 0; copy <= a.script.duplicates; ++copy) send(a.fd, a.to, a.reply);
    }

    // Updates the tables that handleMedia() reads. s_type tells whether the video id, the audio id
    // or both are affected. Starting to publish an id again replaces its endpoint, and stopping
    // leaves its players listed, so they receive again if the id is published later.
    void apply(uint8_t type, const platform::Json& json, uint32_t sType, uint32_t vid, uint32_t aid,
               const Endpoint& from) {
        std::vector<std::pair<uint32_t, uint32_t>> ids;  // (own id, remote id key)
        const bool video = sType == ml::kVideoOnly || sType == ml::kVideoAndAudio;
        const bool audio = sType == ml::kAudioOnly || sType == ml::kVideoAndAudio;
        // A member that is absent gives kNoId.
        auto remote = [&](const char* name) { return json.value(name, static_cast<int64_t>(ml::kNoId)); };
        switch (type) {
            case ml::kStartPublish:
                if (video) publishers[vid] = from;
                if (audio) publishers[aid] = from;
                break;
            case ml::kStopPublish:
                if (video) publishers.erase(vid);
                if (audio) publishers.erase(aid);
                break;
            case ml::kStartPlay:
                if (video) addPlayer(vid, static_cast<uint32_t>(remote("r_v_sid")), from);
                if (audio) addPlayer(aid, static_cast<uint32_t>(remote("r_a_sid")), from);
                break;
            case ml::kStopPlay:
                if (video) removePlayer(vid);
                if (audio) removePlayer(aid);
                break;
            default:
                break;
        }
    }

    void addPlayer(uint32_t ownId, uint32_t publishedId, const Endpoint& from) {
        // Makes an own id play one stream at a time: if 21 plays stream 5 and then asks for 6, it
        // leaves the list of 5 first. It also keeps a repeated request from listing the player
        // twice.
        removePlayer(ownId);
        players[publishedId].push_back({ownId, from});
        playerIndex[ownId] = {publishedId, from};
    }

    void removePlayer(uint32_t ownId) {
        auto it = playerIndex.find(ownId);
        if (it == playerIndex.end()) return;
        // Needs the published id from the index entry, so the list is cleaned before that entry is
        // erased.
        auto& list = players[it->second.first];
        std::erase_if(list, [&](const Player& p) { return p.ownId == ownId; });
        playerIndex.erase(it);
    }
};

// Sets the key in the process-wide settings, where the client side finds it. The service itself
// decrypts with the test key whether or not this was called.
void MediaService::useTestKey() {
    platform::Settings::shared().set("media", "controlKey", kTestControlKey);
}

MediaService::MediaService(Options options) : options_(options), impl_(std::make_unique<Impl>()) {
    impl_->key = *MediaControlCipher::parseKey(kTestControlKey);
    // A fixed seed gives the same series of loss and jitter draws on each run.
    impl_->random.seed(options.seed);
    const int count = std::max(1, options.servers);
    // Up to 20 tries, each on a new port, because a port that is free on the first address may be
    // taken on another or on ::1.
    for (int attempt = 0; attempt < 20 && impl_->servers.empty(); ++attempt) {
        // The first server takes an ephemeral port; the others bind the same port on their own
        // addresses. Any refusal closes what was bound and starts again on a new port.
        std::vector<Impl::Server> servers;
        int port = 0;
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
            Impl::Server server;
            server.address = "127.0.0." + std::to_string(i + 1);
            server.v4 = bindUdp(AF_INET, port, server.address);
            if (i == 0 && server.v4 >= 0) port = boundPort(server.v4);
            if (i == 0 && options.ipv6 && server.v4 >= 0) {
                server.v6 = bindUdp(AF_INET6, port);
                if (server.v6 < 0) ok = false;
            }
            if (server.v4 < 0) ok = false;
            // Added even when a bind failed, so that the clean-up below closes whichever of its
            // sockets did open.
            servers.push_back(server);
        }
        if (!ok) {
            for (const auto& server : servers) {
                for (int fd : {server.v4, server.v6}) {
                    if (fd >= 0) ::close(fd);
                }
            }
            continue;
        }
        impl_->servers = std::move(servers);
        port_ = port;
    }
    if (impl_->servers.empty()) throw std::runtime_error("media service: no UDP port on 127.0.0.x and ::1");
    impl_->other4 = bindUdp(AF_INET, 0);
    impl_->other6 = options.ipv6 ? bindUdp(AF_INET6, 0) : -1;
    impl_->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    // The default lookup answer: every server, as address and port, for both publishing and
    // playing.
    platform::Json list = platform::Json::object();
    for (const auto& server : impl_->servers) list[server.address] = port_;
    impl_->serverMap = platform::Json::object();
    impl_->serverMap["rtppub"] = list;
    impl_->serverMap["rtpsub"] = list;
    impl_->serverMap["rtppub_live"] = platform::Json::object();
    if (options.lookup) {
        HttpServer::Options http;
        http.tls = options.tlsLookup;
        lookup_ = std::make_unique<HttpServer>(http);
        // The handler runs on the HTTP server's threads and keeps this plain pointer, so the
        // destructor stops the lookup before the state goes away.
        Impl* impl = impl_.get();
        lookup_->on("POST", "/v1/server/group", [impl](const RecordedRequest&) {
            platform::Json reply = platform::Json::object();
            reply["errorcode"] = 0;
            reply["errormsg"] = "";
            std::lock_guard lock(impl->mu);
            reply["Data"] = platform::Json::object({{"server_map", impl->serverMap}});
            return Reply::json(reply);
        });
    }
    // Started last, because run() reads the servers and descriptors without the lock and they must
    // not change any more.
    impl_->worker = platform::startThread("MediaService", [impl = impl_.get()] { impl->run(); });
}

// The order matters: the lookup stops first because its handler uses impl_, then the flag is
// cleared before the eventfd is written so that the woken worker sees it. Descriptors are closed
// only after the join, or the worker could poll a closed or reused one.
MediaService::~MediaService() {
    if (lookup_) lookup_->stop();
    impl_->running = false;
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(impl_->wake, &one, sizeof one);
    if (impl_->worker.joinable()) impl_->worker.join();
    for (const auto& server : impl_->servers) {
        for (int fd : {server.v4, server.v6}) {
            if (fd >= 0) ::close(fd);
        }
    }
    for (int fd : {impl_->other4, impl_->other6, impl_->wake}) {
        if (fd >= 0) ::close(fd);
    }
}

std::size_t MediaService::serverCount() const {
    return impl_->servers.size();
}

std::string MediaService::address(std::size_t server) const {
    return server < impl_->servers.size() ? impl_->servers[server].address : std::string();
}

// Affects new requests only; a copy of an answered one still gets its stored reply. An index out
// of range is ignored.
void MediaService::setRefusing(std::size_t server, bool refusing) {
    std::lock_guard lock(impl_->mu);
    if (server < impl_->servers.size()) impl_->servers[server].refusing = refusing;
}

void MediaService::setSilent(std::size_t server, bool silent) {
    std::lock_guard lock(impl_->mu);
    if (server < impl_->servers.size()) impl_->servers[server].silent = silent;
}

std::map<int, std::size_t> MediaService::relayedRtpByPayloadType() const {
    std::lock_guard lock(impl_->mu);
    return impl_->relayedRtp;
}

std::string MediaService::lookupUrl() const {
    return lookup_ ? lookup_->url("/v1/server/group") : std::string();
}

void MediaService::setServerMap(platform::Json map) {
    std::lock_guard lock(impl_->mu);
    impl_->serverMap = std::move(map);
}

platform::Json MediaService::serverMap() const {
    std::lock_guard lock(impl_->mu);
    return impl_->serverMap;
}

// Replaces the standing script of a type; it stays in force for every new request that finds no
// queued script.
void MediaService::setScript(uint8_t requestType, Script script) {
    std::lock_guard lock(impl_->mu);
    impl_->scripts[requestType] = script;
}

void MediaService::scriptNext(uint8_t requestType, Script script) {
    std::lock_guard lock(impl_->mu);
    impl_->nextScripts[requestType].push_back(script);
}

void MediaService::setKeepAliveAnswers(bool on) {
    std::lock_guard lock(impl_->mu);
    impl_->keepAliveAnswers = on;
}

// Applies to media relayed from now on; datagrams already queued keep their times. Control replies
// and keep-alive answers do not pass through these faults.
void MediaService::setFaults(Faults faults) {
    std::lock_guard lock(impl_->mu);
    impl_->faults = faults;
}

// At most the latest 1024, so after a long run requestCount() can be larger than the size of this
// list.
std::vector<MediaService::ControlRequest> MediaService::requests() const {
    std::lock_guard lock(impl_->mu);
    return {impl_->requests.begin(), impl_->requests.end()};
}

std::size_t MediaService::requestCount(uint8_t type) const {
    std::lock_guard lock(impl_->mu);
    return impl_->countRequests(type);
}

// Requests that came before the call count too, since the total is tested under the lock before
// waiting. Returns false if the total is still short at the timeout.
bool MediaService::waitForRequests(std::size_t count, uint8_t type, double timeoutSeconds) const {
    std::unique_lock lock(impl_->mu);
    return impl_->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                   [&] { return impl_->countRequests(type) >= count; });
}

std::size_t MediaService::keepAliveCount(uint32_t streamId) const {
    std::lock_guard lock(impl_->mu);
    auto it = impl_->keepAlives.find(streamId);
    return it == impl_->keepAlives.end() ? 0 : it->second;
}

std::size_t MediaService::relayedCount() const {
    std::lock_guard lock(impl_->mu);
    return impl_->relayed;
}

std::size_t MediaService::mediaReceivedCount() const {
    std::lock_guard lock(impl_->mu);
    return impl_->mediaReceived;
}

std::vector<uint32_t> MediaService::publishedIds() const {
    std::lock_guard lock(impl_->mu);
    std::vector<uint32_t> ids;
    for (const auto& [id, endpoint] : impl_->publishers) ids.push_back(id);
    return ids;
}

std::vector<uint32_t> MediaService::playersOf(uint32_t publishedId) const {
    std::lock_guard lock(impl_->mu);
    std::vector<uint32_t> ids;
    if (auto it = impl_->players.find(publishedId); it != impl_->players.end()) {
        for (const auto& p : it->second) ids.push_back(p.ownId);
    }
    return ids;
}

// Clears records and counts but keeps the answers, publishers, players and scripts, so streams go
// on and a copy of an earlier request is still recognised.
void MediaService::clearRecords() {
    std::lock_guard lock(impl_->mu);
    impl_->requests.clear();
    impl_->requestCounts.fill(0);
    impl_->keepAlives.clear();
    impl_->relayed = impl_->mediaReceived = 0;
    impl_->relayedRtp.clear();
}

std::unique_ptr<MediaService> startMediaService(MediaService::Options options) {
    // Done before the service exists, so a client started afterwards already finds the matching
    // key.
    MediaService::useTestKey();
    return std::make_unique<MediaService>(options);
}

}  // namespace orvi::loopback
