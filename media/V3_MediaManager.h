// The media session of the SDK: the one object that owns the media engine for the whole process.
// OrviSDK::init makes it and stores it in the registry's public and secret media slots; the
// connection manager sets the engine's user id through setUserId on every connect.
//
// State: the published and played streams under their stream key ("<aid>_<vid>"), the status text
// last announced for each published stream, the servers of the last lookup, the plays queued or
// under way, the engine (none until started), the engine's user id, the member's and the room's
// names for the engine message, the recording flag, the serial play queue and the live push.
//
// Threads: every operation may be called from any thread. One lock guards the three stream maps,
// the set of plays has a lock of its own, and the session's other values are guarded by its lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "media/BaseMediaManager.h"
#include "media/MediaManagerDelegate.h"
#include "media/MediaServerBean.h"
#include "media/Stream.h"
#include "media/V3_StreamStatus.h"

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

    // "<aid>_<vid>" in decimal.
    static std::string getStreamKey(int64_t aid, int64_t vid);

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

    mutable std::mutex mapsMu_;  // publishMap_, publishStatusMap_, playMap_
    std::map<std::string, std::shared_ptr<V3_StreamStatus>>
        publishMap_;                                       // entries only once their status was added
    std::map<std::string, std::string> publishStatusMap_;  // status text last announced per stream
    std::map<std::string, std::shared_ptr<V3_StreamStatus>> playMap_;
    mutable std::mutex playSetMu_;
    std::set<std::shared_ptr<Stream>> shouldPlaySet_;  // plays queued or under way

    mutable std::mutex mu_;
    MediaServerBean mediaServerBean_;  // replaced by every lookup
    std::shared_ptr<ovrtc_impl> ave_;
    std::string mediaUserId_;
    std::string mediaUserName_;
    std::string mediaRoomName_;
    bool mediaShouldRecord_ = false;
    std::shared_ptr<platform::OperationQueue> playStreamQueue_;
    std::string liveStatusId_;
};
