// A main bundle of plain one-colour images for the view tests, in place of the app's image
// assets: each name becomes "<name>.png" of the given colour and size (a name may hold folders:
// "resources.bundle/image/star" is an image of the live library's bundle). The real main bundle
// comes back when the object ends.
#pragma once

#include "platform/storage/Bundle.h"
#include "platform/storage/Sandbox.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvi {

struct ImageAsset {
    std::string name;
    platform::Color color;
    platform::Size size{20, 20};
};

class ImageAssets {
public:
    explicit ImageAssets(const std::vector<ImageAsset>& assets) {
        dir_ = std::filesystem::path(platform::temporaryDirectory()) / "image-assets";
        std::filesystem::create_directories(dir_);
        for (auto& a : assets) {
            auto file = dir_ / (a.name + ".png");
            std::filesystem::create_directories(file.parent_path());
            std::ofstream out(file, std::ios::binary);
            out << platform::Image::filled(a.color, a.size)->pngData();
        }
        platform::Bundle::setMainBundlePath(dir_.string());
    }
    ~ImageAssets() {
        platform::Bundle::setMainBundlePath("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ImageAssets(const ImageAssets&) = delete;
    ImageAssets& operator=(const ImageAssets&) = delete;

private:
    std::filesystem::path dir_;
};

}  // namespace orvi
