// The cameras as the capture side sees them: names, unique ids and capture capabilities, read from
// the platform's camera list.
#pragma once

#include <cstdint>

namespace webrtc {

enum RawVideoType {
    kVideoI420 = 0,
    kVideoNV12 = 11,
    kVideoBGRA = 13,
    kVideoUnknown = 99,
};

struct VideoCaptureCapability {
    int32_t width = 0;
    int32_t height = 0;
    int32_t maxFPS = 0;
    RawVideoType rawType = kVideoUnknown;
    bool interlaced = false;
};

class VideoCaptureDeviceInfo {
public:
    explicit VideoCaptureDeviceInfo(int32_t id = 0) : id_(id) {}
    int32_t id() const { return id_; }
    uint32_t NumberOfDevices();
    // Copies the name and unique id (NUL-terminated, cut to the buffers); -1 without that device.
    int32_t GetDeviceName(uint32_t deviceNumber, char* name, uint32_t nameLength, char* uniqueId,
                          uint32_t uniqueIdLength);
    // -1 for an unknown id.
    int32_t NumberOfCapabilities(const char* uniqueId);
    int32_t GetCapability(const char* uniqueId, uint32_t index, VideoCaptureCapability& capability);

private:
    int32_t id_;
};

}  // namespace webrtc
