/*
 * Answers questions about cameras from the platform's camera list, read anew on each query, so
 * nothing is cached here. A caller counts the devices, turns an index into a name and unique id,
 * then asks for that id's formats. An index only fits the list of its moment: a camera added or
 * removed between two calls can shift it.
 */
#include "media/rtc/video/VideoCaptureDeviceInfo.h"

#include "platform/av/CameraDevices.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace webrtc {

namespace {

std::optional<platform::CameraDevice> deviceById(const char* uniqueId) {
    if (!uniqueId) return std::nullopt;
    // The match is returned as a copy, so it outlives the list it was found in.
    for (auto& device : platform::cameraDevices())
        if (device.uniqueId == uniqueId) return device;
    return std::nullopt;
}

RawVideoType rawTypeOf(platform::CameraPixelFormat format) {
    switch (format) {
        case platform::CameraPixelFormat::I420:
            return kVideoI420;
        case platform::CameraPixelFormat::NV12:
            return kVideoNV12;
        case platform::CameraPixelFormat::BGRA:
            return kVideoBGRA;
    }
    // Reached for a value outside the cases above, so a new platform format is reported as
    // unknown.
    return kVideoUnknown;
}

}  // namespace

uint32_t VideoCaptureDeviceInfo::NumberOfDevices() {
    return uint32_t(platform::cameraDevices().size());
}

int32_t VideoCaptureDeviceInfo::GetDeviceName(uint32_t deviceNumber, char* name, uint32_t nameLength,
                                              char* uniqueId, uint32_t uniqueIdLength) {
    const auto devices = platform::cameraDevices();
    // Zero lengths are refused because snprintf could not even write the terminating NUL. With 4
    // bytes, "Front" becomes "Fro".
    if (deviceNumber >= devices.size() || !name || !uniqueId || nameLength == 0 || uniqueIdLength == 0)
        return -1;
    std::snprintf(name, nameLength, "%s", devices[deviceNumber].name.c_str());
    std::snprintf(uniqueId, uniqueIdLength, "%s", devices[deviceNumber].uniqueId.c_str());
    return 0;
}

int32_t VideoCaptureDeviceInfo::NumberOfCapabilities(const char* uniqueId) {
    const auto device = deviceById(uniqueId);
    return device ? int32_t(device->formats.size()) : -1;
}

int32_t VideoCaptureDeviceInfo::GetCapability(const char* uniqueId, uint32_t index,
                                              VideoCaptureCapability& capability) {
    const auto device = deviceById(uniqueId);
    if (!device || index >= device->formats.size()) return -1;
    const auto& format = device->formats[index];
    capability.width = format.width;
    capability.height = format.height;
    capability.maxFPS = format.maxFps;
    capability.rawType = rawTypeOf(format.pixelFormat);
    return 0;
}

}  // namespace webrtc
