/*
 * Holds one process-wide, mutex-guarded camera list, built on first use with two cameras and
 * replaceable as a whole.
 */
#include "platform/av/CameraDevices.h"

#include <mutex>

namespace platform {

namespace {

struct Cameras {
    std::mutex mu;
    std::vector<CameraDevice> devices;
};

std::vector<CameraFormat> standardFormats() {
    return {{352, 288, 30, CameraPixelFormat::NV12},
            {640, 480, 30, CameraPixelFormat::NV12},
            {1280, 720, 30, CameraPixelFormat::NV12},
            {1920, 1080, 30, CameraPixelFormat::NV12}};
}

Cameras& cameras() {
    static Cameras c{{},
                     {{"Front Camera", "camera-front", true, standardFormats()},
                      {"Back Camera", "camera-back", false, standardFormats()}}};
    return c;
}

}  // namespace

std::vector<CameraDevice> cameraDevices() {
    std::lock_guard lock(cameras().mu);
    // The copy is made before the lock is released, so callers may loop over it while another
    // thread replaces the list.
    return cameras().devices;
}

void setCameraDevices(std::vector<CameraDevice> devices) {
    std::lock_guard lock(cameras().mu);
    cameras().devices = std::move(devices);
}

}  // namespace platform
