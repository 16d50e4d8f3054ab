// A device photo library made of real image files for the photo tests: PNG images of one colour
// each, dated one minute apart (the later, the newer), written into a temporary folder and added
// to the platform's library, on the virtual clock with a key window.
#pragma once

#include "platform/device/PhotoLibrary.h"
#include "platform/storage/Sandbox.h"
#include "platform/ui/Image.h"
#include "ui/tests/PopupFixture.h"

#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <vector>

namespace orvi {

struct PhotoLibraryTest : PopupTest {
    std::filesystem::path folder = std::filesystem::path(platform::temporaryDirectory()) / "camera-roll";
    int made = 0;

    void SetUp() override {
        PopupTest::SetUp();
        std::filesystem::create_directories(folder);
        platform::PhotoLibrary::setAuthorizationStatus(platform::PhotoAuthorizationStatus::Authorized);
    }

    // A w × h PNG file whose red channel tells images apart; its date is `made` minutes in.
    platform::PhotoAssetRef addImage(const std::vector<platform::AssetCollectionRef>& albums = {}, int w = 40,
                                     int h = 30) {
        const int n = made++;
        auto path = folder / fmt::format("IMG_{:04}.png", n);
        std::ofstream(path, std::ios::binary)
            << platform::Image::filled(platform::Color::rgb255(n * 9 % 256, 120, 200), {double(w), double(h)})
                   ->pngData();
        return platform::PhotoLibrary::addAssetFromFile(path.string(), 1.7e9 + 60.0 * n, albums);
    }
    std::vector<platform::PhotoAssetRef> addImages(
        int count, const std::vector<platform::AssetCollectionRef>& albums = {}) {
        std::vector<platform::PhotoAssetRef> out;
        for (int i = 0; i < count; ++i) out.push_back(addImage(albums));
        return out;
    }
    platform::PhotoAssetRef addVideo(const std::vector<platform::AssetCollectionRef>& albums = {}) {
        const int n = made++;
        auto path = folder / fmt::format("MOV_{:04}.mp4", n);
        std::ofstream(path, std::ios::binary) << "not decoded";
        return platform::PhotoLibrary::addAssetFromFile(path.string(), 1.7e9 + 60.0 * n, albums, {1280, 720});
    }
};

}  // namespace orvi
