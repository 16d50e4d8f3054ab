// The room controllers' door to the classroom RPCs: the catalogue of classroom types, their
// senders (through the RPC manager; the room-wide bans first change the course on the service),
// the stage snapshot deletes, and the dispatcher that turns every received RPC into one call on the
// delegate, chosen by type and by the receiver's own role and session id.
//
// Catalogue: 1004 hand raised, 1005 invitation on stage, 1006 sent off stage, 1009 going on stage
// failed, 1011 hand lowered, 1015 removal from the class, 1016 room-wide chat ban, 1020 the sender
// leaves, 1033 re-play a stream (consumed by the RPC manager), 1035–1037 lottery shown, drawn,
// closed, 1040/1041 stage snapshots on/off, 4003 document page, 4010 document action (strokes),
// 4011/4012 count-down started/stopped, 4020 video layout snapshot, 4026 answer-card data, 4027
// answer card closed, 4029 room-wide microphone mute, 4031 document layout snapshot.
//
// Privileged types are obeyed only from a privileged sender; refused RPCs are logged and dropped
// (D3; the roles and the look-up are in sdk/README.md).
#pragma once

#include "platform/json/Json.h"
#include "platform/net/HttpTypes.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/User.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The delegate of the dispatcher (the current room controller); each operation is optional.
class OrviRpcIODelegate {
public:
    virtual ~OrviRpcIODelegate() = default;
    virtual void receiveRpcVideoSnapShot(const Rpc&) {}
    virtual void receiveRpcFileSnapShot(const Rpc&) {}
    virtual void receiveRpcFileAction(const Rpc&) {}
    virtual void receiveRpcFilePageChange(const Rpc&) {}
    virtual void receiveRpcAllBan(const Rpc&) {}
    virtual void receiveRpcOnStage(const Rpc&, bool /*on*/) {}
    virtual void receiveRpcOnStageError(const Rpc&) {}
    virtual void receiveRpcOnStageSnapShot(const Rpc&, bool /*on*/) {}
    virtual void receiveRpcAudioAllBan(const Rpc&) {}
    virtual void receiveRpcHandsUp(const Rpc&, bool /*up*/) {}
    virtual void receiveRpcCountDown(const Rpc&, bool /*start*/) {}
    virtual void receiveRpcAnswerData(const Rpc&) {}
    virtual void receiveRpcAnswerClose(const Rpc&) {}
    virtual void receiveRpcLotter(const Rpc&, int64_t /*lotterType*/) {}
    virtual void receiveRpcKick(const Rpc&) {}
    virtual void receiveRpcUserOut(const Rpc&) {}
    // Every type not in the catalogue.
    virtual void reciveRpcCustemDefine(const Rpc&) {}
};

class OrviRpcIOManager : public RpcDelegate, public std::enable_shared_from_this<OrviRpcIOManager> {
public:
    enum RpcType : int64_t {
        kHandsUp = 1004,
        kOnStage = 1005,
        kOffStage = 1006,
        kOnStageError = 1009,
        kHandsDown = 1011,
        kKick = 1015,
        kAllBan = 1016,
        kUserOut = 1020,
        kReplayStream = 1033,
        kLotterShow = 1035,
        kLotterDraw = 1036,
        kLotterClose = 1037,
        kStageSnapshotOn = 1040,
        kStageSnapshotOff = 1041,
        kFilePageChange = 4003,
        kFileAction = 4010,
        kCountDownStart = 4011,
        kCountDownStop = 4012,
        kVideoSnapShot = 4020,
        kAnswerData = 4026,
        kAnswerClose = 4027,
        kAudioAllBan = 4029,
        kFileSnapShot = 4031,
    };

    // The delegate operation an RPC is routed to, with its further argument (the flag as 0/1, or the
    // lottery type).
    enum class Action {
        VideoSnapShot,
        FileSnapShot,
        FileAction,
        FilePageChange,
        AllBan,
        OnStage,
        OnStageError,
        OnStageSnapShot,
        AudioAllBan,
        HandsUp,
        CountDown,
        AnswerData,
        AnswerClose,
        Lotter,
        Kick,
        UserOut,
        CustemDefine,
    };
    struct Route {
        Action action;
        int64_t argument = 0;
        bool operator==(const Route&) const = default;
    };

    // The route of a received RPC for a receiver of that role whose own session the message does or
    // does not name; none when the receiver drops it.
    static std::optional<Route> route(int64_t type, int32_t ownRole, bool messageIsOwnSession);
    // D3: whether the type is privileged, and whether a sender may command it.
    static bool isPrivileged(int64_t type);
    static bool senderMayCommand(int64_t type, const std::optional<OrviUser>& sender);
    // D3: the roles the room record vouches for (user id → 1 teacher, 3 assistant, 6 creator), set
    // by the room before its login and cleared (empty) when it closes. While it is set, a member it
    // does not list counts as a student whatever role its own record declares.
    static void setRoomRoles(std::map<std::string, int32_t> roles);
    // The role a member commands with: the room record's, else the role in its record (which the
    // service assigned at room login and keeps), demoted to a student when the room record lists
    // others but not this member.
    static int32_t commandingRole(const OrviUser& member);
    // Whether the member commands the room (teacher, assistant or creator by `commandingRole`).
    static bool commands(const std::optional<OrviUser>& member);
    static void deliver(OrviRpcIODelegate& delegate, const Route& route, const Rpc& rpc);

    // Made once; registers itself with the RPC manager the registry holds at that moment.
    static std::shared_ptr<OrviRpcIOManager> sharedInstance();

    void setDelegate(std::weak_ptr<OrviRpcIODelegate> delegate);
    std::shared_ptr<OrviRpcIODelegate> delegate() const;

    // Named senders.
    void sendRpcUpdateFileSnapShot(const std::string& message, const std::optional<std::string>& snapshot,
                                   std::shared_ptr<Receipt<>> receipt);
    void sendRpcUpdateVideoSnapShot(const std::string& message, const std::optional<std::string>& snapshot,
                                    std::shared_ptr<Receipt<>> receipt);
    void sendRpcFilePageChange(const std::string& message, const std::optional<std::string>& snapshot,
                               std::shared_ptr<Receipt<>> receipt);
    // 4010 over the socket, at once on the calling thread; the snapshot is not used.
    void sendRpcFileAction(const std::string& message, const std::optional<std::string>& snapshot,
                           std::shared_ptr<Receipt<>> receipt);
    void sendRpcOnStageError(const std::string& message, std::shared_ptr<Receipt<>> receipt);
    void sendRpcUserOutWithReceiptDelegate(std::shared_ptr<Receipt<>> receipt);
    void sendRpcKick(const User& user, std::shared_ptr<Receipt<>> receipt);
    void sendRpcHandsUp(bool up, std::shared_ptr<Receipt<>> receipt);
    void sendRpcOnStage(const std::optional<User>& user, bool on, const std::string& streamId,
                        std::shared_ptr<Receipt<>> receipt);
    void sendRpcAllBanWithRoomID(const std::string& roomId, bool ban,
                                 const std::optional<std::string>& loginId,
                                 std::shared_ptr<Receipt<>> receipt);
    void sendRpcAudioAllBanWithRoomID(const std::string& roomId, bool ban,
                                      const std::optional<std::string>& loginId,
                                      std::shared_ptr<Receipt<>> receipt);
    using BanBlock =
        std::function<void(std::optional<platform::Json> result, std::optional<platform::NetError> error)>;
    void sendRpcOneBanWithRoomID(const std::string& roomId, bool ban, const std::string& targetUserId,
                                 BanBlock block);
    // These senders send nothing.
    void sendRpcCountDownStart() {}
    void sendRpcCountDownEnd() {}
    void sendRpcAnswerData(const std::string&) {}
    void sendRpcAnswerClose() {}
    void sendRpcLotterShow(const std::string&) {}
    void sendRpcLotterRQ(const std::string&) {}
    void sendRpcLotterClose() {}

    // Generic senders: moved to the main queue; while not logged into the room they log
    // "发送信领失败，没登陆或者掉线" and call nothing.
    void sendRPC(int32_t type, const std::optional<std::string>& message, std::shared_ptr<Receipt<>> receipt);
    void sendRPC(int32_t type, const std::optional<std::string>& message,
                 const std::optional<std::string>& snapshot, std::shared_ptr<Receipt<>> receipt);
    void sendSessionId(const std::optional<std::string>& sessionId, int32_t type,
                       const std::optional<std::string>& message, const std::optional<std::string>& snapshot,
                       std::shared_ptr<Receipt<>> receipt);

    // Snapshot deletes, at once on the calling thread.
    void onStageDeleteSnapshot(const std::string& userId, std::shared_ptr<Receipt<>> receipt);
    void downStageDeleteSnapshot(const std::string& streamId, std::shared_ptr<Receipt<>> receipt);
    void deleteSnapshot(const std::optional<std::string>& name, std::shared_ptr<Receipt<>> receipt);

    // D3: the records this client stored during its visit to the room (snapshot name → the RPC's
    // type and message, and `order`, which grows with each record stored), so that a commanding
    // member can store its own again where one who may not command it wrote over it. Deleting a
    // snapshot forgets its record; the room forgets them all when it is left.
    struct OwnRecord {
        int64_t type = 0;
        std::string message;
        uint64_t order = 0;
    };
    std::map<std::string, OwnRecord> ownRecords() const;
    void forgetOwnRecords();
    // Stores a record again under the own session: a unicast to the own session with the snapshot
    // name, so no other member receives it again, and the own dispatcher does not route it.
    void storeAgain(const std::string& name, int64_t type, const std::string& message,
                    std::shared_ptr<Receipt<>> receipt);

    void onRpcReceive(const Rpc& rpc) override;

private:
    OrviRpcIOManager() = default;
    void send(bool unicast, const std::optional<std::string>& sessionId, int32_t type,
              const std::optional<std::string>& message, const std::optional<std::string>& snapshot,
              std::shared_ptr<Receipt<>> receipt);
    void routeForSelf(const Rpc& rpc, const User& self);
    void deliverChecked(const Rpc& rpc, const Route& route);
    void commandIfAllowed(const Rpc& rpc, const Route& route, const User& sender);
    void courseAction(const std::string& roomId, const char* key, bool on,
                      const std::optional<std::string>& loginId, int32_t type,
                      std::shared_ptr<Receipt<>> receipt);

    mutable std::mutex mu_;
    std::weak_ptr<OrviRpcIODelegate> delegate_;
    mutable std::mutex recordsMu_;
    std::map<std::string, OwnRecord> ownRecords_;
    uint64_t recordsStored_ = 0;
};
