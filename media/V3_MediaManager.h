// The media session of the SDK: the one object that owns the media engine for the whole process.
// OrviSDK::init makes it and stores it in the registry's public and secret media slots; the
// connection manager sets the engine's user id through setUserId on every connect.
//
// State so far: the engine's user id, the member's and the room's names for the engine message and
// the recording flag. No engine runs in this build yet, so the version is empty.
//
// Threads: every operation may be called from any thread; the values are guarded by one lock.
#pragma once

#include "media/BaseMediaManager.h"
#include "media/MediaManagerDelegate.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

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

    mutable std::mutex mu_;
    std::string mediaUserId_;
    std::string mediaUserName_;
    std::string mediaRoomName_;
    bool mediaShouldRecord_ = false;
};
