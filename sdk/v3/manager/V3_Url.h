// Builds every signalling URL from the current choice of the server selection (V3_NetManager) and
// the facade's settings; it keeps no state. The signalling base is "http://<httpIp>:<httpPort>/".
// Reads of the selection are not synchronised with its changes: a URL built while the address
// changes carries the old or the new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class V3_Url {
public:
    static V3_Url& sharedInstance();

    // The app's server-group URL, else "http://<road mark host>:80/orvi/signaling/server/select.do".
    std::string serverSelect() const;
    std::string assistOk(std::string_view ip) const;
    std::string sessionSubscribe(std::string_view ip, int32_t port) const;
    // The app's media server-group URL, else "http://<media scheduler host>/v1/server/group"
    // (the test host when the facade's debug flag is on).
    std::string mediaServerSelect() const;

    std::string sdkBaseUrl() const;
    std::string roomUserAdd() const { return sdkBaseUrl() + "room/user/add.do"; }
    std::string roomUserSelect() const { return sdkBaseUrl() + "room/user/select.do"; }
    std::string roomUserUpdate() const { return sdkBaseUrl() + "room/user/update.do"; }
    std::string roomUserDelete() const { return sdkBaseUrl() + "room/user/delete.do"; }
    std::string roomChatBroadcast() const { return sdkBaseUrl() + "room/chat/broadcast.do"; }
    std::string roomChatUnicast() const { return sdkBaseUrl() + "room/chat/unicast.do"; }
    std::string roomRpcBroadcast() const { return sdkBaseUrl() + "room/rpc/broadcast.do"; }
    std::string roomRpcUnicast() const { return sdkBaseUrl() + "room/rpc/unicast.do"; }
    std::string sessionRpcUnicast() const { return sdkBaseUrl() + "session/rpc/unicast.do"; }
    std::string roomSnapshotDelete() const { return sdkBaseUrl() + "room/snapshot/delete.do"; }
    std::string roomPkgBroadcast() const { return sdkBaseUrl() + "room/pkg/broadcast.do"; }
    std::string roomPkgUnicast() const { return sdkBaseUrl() + "room/pkg/unicast.do"; }
    std::string sessionPkgUnicast() const { return sdkBaseUrl() + "session/pkg/unicast.do"; }
    std::string roomStatusAdd() const { return sdkBaseUrl() + "room/status/add.do"; }
    std::string roomStatusDelete() const { return sdkBaseUrl() + "room/status/delete.do"; }
    std::string onlyIndex() const { return sdkBaseUrl() + "only/index.do"; }

    // The host part of a URL ("https://a.b:8443/x" → "a.b"); the text itself when it has none.
    static std::string hostOf(std::string_view url);

private:
    V3_Url() = default;
};
