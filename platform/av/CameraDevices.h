// The cameras of the stand-in platform: a front and a back camera by default, each with its
// capture formats. Tests may replace the list.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class CameraPixelFormat { I420, NV12, BGRA };

struct CameraFormat {
    int width = 0;
    int height = 0;
    int maxFps = 0;
    CameraPixelFormat pixelFormat = CameraPixelFormat::NV12;
};

struct CameraDevice {
    std::string name;
    std::string uniqueId;
    bool front = false;
    std::vector<CameraFormat> formats;
};

std::vector<CameraDevice> cameraDevices();
void setCameraDevices(std::vector<CameraDevice> devices);

}  // namespace platform
