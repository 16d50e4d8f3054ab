// The room side of the loopback signalling service: sessions, rooms with their members, statuses
// and stored snapshots, and the pushes the service sends for them. One instance serves every
// candidate server of a SignalService, so members on different servers share their rooms.
//
// A session is known from the moment its connection opens until it closes (or the server that
// holds it goes away); `deliver` queues a push on its connection. HTTP calls are identified by
// their "session_token", socket packages by their connection. What the service does:
// - "room/user/add.do": the session joins the room (leaving another room first); the reply carries
//   every member (itself included) under "user_list", the statuses under "status_map" (tag → list)
//   and every stored snapshot under "snapshot_map"; the others get push 97, everybody push 99.
// - "room/user/select.do": one member (with "session_id") or every member of the caller's room.
// - Roles: at room login the service assigns the member's role and keeps it. A room given a roster
//   (`setRoomRoles`, user id → role, as the room record names its teacher, assistants and creator)
//   assigns a listed member its roster role and an unlisted one that declares 1, 3 or 6 the role 2.
//   In a room without a roster a member gets the role the service vouched for it there
//   (`vouchRole`: the role look-up of an account, an app URL's room login with a token that grants
//   the role); else, once `assignRolesInEveryRoom` is set (as orvi-loopback does, like the
//   product's service), the role it declares unless that is 1, 3 or 6 (then 2), and without it (the
//   tests' default, a service without assigned roles) the role it declared. The "role" of the stored
//   user_extend is always the assigned one, in the login reply, look-ups and pushes.
// - "room/user/update.do": a member's user_extend changes; push 100 to the room. A member rewrites
//   its own record; another's only when its assigned role is 1, 3 or 6 (privileges, mutes); the
//   role stays the assigned one either way.
// - "room/user/delete.do" and a closed connection: the member leaves with its statuses; push 101
//   (103 when the connection closed) to the others and 99 to the rest.
// - chat broadcast (every member, the sender included) and unicast (push 102); RPC broadcast (every
//   member, the sender included) and unicast, over HTTP and as packages 83/84 (push 104); an RPC with
//   a "snapshot" name is stored under that name until "room/snapshot/delete.do";
//   "session/rpc/unicast.do" needs no room.
// - packages over HTTP ("room/pkg/broadcast.do", "room/pkg/unicast.do", "session/pkg/unicast.do")
//   and as packages 85 (the room except "other_than_session_ids") and 86 (push 114).
// - "room/status/add.do" (a tag is required; push 105, the reply carries "status_id") and
//   "room/status/delete.do" (push 112).
// - "only/index.do": "num" fresh ids from one counter, as a JSON array.
// Errors answer {"errorcode": n, "errormsg": …}: 1 unknown session, 2 not in a room, 3 bad
// request, 4 unknown target session, 5 unknown status or snapshot, 6 status without a tag, 7 another member's
// record written by one that may not.
//
// Members driven by the service itself (`addMember`) are sessions without a connection: tests and
// benchmarks use them as extra members of a room beside the client under test.
#pragma once

#include "platform/json/Json.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::loopback {

class SignalRooms {
public:
    // Queues one push for a session; called with the rooms' lock held, so it must not call back.
    using Deliver = std::function<void(uint8_t type, const std::string& body)>;

    // A session the service knows; `owner` names the server holding its connection.
    void openSession(const std::string& sessionId, const std::string& token, const void* owner,
                     Deliver deliver);
    void setSessionExtend(const std::string& sessionId, const std::string& sessionExtend);
    // The connection closed: a member leaves its room with push 103.
    void closeSession(const std::string& sessionId);
    // The server went away: every session it held is closed.
    void closeOwner(const void* owner);
    // Forgets every session and room without a push (the service is going away).
    void clear();

    // One HTTP call (path without the leading slash, e.g. "room/user/add.do"); the reply body.
    platform::Json call(std::string_view path, const platform::Json& body);
    // The next call to `path` from a known session is answered with `reply` instead (once), for
    // replies the service would never give.
    void answerNextCall(std::string path, platform::Json reply);
    // A socket package (83–86) of a session.
    void socketPackage(const std::string& sessionId, uint8_t type, std::string_view body);
    static bool isRoomPath(std::string_view path);

    // A session without a connection; its pushes go to `deliver`. Its calls go through `call`
    // with its token.
    struct Member {
        std::string sessionId;
        std::string token;
    };
    Member addMember(Deliver deliver);

    // The roles the room record vouches for in a room (user id → role); empty removes the roster.
    void setRoomRoles(const std::string& roomId, std::map<std::string, int> roles);
    // The role the service vouched for a user in a room without a roster (its next room login).
    void vouchRole(const std::string& roomId, const std::string& userId, int role);
    // A declared 1, 3 or 6 that nothing vouched for counts as 2 in every room.
    void assignRolesInEveryRoom(bool on);

    // For tests: push one package to every member of a room; the room's members and snapshots.
    void pushToRoom(const std::string& roomId, uint8_t type, const platform::Json& body);
    std::vector<std::string> members(const std::string& roomId) const;
    std::optional<platform::Json> snapshots(const std::string& roomId) const;
    std::optional<std::string> roomOf(const std::string& sessionId) const;

private:
    struct Session {
        std::string id;
        std::string token;
        const void* owner = nullptr;
        Deliver deliver;
        std::optional<std::string> room;
        std::string userExtend;
        int role = 0;  // assigned at room login
        std::string sessionExtend;
        int64_t loginTime = 0;
    };
    struct Room {
        std::vector<std::string> members;  // in order of arrival
        std::vector<platform::Json> statuses;
        platform::Json snapshots = platform::Json::object();
    };

    Session* byToken(const platform::Json& body);
    Session* byId(const std::string& id);
    Room* roomOfLocked(const Session& s);
    platform::Json memberJson(const Session& s) const;
    platform::Json membersJson(const Room& room) const;  // every member, in order of arrival
    void push(const Session& to, uint8_t type, const platform::Json& body);
    void pushRoom(const Room& room, uint8_t type, const platform::Json& body,
                  const std::vector<std::string>& except = {});
    void leaveLocked(Session& s, uint8_t pushType);
    int assignedRoleLocked(const std::string& roomId, const std::string& userExtend) const;
    platform::Json joinLocked(Session& s, const std::string& roomId, const std::string& userExtend);
    platform::Json rpcLocked(Session& from, const platform::Json& body, std::optional<std::string> to,
                             bool needRoom);
    platform::Json pkgLocked(Session& from, const std::string& body, std::optional<std::string> to,
                             bool needRoom, const std::vector<std::string>& except);
    platform::Json callLocked(std::string_view path, const platform::Json& body);

    // One HTTP call being answered: the caller's session, its room (none outside one), the body.
    struct Call {
        Session& session;
        Room* room;
        const platform::Json& body;
    };
    // The calls by path; `needsRoom` ones are refused with errorcode 2 outside a room.
    struct CallRoute {
        std::string_view path;
        bool needsRoom;
        platform::Json (SignalRooms::*handler)(Call&);
    };
    static const std::vector<CallRoute>& routes();
    platform::Json userAdd(Call& c);
    platform::Json onlyIndex(Call& c);
    platform::Json sessionRpcUnicast(Call& c);
    platform::Json sessionPkgUnicast(Call& c);
    platform::Json userSelect(Call& c);
    platform::Json userUpdate(Call& c);
    platform::Json userDelete(Call& c);
    platform::Json chatBroadcast(Call& c);
    platform::Json chatUnicast(Call& c);
    platform::Json chatLocked(Call& c, bool unicast);
    platform::Json rpcBroadcast(Call& c);
    platform::Json rpcUnicast(Call& c);
    platform::Json snapshotDelete(Call& c);
    platform::Json pkgBroadcast(Call& c);
    platform::Json pkgUnicast(Call& c);
    platform::Json statusAdd(Call& c);
    platform::Json statusDelete(Call& c);

    mutable std::mutex mu_;
    std::map<std::string, Session> sessions_;
    std::map<std::string, std::string> tokens_;  // token → session id
    std::map<std::string, Room> rooms_;
    // Rooms that emptied but kept their snapshots, oldest first: a class whose every link dropped
    // at once (a server restart) finds its snapshots when it logs in again, while a service left
    // running forgets the snapshots of all but the most recent kKeptEmptiedRooms.
    static constexpr std::size_t kKeptEmptiedRooms = 32;
    std::deque<std::string> emptied_;
    std::map<std::string, std::map<std::string, int>> roomRoles_;
    std::map<std::string, std::map<std::string, int>> vouched_;  // room → user id → role
    bool everyRoom_ = false;
    int64_t nextStatus_ = 1;
    int64_t nextIndex_ = 1;
    int64_t nextMember_ = 1;
    std::map<std::string, platform::Json, std::less<>> scripted_;  // path → the next answer
};

}  // namespace orvi::loopback
