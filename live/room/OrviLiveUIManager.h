// The live library's public configuration, set by the embedding application at start-up (debug
// off, product id "2", help off) before any room is entered. It keeps the debug and help switches,
// the hook for failed page commands and the current room's id; the other settings are passed
// straight on to the live-room catalogue (OVApiRoomInManager), which builds every URL and header of
// the library from them and has no getters here.
//
// Threads: a main-queue object — the application sets it and the room controllers read it on the
// main thread, and the hook is called there. The kept values are guarded by a lock all the same,
// so a crash reporter may read `roomInfoJson` from its own thread; the hook is copied out before it
// is called, never run under the lock.
#pragma once

#include "platform/json/Json.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

class OrviLiveUIManager {
public:
    // Details of a failed page command: the web view's exception message, line number and source
    // URL as it hands them over.
    using DocumentErrorMsg = std::function<void(const platform::Json& details)>;

    static OrviLiveUIManager& sharedInstance();

    static std::string getVersion() { return "5.4.3"; }

    bool isDebug() const;
    // Keeps the flag and passes it on to the catalogue's debug switch.
    void setIsDebug(bool on);
    bool showHelp() const;
    void setShowHelp(bool on);
    DocumentErrorMsg documentErrorMsg() const;
    void setDocumentErrorMsg(DocumentErrorMsg hook);
    std::optional<std::string> roomInfoJson() const;
    void setRoomInfoJson(std::optional<std::string> roomId);

    // Passed on to the catalogue, not kept here.
    void setProductId(std::string productId);
    void setPrivateCloudURL(std::optional<std::string> url);
    void setPrivatePPTListH5URL(std::optional<std::string> url);
    void setPrivateWhiteH5URL(std::optional<std::string> url);
    void setUserChannel(std::optional<std::string> channel);
    void setPtvVersion(std::optional<std::string> version);
    void setPrivateRoomStatusURL(std::optional<std::string> url);
    void setPrivateAnswerH5URL(std::optional<std::string> url);

    OrviLiveUIManager(const OrviLiveUIManager&) = delete;
    OrviLiveUIManager& operator=(const OrviLiveUIManager&) = delete;

private:
    OrviLiveUIManager() = default;

    mutable std::mutex mu_;
    bool isDebug_ = false;
    bool showHelp_ = true;
    DocumentErrorMsg documentErrorMsg_;
    std::optional<std::string> roomInfoJson_;
};
