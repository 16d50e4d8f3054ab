/*
 * Builds small pictures in memory, encodes them or writes GIF bytes by hand, and checks what
 * Image::fromData makes of them: pixels, scale, frames, or no image at all. Bad input is expected
 * to give a null image and a log line, not an exception, so those tests capture the log around the
 * decoding. The named lookup test works on real files instead: it fills a bundle folder under
 * ORVI_HOME, makes it the main bundle and resets the bundle path at the end.
 */
#include "platform/ui/Image.h"

#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"
#include "platform/tests/ui/GifTestData.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

using namespace platform;

namespace {

// Red grows with x and green with y, so a shifted or mirrored picture would not compare equal.
// Column 0 has alpha 0 and the rest 255, which lets one picture cover both transparent and opaque
// pixels. The bytes go row by row, four to a pixel.
std::shared_ptr<Image> gradient(int w, int h) {
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.insert(px.end(), {static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h), 128,
                                 static_cast<uint8_t>(x == 0 ? 0 : 255)});
    return Image::fromPixels(w, h, px);
}

// A two-frame GIF: frame 1 red, frame 2 green, 0.2 s and 0.3 s.
std::string twoFrameGif() {
    return orvi::test::gifBytes({0, 1}, {20, 30});
}

}  // namespace

TEST(Image, PngRoundTripIsExactAndJpegFollowsQuality) {
    auto img = gradient(40, 30);
    ASSERT_TRUE(img);
    // Scale 2 changes only the size in points, 40 × 30 pixels becoming 20 × 15; the pixels stay
    // the same.
    auto back = Image::fromData(img->pngData(), 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels(), img->pixels());
    EXPECT_EQ(back->size(), (Size{20, 15}));  // the scale given to the decoder

    std::string good = img->jpegData(0.95), poor = img->jpegData(0.1);
    EXPECT_EQ(Image::sniffFormat(good), ImageFormat::Jpeg);
    EXPECT_LT(poor.size(), good.size());
    auto decoded = Image::fromData(good);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 40);
    Color c = decoded->pixelAt(20, 15), o = img->pixelAt(20, 15);
    // JPEG is lossy, so the colours are compared with a tolerance, at a pixel well away from the
    // transparent column.
    EXPECT_NEAR(c.r, o.r, 0.05);
    EXPECT_NEAR(c.g, o.g, 0.05);
    EXPECT_EQ(decoded->pixelAt(0, 0).a, 1.0);  // transparency flattened
}

TEST(Image, GifDecodesToAnAnimatedImage) {
    auto img = Image::fromData(twoFrameGif());
    ASSERT_TRUE(img);
    ASSERT_EQ(img->frames().size(), 2u);
    EXPECT_NEAR(img->duration(), 0.5, 1e-9);
    EXPECT_EQ(img->pixelAt(1, 1), Color::red());
    EXPECT_EQ(img->frames()[1]->pixelAt(3, 3), Color::green());
}

TEST(Image, GifFramesLeaveTheScreenAsTheirDisposalSays) {
    using orvi::test::GifFrame;
    // Red everywhere, then a green corner that is undone, then a blue corner that is cleared.
    GifFrame red{.color = 0};
    // A disposal takes effect after its own frame has been shown, so its result is first seen in
    // the next frame: green is still there in f[1] and gone in f[2].
    GifFrame green{.color = 1, .width = 2, .height = 2, .disposal = DISPOSE_PREVIOUS};
    GifFrame blue{.color = 2, .left = 2, .top = 2, .width = 2, .height = 2, .disposal = DISPOSE_BACKGROUND};
    // One white pixel in the corner leaves the rest of f[3] showing what the earlier disposals
    // left behind.
    GifFrame white{.color = 3, .width = 1, .height = 1};
    auto img = Image::fromData(orvi::test::gifFrames(4, 4, {red, green, blue, white}));
    ASSERT_TRUE(img);
    ASSERT_EQ(img->frames().size(), 4u);
    const auto& f = img->frames();
    EXPECT_EQ(f[1]->pixelAt(0, 0), Color::green());
    EXPECT_EQ(f[1]->pixelAt(3, 3), Color::red());
    EXPECT_EQ(f[2]->pixelAt(0, 0), Color::red());  // the green corner was undone
    EXPECT_EQ(f[2]->pixelAt(3, 3), Color::blue());
    EXPECT_EQ(f[3]->pixelAt(0, 0), Color::white());
    EXPECT_EQ(f[3]->pixelAt(3, 3), Color::clear());  // the blue corner was cleared
    // The green frame covered this pixel too, so red here means that its whole area was restored.
    EXPECT_EQ(f[3]->pixelAt(1, 1), Color::red());
    EXPECT_EQ(f[0]->pixelAt(0, 0), Color::red());  // earlier frames keep their own bitmaps
}

TEST(Image, ImagesOverAPixelBoundAreRefusedBeforeDecoding) {
    auto picture = gradient(40, 25);
    // Each case holds 40 × 25 = 1000 pixels, and the bound is inclusive: 1000 passes and 999 is
    // refused. The last GIF has a screen of only 16 pixels, so its refusal shows that a frame's
    // own size is checked as well.
    const std::pair<const char*, std::string> cases[] = {
        {"png", picture->pngData()},
        {"jpeg", picture->jpegData(0.8)},
        {"gif screen", orvi::test::gifFrames(40, 25, {{}})},
        {"gif frame", orvi::test::gifFrames(4, 4, {{.width = 40, .height = 25}})},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_TRUE(Image::fromData(bytes, 1, 1000)) << name;
        // A new capture for each case ties the message to this refusal and not to an earlier one.
        ScopedLogCapture log;
        EXPECT_FALSE(Image::fromData(bytes, 1, 999)) << name;
        EXPECT_TRUE(log.contains("pixels refused")) << name;
    }
}

// A few bytes can declare a screen of 48 million pixels: nothing is made for it before a frame.
TEST(Image, AGifScreenCostsNothingBeforeItsFirstFrame) {
    std::string frameless = orvi::test::gifFrames(6914, 6939, {});
    ASSERT_LT(frameless.size(), 200u);
    // ru_maxrss is a peak and does not fall when memory is freed, so a screen buffer that was
    // allocated and released inside the call could still show up.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_FALSE(Image::fromData(frameless));
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 50 * 1024);  // KiB; the screen is 190 MB
}

TEST(Image, UndecodableBytesGiveNoImage) {
    std::string png = gradient(8, 8)->pngData();
    std::string jpeg = gradient(8, 8)->jpegData(0.8);
    // The cases are empty input, plain text, files cut off after a valid start, and bare
    // signatures followed by too little. The GIF cut at 14 bytes ends just past the 13 bytes of
    // its header and screen descriptor.
    const std::string cases[] = {
        "",
        "not an image at all",
        png.substr(0, png.size() / 2),
        png.substr(0, 8),
        jpeg.substr(0, 20),
        std::string("\xFF\xD8\xFF\xE0garbage", 11),
        "GIF89a\x01",
        twoFrameGif().substr(0, 14),
    };
    ScopedLogCapture log;
    // The length is printed in place of the bytes, which are mostly unprintable.
    for (const auto& bytes : cases) EXPECT_FALSE(Image::fromData(bytes)) << bytes.size();
    EXPECT_TRUE(log.contains("undecodable"));
    EXPECT_FALSE(Image::create({0, 10}));
    EXPECT_FALSE(Image::create({-1, 10}));
    // NaN compares false with everything, so a test for sizes of zero or less would not catch it
    // by itself.
    EXPECT_FALSE(Image::create({std::nan(""), 10}));
    // A 2 × 2 picture needs 16 bytes, and this is one short.
    EXPECT_FALSE(Image::fromPixels(2, 2, std::vector<uint8_t>(15)));
    EXPECT_FALSE(Image::animated({}, 1));
}

TEST(Image, NamedLookupPrefersHighScaleAndMissesCleanly) {
    // ORVI_HOME must be set, because a std::string cannot be built from a null pointer.
    std::string root = std::string(std::getenv("ORVI_HOME")) + "/App";
    ASSERT_TRUE(FileManager::createDirectory(root + "/resources.bundle/image", true).ok());
    // 44 pixels at scale 2 and 22 pixels at scale 1 both measure 22 points, so it is the scale
    // that tells which file was picked.
    ASSERT_TRUE(FileManager::writeFileAtomically(root + "/resources.bundle/image/btn_back@2x.png",
                                                 gradient(44, 44)->pngData())
                    .ok());
    ASSERT_TRUE(FileManager::writeFileAtomically(root + "/resources.bundle/image/btn_back.png",
                                                 gradient(22, 22)->pngData())
                    .ok());
    ASSERT_TRUE(FileManager::writeFileAtomically(root + "/logo.jpg", gradient(10, 10)->jpegData(0.9)).ok());
    ASSERT_TRUE(FileManager::writeFileAtomically(root + "/broken.png", "xx").ok());
    Bundle::setMainBundlePath(root);

    auto back = Image::named("resources.bundle/image/btn_back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scale(), 2);
    EXPECT_EQ(back->size(), (Size{22, 22}));
    EXPECT_EQ(back->name(), "resources.bundle/image/btn_back");
    auto sub = Bundle::bundleWithPath(root + "/resources.bundle");
    ASSERT_TRUE(sub);
    // The same file is found with a path relative to the bundle passed in.
    EXPECT_TRUE(Image::named("image/btn_back", *sub));
    // A name without an extension also finds the .jpg file.
    auto logo = Image::named("logo");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->scale(), 1);
    EXPECT_TRUE(Image::named("logo.jpg"));

    EXPECT_FALSE(Image::named("missing"));
    EXPECT_FALSE(Image::named(""));
    EXPECT_FALSE(Image::named("broken"));
    // This path leads back to the existing logo.jpg, so the miss comes from the step to the parent
    // folder and not from an absent file.
    EXPECT_FALSE(Image::named("../App/logo"));
    // The main bundle path is shared state, so it is reset for the tests that follow.
    Bundle::setMainBundlePath("");
}
