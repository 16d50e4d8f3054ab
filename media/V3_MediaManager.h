// The media session of the SDK: the one object that owns the media engine for the whole process.
// OrviSDK::init makes it and stores it in the registry's public and secret media slots; the
// connection manager sets the engine's user id through setUserId on every connect.
//
// Threads: every operation may be called from any thread; the session's own values are guarded by
// its lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "media/BaseMediaManager.h"
#include "media/MediaManagerDelegate.h"

namespace platform {
class OperationQueue;
}

// The engine facade; none while the engine is not started.
class ovrtc_impl;

class V3_MediaManager : public BaseMediaManager,
                        public MediaManagerDelegate,
                        public std::enable_shared_from_this<V3_MediaManager> {
public:
    static std::shared_ptr<V3_MediaManager> create();
    ~V3_MediaManager() override;

    std::string getNamespace() const override;
    std::string getVersion() const override;
    void setUserId(const std::string& userId) override;
    std::string getUserId() const;

    void setUserName(const std::string& name);
    void setRoomName(const std::string& name);
    void setMediaShouldRecord(bool record);
    bool getMediaShouldRecord() const;

private:
    V3_MediaManager();

    mutable std::mutex mu_;
    std::shared_ptr<ovrtc_impl> ave_;
    std::string mediaUserId_;
    std::string mediaUserName_;
    std::string mediaRoomName_;
    bool mediaShouldRecord_ = false;
    std::shared_ptr<platform::OperationQueue> playStreamQueue_;
    std::string liveStatusId_;
    bool isLive_ = false;
    bool isPlayoutDevice_ = false;
};
