/*
 * Keeps the rooms of the loopback signalling service in memory and answers the calls made on them.
 * A session is opened first and enters a room with "room/user/add.do"; after that its requests
 * come either through call(), which finds the sender by token, or through socketPackage(), where
 * the connection already names the session. Both take the one lock and share the Locked helpers,
 * which change the room and push to its members through each session's delivery callback. When a
 * session leaves, its statuses go with it, while the room's snapshots can outlive its last member.
 */
#include "testing/loopback/SignalRooms.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>

namespace orvi::loopback {

namespace {

constexpr const char* kSignalRoomsTag = "loopback-rooms";
// Types of the pushes sent to members; the types members send are the next group.
constexpr uint8_t kUserIn = 97, kUserNum = 99, kUserChanged = 100, kUserOut = 101, kChat = 102,
                  kUserDisconnect = 103, kRpc = 104, kStatusAdd = 105, kStatusDelete = 112, kPkg = 114;
// These four must stay consecutive: socketPackage accepts a type by the range from the first to
// the last.
constexpr uint8_t kRpcBroadcast = 83, kRpcUnicast = 84, kPkgBroadcast = 85, kPkgUnicast = 86;
constexpr int kBroadcastSendType = 1, kUnicastSendType = 2;

// Codes used here: 1 unknown sender, 2 not in a room, 3 malformed or unknown request, 4 unknown
// target session, 5 unknown snapshot or status, 6 status without a tag, 7 role not allowed.
platform::Json error(int code, std::string_view message) {
    return {{"errorcode", code}, {"errormsg", std::string(message)}};
}

platform::Json okReply() {
    return {{"errorcode", 0}, {"errormsg", "ok"}};
}

int64_t roomsNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The time of a stored RPC or chat: wall-clock milliseconds, strictly increasing, so two messages
// stored within one millisecond keep their order by time.
int64_t messageTime() {
    // Shared by all rooms, so the order holds across the whole process.
    static std::atomic<int64_t> last{0};
    const int64_t now = roomsNowMs();
    int64_t previous = last.load();
    int64_t next = 0;
    // A failed exchange reloads `previous`, so the next round counts on from the other thread's
    // value. With last = 1000, a clock at 1000 gives 1001; if the clock then steps back to 990,
    // the result is 1002.
    do {
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

// A text member of a request body; nothing when absent or of another kind.
std::optional<std::string> text(const platform::Json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return std::nullopt;
    return body[key].get<std::string>();
}

// An integer member given as a number or a decimal text.
std::optional<int64_t> integer(const platform::Json& body, const char* key) {
    if (!body.is_object() || !body.contains(key)) return std::nullopt;
    const auto& v = body[key];
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_string()) {
        // stoll throws both for a text that is no number and for one beyond 64 bits; either way
        // the member counts as absent.
        try {
            std::size_t used = 0;
            const auto s = v.get<std::string>();
            int64_t n = std::stoll(s, &used);
            // The whole text must be the number: "12" gives 12, while "12a" stops after two of
            // three characters and gives nothing.
            if (used == s.size()) return n;
        } catch (...) {
        }
    }
    return std::nullopt;
}

// Texts come from members and may hold invalid UTF-8, on which a plain dump() throws; here the bad
// bytes become replacement characters.
std::string dumpSafe(const platform::Json& value) {
    return value.dump(-1, ' ', false, platform::Json::error_handler_t::replace);
}

std::string randomToken() {
    static std::mutex mu;
    static std::mt19937_64 rng{std::random_device{}()};
    // The generator is one object for all threads and is not thread-safe by itself.
    std::lock_guard lock(mu);
    return std::to_string(rng());
}

// The roles that may change another member's record (userUpdate), and that assignedRoleLocked can
// refuse to take on the member's own word.
bool commands(int role) {
    return role == 1 || role == 3 || role == 6;
}

// The user_extend as a JSON object; nothing when it is not one.
std::optional<platform::Json> extendObject(const std::string& userExtend) {
    // A user_extend that is not JSON is an accepted input, so it is not logged as an error.
    auto value = platform::parseJson(userExtend, {.logErrors = false});
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(*value);
}

// The user_extend with its "role" set to the role the service assigned (other texts unchanged).
std::string withRole(const std::string& userExtend, int role) {
    // Text that is not a JSON object has nowhere to put a role and stays as it is, whatever role
    // the session holds.
    auto object = extendObject(userExtend);
    if (!object) return userExtend;
    const auto declared = integer(*object, "role");
    // A missing role counts as 0, and "2" equals 2, so neither causes a rewrite. With role 2
    // assigned, {"role":1} becomes {"role":2}; the rewritten text may differ in key order and
    // spacing.
    if (declared ? *declared == role : role == 0) return userExtend;  // the text as the member gave it
    (*object)["role"] = role;
    return dumpSafe(*object);
}

}  // namespace

// Replaces the room's whole table. An empty one removes it, which puts vouched roles and the
// every-room switch back in effect. Members already inside keep their role until they join again,
// since only joinLocked assigns it.
void SignalRooms::setRoomRoles(const std::string& roomId, std::map<std::string, int> roles) {
    std::lock_guard lock(mu_);
    if (roles.empty()) {
        roomRoles_.erase(roomId);
    } else {
        roomRoles_[roomId] = std::move(roles);
    }
}

// Adds to what is already vouched for in the room, and counts only while the room has no table
// from setRoomRoles.
void SignalRooms::vouchRole(const std::string& roomId, const std::string& userId, int role) {
    std::lock_guard lock(mu_);
    vouched_[roomId][userId] = role;
}

void SignalRooms::assignRolesInEveryRoom(bool on) {
    std::lock_guard lock(mu_);
    everyRoom_ = on;
}

// Decides a member's role from three sources: the room's own table, then a vouched role, then the
// declared role, which the every-room switch lowers to 2 if it is a commanding one. Without a
// readable user_extend the declared role is 0 and no table entry can match.
int SignalRooms::assignedRoleLocked(const std::string& roomId, const std::string& userExtend) const {
    auto object = extendObject(userExtend);
    const int declared = static_cast<int>(object ? integer(*object, "role").value_or(0) : 0);
    const auto userId = object ? text(*object, "user_id") : std::nullopt;
    const auto given =
        [&](const std::map<std::string, std::map<std::string, int>>& table) -> std::optional<int> {
        auto room = table.find(roomId);
        if (room == table.end() || !userId) return std::nullopt;
        auto it = room->second.find(*userId);
        if (it == room->second.end()) return std::nullopt;
        return it->second;
    };
    // Once a room has a table, an unlisted user must not fall through to the vouched roles. With
    // the table {"t": 1}, "t" gets 1 whatever it declares, another user declaring 3 gets 2, and
    // one declaring 0 keeps 0.
    if (roomRoles_.contains(roomId)) return given(roomRoles_).value_or(commands(declared) ? 2 : declared);
    if (auto vouched = given(vouched_)) return *vouched;
    if (everyRoom_ && commands(declared)) return 2;
    return declared;
}

// Needs no lock, because the route table never changes once built.
bool SignalRooms::isRoomPath(std::string_view path) {
    const auto& table = routes();
    return std::any_of(table.begin(), table.end(), [&](const CallRoute& r) { return r.path == path; });
}

void SignalRooms::openSession(const std::string& sessionId, const std::string& token, const void* owner,
                              Deliver deliver) {
    std::lock_guard lock(mu_);
    auto& s = sessions_[sessionId];
    // A session id opened again gets a new token; the old one must stop leading to it.
    if (!s.token.empty()) tokens_.erase(s.token);
    s = Session{};
    s.id = sessionId;
    s.token = token;
    // Only compared, never dereferenced: it groups the sessions that closeOwner ends together.
    s.owner = owner;
    s.deliver = std::move(deliver);
    tokens_[token] = sessionId;
}

void SignalRooms::setSessionExtend(const std::string& sessionId, const std::string& sessionExtend) {
    std::lock_guard lock(mu_);
    if (auto* s = byId(sessionId)) s->sessionExtend = sessionExtend;
}

void SignalRooms::closeSession(const std::string& sessionId) {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return;
    // Leaving comes before erasing: it needs the session's id and room, and a member id left
    // without a session would make membersJson throw. The others get push 103 here, against 101
    // for a member who leaves by a call.
    leaveLocked(it->second, kUserDisconnect);
    tokens_.erase(it->second.token);
    sessions_.erase(it);
}

void SignalRooms::closeOwner(const void* owner) {
    // The ids are collected first because closeSession takes the lock itself and erases from the
    // map being walked.
    std::vector<std::string> ids;
    {
        std::lock_guard lock(mu_);
        for (const auto& [id, s] : sessions_) {
            if (s.owner == owner) ids.push_back(id);
        }
    }
    for (const auto& id : ids) closeSession(id);
}

// Drops sessions and rooms without telling anyone. Vouched roles, the every-room switch, scripted
// replies and the id counters stay.
void SignalRooms::clear() {
    std::lock_guard lock(mu_);
    sessions_.clear();
    tokens_.clear();
    rooms_.clear();
    emptied_.clear();
    roomRoles_.clear();
}

// Opens a session without a connection, whose pushes go straight to the callback. The caller still
// has to join a room using the returned token.
SignalRooms::Member SignalRooms::addMember(Deliver deliver) {
    Member m;
    {
        // Held only for the counter, since openSession takes the lock itself.
        std::lock_guard lock(mu_);
        m.sessionId = "member-" + std::to_string(nextMember_++);
    }
    m.token = randomToken();
    openSession(m.sessionId, m.token, nullptr, std::move(deliver));
    return m;
}

SignalRooms::Session* SignalRooms::byToken(const platform::Json& body) {
    auto token = text(body, "session_token");
    if (!token) return nullptr;
    auto it = tokens_.find(*token);
    return it == tokens_.end() ? nullptr : byId(it->second);
}

// The pointer leads into sessions_, so use it only while holding the lock and before that session
// is erased.
SignalRooms::Session* SignalRooms::byId(const std::string& id) {
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : &it->second;
}

SignalRooms::Room* SignalRooms::roomOfLocked(const Session& s) {
    if (!s.room) return nullptr;
    auto it = rooms_.find(*s.room);
    return it == rooms_.end() ? nullptr : &it->second;
}

platform::Json SignalRooms::memberJson(const Session& s) const {
    return {{"room_sdk_id", s.room.value_or("")},
            {"session_id", s.id},
            {"session_extend", s.sessionExtend},
            {"user_extend", s.userExtend},
            {"login_time", s.loginTime}};
}

platform::Json SignalRooms::membersJson(const Room& room) const {
    platform::Json users = platform::Json::array();
    // at() relies on every member id having a session, which closeSession keeps true by leaving
    // the room before it erases the session.
    for (const auto& id : room.members) users.push_back(memberJson(sessions_.at(id)));
    return users;
}

// The callback runs on the calling thread with the lock held, so it must be quick and must not
// wait for another call on the rooms.
void SignalRooms::push(const Session& to, uint8_t type, const platform::Json& body) {
    if (to.deliver) to.deliver(type, dumpSafe(body));
}

void SignalRooms::pushRoom(const Room& room, uint8_t type, const platform::Json& body,
                           const std::vector<std::string>& except) {
    // Serialised once, so everyone gets the same bytes.
    const std::string bytes = dumpSafe(body);
    for (const auto& id : room.members) {
        if (std::find(except.begin(), except.end(), id) != except.end()) continue;
        auto it = sessions_.find(id);
        if (it != sessions_.end() && it->second.deliver) it->second.deliver(type, bytes);
    }
}

// Takes the session out of its room, tells those who stay, and decides whether the room is kept.
// `pushType` tells them whether it left or was disconnected. A session in no room is left as it
// is.
void SignalRooms::leaveLocked(Session& s, uint8_t pushType) {
    auto* room = roomOfLocked(s);
    // Copied because the reset below clears it, while the room's id is still needed at the end.
    const auto roomId = s.room;
    s.room.reset();
    if (!room) return;
    // Removed before the pushes, so the leaver gets neither of them.
    std::erase(room->members, s.id);
    // The leaver's statuses go without a push 112 for each one; the push about the leaver is the
    // only notice.
    std::erase_if(room->statuses,
                  [&](const platform::Json& st) { return st.value("session_id", "") == s.id; });
    pushRoom(*room, pushType, {{"session_id", s.id}});
    pushRoom(*room, kUserNum, {{"value", room->members.size()}});
    if (!room->members.empty()) return;
    // With neither statuses nor snapshots there is nothing for a later member to find, so the room
    // is freed at once.
    if (room->statuses.empty() && room->snapshots.empty()) {
        rooms_.erase(*roomId);
        return;
    }
    // Erasing before appending keeps one entry per room and moves a room that empties again to the
    // newest end.
    std::erase(emptied_, *roomId);
    emptied_.push_back(*roomId);
    // Bounds what empty rooms can hold: one room beyond the limit pushes out the oldest entry. A
    // room that has members again only loses its entry and is listed anew when it next empties.
    while (emptied_.size() > kKeptEmptiedRooms) {
        const auto oldest = emptied_.front();
        emptied_.pop_front();
        auto it = rooms_.find(oldest);
        if (it == rooms_.end() || !it->second.members.empty()) continue;  // in use again
        platform::logInfo("SignalRooms", "room {} empty and among the oldest: its snapshots are freed",
                          oldest);
        rooms_.erase(it);
    }
}

// Enters the session into the room, creating it if needed, and replies with all that a newcomer
// must know: members, statuses by tag and stored snapshots. Joining the same room again refreshes
// the role and user_extend and returns the state, but keeps the login time and pushes nothing.
platform::Json SignalRooms::joinLocked(Session& s, const std::string& roomId, const std::string& userExtend) {
    // Must come before the new room is looked up: leaving can erase rooms, and it clears s.room,
    // which makes this a fresh entry.
    if (s.room && *s.room != roomId) leaveLocked(s, kUserOut);
    auto& room = rooms_[roomId];
    const bool fresh = !s.room;
    s.room = roomId;
    // The role is settled before the user_extend is stored, so the others see the assigned role
    // and not the declared one.
    s.role = assignedRoleLocked(roomId, userExtend);
    s.userExtend = withRole(userExtend, s.role);
    if (fresh) {
        s.loginTime = roomsNowMs();
        room.members.push_back(s.id);
        // The newcomer gets no push about itself, as it is in the reply's user_list; the new
        // member count goes to everyone.
        pushRoom(room, kUserIn, memberJson(s), {s.id});
        pushRoom(room, kUserNum, {{"value", room.members.size()}});
    }
    // Groups the flat list by tag: statuses tagged a, b, a become "a" with two entries, in the
    // order they were set, and "b" with one.
    platform::Json statuses = platform::Json::object();
    for (const auto& st : room.statuses) {
        const std::string tag = st.value("tag", "");
        if (!statuses.contains(tag)) statuses[tag] = platform::Json::array();
        statuses[tag].push_back(st);
    }
    platform::Json reply = okReply();
    reply["user_list"] = membersJson(room);
    reply["last_index"] = "";
    reply["status_map"] = std::move(statuses);
    reply["snapshot_map"] = room.snapshots;
    return reply;
}

// Shared by the calls and the socket packages. Without `to` the message goes to the whole room,
// sender included; with it, to one session. `needRoom` further demands that both be in the same
// room; without it a unicast may cross rooms.
platform::Json SignalRooms::rpcLocked(Session& from, const platform::Json& body,
                                      std::optional<std::string> to, bool needRoom) {
    auto* room = roomOfLocked(from);
    // A broadcast reaches the sender's room, so it always needs one.
    if ((needRoom || !to) && !room) return error(2, "not in a room");
    auto type = integer(body, "type");
    // The message is passed on as text and not parsed.
    auto message = text(body, "message");
    if (!type || !message) return error(3, "message and type required");
    auto snapshot = text(body, "snapshot");
    platform::Json rpc = {{"send_session_id", from.id},
                          {"receive_session_id", to.value_or("")},
                          {"message", *message},
                          {"type", *type},
                          {"delay", integer(body, "delay").value_or(0)},
                          {"send_type", to ? kUnicastSendType : kBroadcastSendType},
                          {"add_time", messageTime()},
                          {"level", 0}};
    if (to) {
        auto* target = byId(*to);
        // A target in another room gets the same answer as one that does not exist.
        if (!target || (needRoom && target->room != from.room)) return error(4, "unknown session");
        push(*target, kRpc, rpc);
    } else {
        pushRoom(*room, kRpc, rpc);
    }
    // Stored only after delivery, so a refused message leaves no snapshot. The same name
    // overwrites the earlier one, a unicast is stored too, and later joiners get the result in
    // snapshot_map. A sender in no room stores nothing.
    if (snapshot && room) {
        platform::Json stored = rpc;
        stored["current_index"] = "";
        stored["last_index"] = "";
        room->snapshots[*snapshot] = std::move(stored);
    }
    return okReply();
}

// Follows rpcLocked's rules for `to` and `needRoom`, but stores nothing and adds no sender or
// time. `except` matters only for a broadcast.
platform::Json SignalRooms::pkgLocked(Session& from, const std::string& body, std::optional<std::string> to,
                                      bool needRoom, const std::vector<std::string>& except) {
    auto* room = roomOfLocked(from);
    // A broadcast reaches the sender's room, so it always needs one.
    if ((needRoom || !to) && !room) return error(2, "not in a room");
    const platform::Json pkg = {{"body", body}};
    if (to) {
        auto* target = byId(*to);
        if (!target || (needRoom && target->room != from.room)) return error(4, "unknown session");
        push(*target, kPkg, pkg);
    } else {
        pushRoom(*room, kPkg, pkg, except);
    }
    return okReply();
}

platform::Json SignalRooms::call(std::string_view path, const platform::Json& body) {
    std::lock_guard lock(mu_);
    return callLocked(path, body);
}

// Holds one reply per path: a second one set before the first is used replaces it.
void SignalRooms::answerNextCall(std::string path, platform::Json reply) {
    std::lock_guard lock(mu_);
    scripted_[std::move(path)] = std::move(reply);
}

// The flag tells callLocked to refuse a session that is in no room; handlers marked true use
// c.room without checking it. The first four can do without one.
const std::vector<SignalRooms::CallRoute>& SignalRooms::routes() {
    static const std::vector<CallRoute> table = {
        {"room/user/add.do", false, &SignalRooms::userAdd},
        {"only/index.do", false, &SignalRooms::onlyIndex},
        {"session/rpc/unicast.do", false, &SignalRooms::sessionRpcUnicast},
        {"session/pkg/unicast.do", false, &SignalRooms::sessionPkgUnicast},
        {"room/user/select.do", true, &SignalRooms::userSelect},
        {"room/user/update.do", true, &SignalRooms::userUpdate},
        {"room/user/delete.do", true, &SignalRooms::userDelete},
        {"room/chat/broadcast.do", true, &SignalRooms::chatBroadcast},
        {"room/chat/unicast.do", true, &SignalRooms::chatUnicast},
        {"room/rpc/broadcast.do", true, &SignalRooms::rpcBroadcast},
        {"room/rpc/unicast.do", true, &SignalRooms::rpcUnicast},
        {"room/snapshot/delete.do", true, &SignalRooms::snapshotDelete},
        {"room/pkg/broadcast.do", true, &SignalRooms::pkgBroadcast},
        {"room/pkg/unicast.do", true, &SignalRooms::pkgUnicast},
        {"room/status/add.do", true, &SignalRooms::statusAdd},
        {"room/status/delete.do", true, &SignalRooms::statusDelete},
    };
    return table;
}

// The checks run in a fixed order that decides which error a caller sees: body, session, scripted
// reply, room, path.
platform::Json SignalRooms::callLocked(std::string_view path, const platform::Json& body) {
    if (!body.is_object()) return error(3, "body is not a JSON object");
    Session* s = byToken(body);
    if (!s) return error(1, "unknown session");
    // Comes after the session check, so a call with an unknown token does not use the reply up.
    // The handler is not run, so the room stays unchanged.
    if (auto scripted = scripted_.find(path); scripted != scripted_.end()) {
        auto reply = std::move(scripted->second);
        scripted_.erase(scripted);
        return reply;
    }
    Call call{*s, roomOfLocked(*s), body};
    const auto& table = routes();
    auto route = std::find_if(table.begin(), table.end(), [&](const CallRoute& r) { return r.path == path; });
    // An unknown path from a session in no room is answered with 2; the same path from a room
    // member gives 3.
    if ((route == table.end() || route->needsRoom) && !call.room) return error(2, "not in a room");
    if (route == table.end()) return error(3, "unknown call");
    return (this->*(route->handler))(call);
}

platform::Json SignalRooms::userAdd(Call& c) {
    auto roomId = text(c.body, "room_sdk_id");
    auto userExtend = text(c.body, "user_extend");
    // An empty user_extend is accepted and leads to role 0, while an empty room id is refused.
    if (!roomId || roomId->empty() || !userExtend) return error(3, "room_sdk_id and user_extend required");
    return joinLocked(c.session, *roomId, *userExtend);
}

// Hands out numbers that are not repeated, and on success replies with a bare array instead of an
// object with an errorcode. With the counter at 7, num = 3 gives [7, 8, 9] and the next call
// starts at 10.
platform::Json SignalRooms::onlyIndex(Call& c) {
    auto num = integer(c.body, "num");
    if (!num || *num < 1 || *num > 100) return error(3, "num must be 1 to 100");
    platform::Json ids = platform::Json::array();
    for (int64_t i = 0; i < *num; ++i) ids.push_back(nextIndex_++);
    return ids;
}

platform::Json SignalRooms::sessionRpcUnicast(Call& c) {
    auto to = text(c.body, "to_session_id");
    if (!to) return error(3, "to_session_id required");
    // false: the target may be in another room or in none.
    return rpcLocked(c.session, c.body, to, false);
}

platform::Json SignalRooms::sessionPkgUnicast(Call& c) {
    auto to = text(c.body, "to_session_id");
    auto pkg = text(c.body, "body");
    if (!to || !pkg) return error(3, "body and to_session_id required");
    return pkgLocked(c.session, *pkg, to, false, {});
}

platform::Json SignalRooms::userSelect(Call& c) {
    // Without a session_id the reply is a bare array of all members; with one, it is a single
    // record merged into the ok reply.
    if (!c.body.contains("session_id")) return membersJson(*c.room);
    auto id = text(c.body, "session_id");
    auto* member = id ? byId(*id) : nullptr;
    if (!member || member->room != c.session.room) return error(4, "unknown session");
    platform::Json reply = okReply();
    reply.update(memberJson(*member));
    return reply;
}

platform::Json SignalRooms::userUpdate(Call& c) {
    auto id = text(c.body, "session_id");
    auto userExtend = text(c.body, "user_extend");
    if (!userExtend) return error(3, "user_extend required");
    // No session_id means the caller's own record.
    auto* member = byId(id.value_or(c.session.id));
    if (!member || member->room != c.session.room) return error(4, "unknown session");
    // Anyone may change their own record; another's needs role 1, 3 or 6.
    if (member != &c.session && !commands(c.session.role)) {
        platform::logWarn(kSignalRoomsTag, "update of {}'s record by {} (role {}) refused", member->id,
                          c.session.id, c.session.role);
        return error(7, "not allowed");
    }
    // The role given at joining survives: a member with role 2 who sends {"role":1} is stored and
    // announced with 2.
    member->userExtend = withRole(*userExtend, member->role);
    pushRoom(*c.room, kUserChanged, {{"session_id", member->id}, {"user_extend", member->userExtend}});
    return okReply();
}

platform::Json SignalRooms::userDelete(Call& c) {
    // The session stays open and can join again. This may free the room, so c.room must not be
    // used afterwards.
    leaveLocked(c.session, kUserOut);
    return okReply();
}

platform::Json SignalRooms::chatBroadcast(Call& c) {
    return chatLocked(c, false);
}

platform::Json SignalRooms::chatUnicast(Call& c) {
    return chatLocked(c, true);
}

// A broadcast also returns to its sender; a unicast reaches only the target, which must be in the
// sender's room. A unicast without to_session_id is answered as an unknown session.
platform::Json SignalRooms::chatLocked(Call& c, bool unicast) {
    auto message = text(c.body, "message");
    if (!message) return error(3, "message required");
    auto to = unicast ? text(c.body, "to_session_id") : std::nullopt;
    platform::Json chat = {{"send_session_id", c.session.id},
                           {"receive_session_id", to.value_or("")},
                           {"message", *message},
                           {"add_time", messageTime()}};
    if (!unicast) {
        pushRoom(*c.room, kChat, chat);
        return okReply();
    }
    auto* target = to ? byId(*to) : nullptr;
    if (!target || target->room != c.session.room) return error(4, "unknown session");
    push(*target, kChat, chat);
    return okReply();
}

platform::Json SignalRooms::rpcBroadcast(Call& c) {
    return rpcLocked(c.session, c.body, std::nullopt, true);
}

platform::Json SignalRooms::rpcUnicast(Call& c) {
    auto to = text(c.body, "to_session_id");
    if (!to) return error(3, "to_session_id required");
    return rpcLocked(c.session, c.body, to, true);
}

// Members are not told; the snapshot is just missing from what later joiners receive.
platform::Json SignalRooms::snapshotDelete(Call& c) {
    auto name = text(c.body, "snapshot");
    if (!name) return error(3, "snapshot required");
    if (!c.room->snapshots.contains(*name)) return error(5, "unknown snapshot");
    c.room->snapshots.erase(*name);
    return okReply();
}

platform::Json SignalRooms::pkgBroadcast(Call& c) {
    auto pkg = text(c.body, "body");
    if (!pkg) return error(3, "body required");
    return pkgLocked(c.session, *pkg, std::nullopt, true, {});
}

platform::Json SignalRooms::pkgUnicast(Call& c) {
    auto pkg = text(c.body, "body");
    if (!pkg) return error(3, "body required");
    auto to = text(c.body, "to_session_id");
    if (!to) return error(3, "to_session_id required");
    return pkgLocked(c.session, *pkg, to, true, {});
}

// The status belongs to the session that adds it and disappears when that session leaves the room.
// The reply carries the new status_id, a decimal text, which statusDelete takes.
platform::Json SignalRooms::statusAdd(Call& c) {
    auto tag = text(c.body, "tag");
    if (!tag || tag->empty()) return error(6, "status without a tag");
    platform::Json status = {{"tag", *tag},
                             {"status_id", std::to_string(nextStatus_++)},
                             {"status_extend", text(c.body, "status_extend").value_or("")},
                             {"session_id", c.session.id}};
    c.room->statuses.push_back(status);
    pushRoom(*c.room, kStatusAdd, status);
    platform::Json reply = okReply();
    reply["status_id"] = status["status_id"];
    return reply;
}

platform::Json SignalRooms::statusDelete(Call& c) {
    auto id = text(c.body, "status_id");
    auto& statuses = c.room->statuses;
    // A request without a status_id matches nothing and ends as an unknown status.
    auto it = std::find_if(statuses.begin(), statuses.end(),
                           [&](const platform::Json& st) { return id && st.value("status_id", "") == *id; });
    if (it == statuses.end()) return error(5, "unknown status");
    // Copied before the erase, which makes `it` invalid.
    platform::Json gone = {{"tag", (*it)["tag"]}, {"status_id", (*it)["status_id"]}};
    statuses.erase(it);
    pushRoom(*c.room, kStatusDelete, gone);
    return okReply();
}

// Handles what arrives over a member's own connection. No token is needed, as the connection names
// the session, and no reply is sent.
void SignalRooms::socketPackage(const std::string& sessionId, uint8_t type, std::string_view bytes) {
    if (type < kRpcBroadcast || type > kPkgUnicast) return;
    // Parsed before taking the lock, so a large body does not hold up the other sessions.
    auto body = platform::parseJson(bytes, {.logErrors = false});
    std::lock_guard lock(mu_);
    Session* s = byId(sessionId);
    if (!s) return;
    if (!body || !body->is_object()) {
        platform::logWarn(kSignalRoomsTag, "package {} of {} is not a JSON object: dropped", type, sessionId);
        return;
    }
    platform::Json reply;
    switch (type) {
        case kRpcBroadcast:
            reply = rpcLocked(*s, *body, std::nullopt, true);
            break;
        case kRpcUnicast: {
            auto to = text(*body, "to_session_id");
            // Unlike "room/rpc/unicast.do", the socket form does not require a shared room.
            reply = to ? rpcLocked(*s, *body, to, false) : error(3, "to_session_id required");
            break;
        }
        case kPkgBroadcast:
        case kPkgUnicast: {
            auto pkg = text(*body, "body");
            if (!pkg) {
                reply = error(3, "body required");
                break;
            }
            // Entries that are not texts are skipped. The list narrows a broadcast; a unicast
            // ignores it.
            std::vector<std::string> except;
            if (body->contains("other_than_session_ids") && (*body)["other_than_session_ids"].is_array()) {
                for (const auto& id : (*body)["other_than_session_ids"]) {
                    if (id.is_string()) except.push_back(id.get<std::string>());
                }
            }
            auto to = type == kPkgUnicast ? text(*body, "to_session_id") : std::nullopt;
            if (type == kPkgUnicast && !to) {
                reply = error(3, "to_session_id required");
                break;
            }
            // false frees only the unicast from needing a room; pkgLocked still refuses a
            // broadcast from outside one.
            reply = pkgLocked(*s, *pkg, to, false, except);
            break;
        }
    }
    // The log is the only trace of a refusal. The range check at the top ensures that one of the
    // cases has set `reply`.
    if (reply.value("errorcode", 0) != 0) {
        platform::logWarn(kSignalRoomsTag, "package {} of {} refused: {}", type, sessionId,
                          reply.value("errormsg", ""));
    }
}

// Lets the service itself speak to everyone in a room; an unknown room is ignored.
void SignalRooms::pushToRoom(const std::string& roomId, uint8_t type, const platform::Json& body) {
    std::lock_guard lock(mu_);
    auto it = rooms_.find(roomId);
    if (it != rooms_.end()) pushRoom(it->second, type, body);
}

// A copy in order of joining, empty both for an unknown room and for one whose members have all
// left.
std::vector<std::string> SignalRooms::members(const std::string& roomId) const {
    std::lock_guard lock(mu_);
    auto it = rooms_.find(roomId);
    return it == rooms_.end() ? std::vector<std::string>{} : it->second.members;
}

// Nothing means that the room does not exist; a room kept after its last member left still
// answers.
std::optional<platform::Json> SignalRooms::snapshots(const std::string& roomId) const {
    std::lock_guard lock(mu_);
    auto it = rooms_.find(roomId);
    if (it == rooms_.end()) return std::nullopt;
    return it->second.snapshots;
}

// Nothing for an unknown session as well as for one in no room.
std::optional<std::string> SignalRooms::roomOf(const std::string& sessionId) const {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(sessionId);
    return it == sessions_.end() ? std::nullopt : it->second.room;
}

}  // namespace orvi::loopback
