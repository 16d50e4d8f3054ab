// Image tools: compression to a byte budget (with a counting encoder), remote sizes against a
// loopback server, the cached image view, snapshots, the album write's alerts and the rounded path.
#include "foundation/tools/OVImageTools.h"
#include "foundation/tools/UIImage+Util.h"
#include "foundation/tools/UIImageView+Cache.h"
#include "foundation/tools/UIView+toImage.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CanvasPath.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/Screen.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

using orvi::loopback::runUntil;
using platform::Color;
using platform::Image;

// The fixed seed gives the same pixels on every run, so the encoded sizes can be compared between
// calls. Noise compresses badly, which keeps the JPEG large enough for the budget search to have
// work. Every fourth byte is alpha and stays 255, so the image is opaque.
std::shared_ptr<Image> noisyImage(int w, int h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    std::mt19937 rng(7);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(rng());
    return Image::fromPixels(w, h, std::move(rgba));
}

// Counts the encodings (and the pixel width of each) made through the real encoder.
class CompressionTest : public ::testing::Test {
protected:
    // The replacement encoder records the call and passes it on, so the sizes that steer the
    // search are real ones.
    void SetUp() override {
        OVImageTools::setJpegEncoder([this](const Image& image, double quality) {
            widths.push_back(image.pixelWidth());
            qualities.push_back(quality);
            return image.jpegData(quality);
        });
    }
    // The encoder holds a pointer to this fixture. Left in place, a later compression would write
    // into vectors that no longer exist.
    void TearDown() override { OVImageTools::setJpegEncoder(nullptr); }
    // Same index as in qualities: entry i of both belongs to the i-th encoding. Calls the tests
    // make on an image directly bypass the encoder and are not counted.
    std::vector<int> widths;
    std::vector<double> qualities;
};

TEST_F(CompressionTest, UnderTheBudgetTheSameObject) {
    auto image = noisyImage(64, 64);
    const size_t best = image->jpegData(1.0).size();
    // The first encoding, at quality 1.0, has exactly `best` bytes. With a budget of best + 1 it
    // is under the limit, so the input comes back as the same pointer and no lossy copy is made.
    EXPECT_EQ(OVImageTools::compressImage(image, best + 1), image);
    EXPECT_EQ(widths.size(), 1u);
    // Exactly as long as the budget is not under it: the search runs.
    widths.clear();
    // The comparison is strict: `best` bytes against a budget of `best` does not pass, so the
    // result is a new object made from more than one encoding.
    EXPECT_NE(OVImageTools::compressImage(image, best), image);
    EXPECT_GT(widths.size(), 1u);
}

TEST_F(CompressionTest, AStepWithinNinetyPercentEndsTheSearch) {
    auto image = noisyImage(80, 60);
    const size_t half = image->jpegData(0.5).size();  // the first step's quality
    // The budget is exactly what quality 0.5 produces. The step therefore lands at 100 percent of
    // the budget, which is inside the accepted band, and no further halving is tried.
    auto result = OVImageTools::compressImage(image, half);
    // 1.0 is the check for an image that already fits, and 0.5 is the middle of the range from 0
    // to 1.
    EXPECT_EQ(qualities, (std::vector<double>{1.0, 0.5}));
    ASSERT_TRUE(result);
    EXPECT_NE(result, image);
    EXPECT_EQ(result->pixelWidth(), 80);  // the decoding of that step, at the input's pixel size
    EXPECT_EQ(result->pixelHeight(), 60);
}

TEST_F(CompressionTest, SevenEncodingsThenScalingByTheSquareRoot) {
    auto image = noisyImage(200, 200);
    // Lower quality alone does not bring 40,000 pixels of noise down to 3000 bytes, so the search
    // runs out of steps and the image has to be made smaller as well.
    const size_t budget = 3000;
    auto result = OVImageTools::compressImage(image, budget);
    ASSERT_TRUE(result);
    // Fatal on purpose: the lines below read index 6 and compare from index 7 on.
    ASSERT_GT(widths.size(), 7u);
    EXPECT_EQ(std::count(widths.begin(), widths.end(), 200), 7);                     // 1 + 6 bisection steps
    // Index 7 is the first scaled encoding, and the count above already shows that it is no longer
    // 200 wide. From there each width is compared with the one before it, so a step that failed to
    // shrink would be noticed.
    for (size_t i = 8; i < widths.size(); ++i) EXPECT_LT(widths[i], widths[i - 1]);  // shrinks every step
    // Encoding the result again at the last used quality checks the budget on the image the caller
    // gets. It goes through the image itself and leaves the records unchanged.
    EXPECT_LE(result->jpegData(qualities.back()).size(), budget);
    EXPECT_LT(result->pixelWidth(), 200);
    EXPECT_EQ(qualities.back(), qualities[6]);  // scaling keeps the last bisection quality
}

TEST_F(CompressionTest, AThinImageNeverLosesItsLastPixel) {
    // With a height of 2, scaling both sides by the same factor would soon round the height to 0
    // while the width is still in the thousands. Neither side may fall below one pixel.
    auto image = noisyImage(4000, 2);
    auto result = OVImageTools::compressImage(image, 10);  // below any JPEG's header: cannot be met
    ASSERT_TRUE(result);
    EXPECT_GE(result->pixelWidth(), 1);
    EXPECT_GE(result->pixelHeight(), 1);
    // Because the budget is out of reach, the size cannot end the loop. The bound of 60 encodings
    // catches a loop that goes on at a size which no longer changes.
    EXPECT_LT(widths.size(), 60u);  // ended because nothing shrank any more
}

TEST(ImageScaling, SimpleScaleAndRoundedPath) {
    auto scaled = OVImageTools::imageWithImageSimple(
        *Util::imageWithColor(Color::red(), platform::Size{10, 10}), platform::Size{4, 6});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), (platform::Size{4, 6}));
    // (3, 5) is the last pixel of a 4 by 6 image, so the colour there shows that the drawing fills
    // the new size to its edges.
    EXPECT_EQ(scaled->pixelAt(3, 5), Color::red());

    // A scale of 1 makes one point one pixel, so the coordinates below can be read directly
    // against the radius of 10.
    platform::ImageCanvas context(platform::Size{40, 40}, 1);
    OVImageTools::drawRoundedRect({{0, 0}, {40, 40}}, context.canvas(), 10);
    // fillPath is given no shape: it fills the path the call above left on the canvas, so the two
    // must stay in this order.
    platform::CanvasPath::fillPath(context.canvas(), Color::red());
    auto drawn = context.image();
    // The arc's centre is (10, 10). The middle of pixel (0, 0) is 9.5 * 1.414 = 13.4 away and that
    // of (1, 1) is 12.0, both outside the radius of 10. Pixel (5, 5) is 6.4 away and gets filled.
    EXPECT_TRUE(drawn->pixelAt(0, 0).isClear());  // the corner is cut
    EXPECT_TRUE(drawn->pixelAt(39, 39).isClear());
    EXPECT_EQ(drawn->pixelAt(20, 20), Color::red());
    EXPECT_EQ(drawn->pixelAt(0, 20), Color::red());  // the straight edges reach the rectangle
    EXPECT_EQ(drawn->pixelAt(20, 0), Color::red());
    EXPECT_EQ(drawn->pixelAt(5, 5), Color::red());  // inside the corner's arc
    EXPECT_TRUE(drawn->pixelAt(1, 1).isClear());
}

// A JPEG-like body of `size` bytes with markers where the probe looks.
std::string jpegProbeBody(size_t size, bool dqtAt21, bool dqtAt90, int width, int height) {
    // Zero bytes everywhere, so a marker is found at an offset only where it is set below.
    std::string body(size, '\0');
    if (dqtAt21) body[21] = static_cast<char>(0xDB);
    if (dqtAt90) body[90] = static_cast<char>(0xDB);
    // A second table moves the size fields on by 69 bytes, the same distance as between the two
    // markers: 90 - 21 = 69 and 94 + 69 = 163.
    const size_t h = dqtAt90 ? 163 : 94;
    // Four bytes are written from h on, so the body needs at least h + 4 of them: 98 with one
    // table, 167 with two. A shorter body is returned without a size.
    if (body.size() > h + 3) {
        // Height before width, high byte first: 480 is 0x01E0 and is stored as 01 E0.
        body[h] = static_cast<char>(height >> 8);
        body[h + 1] = static_cast<char>(height & 0xFF);
        body[h + 2] = static_cast<char>(width >> 8);
        body[h + 3] = static_cast<char>(width & 0xFF);
    }
    return body;
}

TEST(RemoteImageSize, ProbesAndFullDownloads) {
    orvi::loopback::HttpServer server;
    auto png = Util::imageWithColor(Color::red(), platform::Size{37, 21})->pngData();
    // The size bytes contain zeros, so their length of 4 is passed explicitly; otherwise the
    // string would end after the first byte. GIF stores the low byte first: 0c 00 is 12 and 07 00
    // is 7.
    auto gif = std::string("GIF89a") + std::string("\x0c\x00\x07\x00", 4) + std::string(20, '\0');
    auto jpeg = Util::imageWithColor(Color::blue(), platform::Size{50, 30})->jpegData(0.8);
    server.serveFile("/a.PNG", png);
    server.serveFile("/b.gif", gif);
    server.serveFile("/c.jpg", jpeg);
    // 210 bytes is exactly what the JPEG probe asks for, bytes 0 to 209.
    server.serveFile("/one.jpg", jpegProbeBody(210, true, false, 640, 480));
    server.serveFile("/two.jpg", jpegProbeBody(210, true, true, 300, 200));
    server.serveFile("/short.jpg", jpegProbeBody(120, false, false, 33, 44));  // 89–209 bytes: one table
    server.serveFile("/nodqt.jpg", jpegProbeBody(210, false, false, 640, 480));
    // Bytes the JPEG probe cannot read (no DQT marker at 21) that decode in full.
    server.serveFile("/photo.jpg", noisyImage(30, 20)->pngData());

    struct Row {
        const char* path;
        platform::Size size;
        size_t requests;  // 1: the probe answered; 2: a full download followed
    };
    // The query in "/b.gif?x=1" must not hide the extension that selects the probe. A probe that
    // finds no size does not end the call: a full download follows, and only if that does not
    // decode either is the size zero.
    const Row rows[] = {
        {"/a.PNG", {37, 21}, 1},                               // upper-case extension: the PNG probe
        {"/b.gif?x=1", {12, 7}, 1},  {"/c.jpg", {50, 30}, 1},  // a real JPEG: two quantisation tables
        {"/one.jpg", {640, 480}, 1}, {"/two.jpg", {300, 200}, 1}, {"/short.jpg", {33, 44}, 1},
        {"/nodqt.jpg", {0, 0}, 2},    // 210 bytes without the DQT marker: zero, then an undecodable download
        {"/photo.jpg", {30, 20}, 2},  // zero from the probe, then the full download decodes
        {"/missing.png", {0, 0}, 2},  // 404: nothing decodes
    };
    for (const auto& row : rows) {
        // Requests are counted per row, so those of the row before have to go first.
        server.clearRequests();
        const platform::Size size = OVImageTools::getImageSizeWithURL(server.url(row.path));
        EXPECT_EQ(size, row.size) << row.path;
        auto requests = server.requests();
        // Fatal, because the checks below index into the list.
        ASSERT_EQ(requests.size(), row.requests) << row.path;
        // The first request is the probe and names a byte range. The second, if there is one, must
        // name none, or the decoder would get only a part of the picture.
        EXPECT_FALSE(requests[0].header("Range").empty()) << row.path;
        if (row.requests == 2) {
            EXPECT_TRUE(requests[1].header("Range").empty()) << row.path;
        }
    }
    server.clearRequests();
    // Values that are no URL: zero, no request.
    EXPECT_EQ(OVImageTools::getImageSizeWithURL(42), (platform::Size{}));
    EXPECT_EQ(OVImageTools::getImageSizeWithURL(std::string("not a url")), (platform::Size{}));
    // This one does parse as a URL, but its scheme is not HTTP, so it is turned away before a
    // connection is made.
    EXPECT_EQ(OVImageTools::getImageSizeWithURL(std::string("ftp://127.0.0.1/a.png")), (platform::Size{}));
    EXPECT_EQ(OVImageTools::getImageSizeWithURL(std::any{}), (platform::Size{}));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(RemoteImageSize, ProbeRangeHeaders) {
    orvi::loopback::HttpServer server;
    // The body is no picture and the sizes returned are ignored; only the request headers matter.
    // One address serves all three because the range follows from the function called, not from
    // the extension.
    server.serveFile("/p.png", std::string(40, 'x'));
    platform::UrlRequest png, gif, jpg;
    png.url = gif.url = jpg.url = server.url("/p.png");
    OVImageTools::getPNGImageSizeWithRequest(png);
    OVImageTools::getGIFImageSizeWithRequest(gif);
    OVImageTools::getJPGImageSizeWithRequest(jpg);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Both ends of a range are included: 16-23 is eight bytes, four each for the PNG width and
    // height, and 6-9 is two bytes each for a GIF.
    EXPECT_EQ(requests[0].header("Range"), "bytes=16-23");
    EXPECT_EQ(requests[1].header("Range"), "bytes=6-9");
    EXPECT_EQ(requests[2].header("Range"), "bytes=0-209");
}

TEST(CachedImageView, StoresUnderTheSizeKeyAndShowsTheRedrawnCopy) {
    orvi::loopback::HttpServer server;
    server.serveFile("/avatar.png", Util::imageWithColor(Color::red(), platform::Size{8, 8})->pngData(),
                     "image/png");
    const std::string url = server.url("/avatar.png");
    auto view = platform::ImageView::create();
    // The frame is set before the load, because the stored copy is drawn at the view's size.
    view->setFrame({{0, 0}, {40, 30}});
    Cache::setImageWithUrl(*view, url, Util::imageWithColor(Color::green()));
    // 40 points at a screen scale of 3 are 120 pixels. The download is only 8 pixels wide, so this
    // width appears only once the redrawn copy is in the view.
    ASSERT_TRUE(runUntil([&] { return view->image() && view->image()->pixelWidth() == 120; }));
    EXPECT_DOUBLE_EQ(view->image()->scale(), platform::Screen::main().scale());
    // The middle of the 120 by 90 pixel copy: red from the server, no longer the green
    // placeholder.
    EXPECT_EQ(view->image()->pixelAt(60, 45), Color::red());
    auto& cache = platform::ImageCache::shared();
    // The suffix keeps the resized copy apart from an entry stored under the plain address.
    EXPECT_TRUE(cache.imageFromMemory(url + "sizeCache"));
    EXPECT_TRUE(cache.diskContains(url + "sizeCache"));

    // A second view finds it on disk without a request.
    server.clearRequests();
    // With the memory emptied, only the disk entry can supply the picture.
    cache.clearMemory();
    auto again = platform::ImageView::create();
    again->setFrame({{0, 0}, {40, 30}});
    Cache::setImageWithUrl(*again, url, nullptr);
    // There is no wait here: a copy found on disk is in the view by the time the call returns.
    EXPECT_TRUE(again->image());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(CachedImageView, AFailedLoadLeavesWhiteAndCachesNothing) {
    orvi::loopback::HttpServer server;
    const std::string url = server.url("/gone.png");
    auto view = platform::ImageView::create();
    view->setFrame({{0, 0}, {20, 10}});
    Cache::setImageWithUrl(*view, url, nullptr);
    // No placeholder was given and the view starts without an image, so anything that appears
    // comes from the end of the failed load.
    ASSERT_TRUE(runUntil([&] { return view->image() != nullptr; }));
    EXPECT_EQ(view->image()->size(), (platform::Size{20, 10}));
    EXPECT_EQ(view->image()->pixelAt(30, 15), Color::white());
    // Neither layer may keep the white image, or a later view would find it under the key and take
    // it for the picture.
    EXPECT_FALSE(platform::ImageCache::shared().imageFromMemory(url + "sizeCache"));
    EXPECT_FALSE(platform::ImageCache::shared().diskContains(url + "sizeCache"));
}

TEST(ViewImages, SnapshotsAndAlbumAlerts) {
    auto view = platform::View::create({{0, 0}, {20, 10}});
    view->setBackgroundColor(Color::red());
    auto made = toImage::creatImage(*view);
    ASSERT_TRUE(made);
    EXPECT_DOUBLE_EQ(made->scale(), platform::Screen::main().scale());
    // The size is in points; the pixels are this times the scale.
    EXPECT_EQ(made->size(), (platform::Size{20, 10}));
    auto clearView = platform::View::create({{0, 0}, {4, 4}});
    EXPECT_TRUE(toImage::creatImage(*clearView)->pixelAt(0, 0).isClear());
    // The same clear view gives a transparent pixel from one snapshot function and black from the
    // other, so the two cannot be swapped for each other.
    EXPECT_EQ(OVImageTools::saveImageFromView(*clearView)->pixelAt(0, 0), Color::black());  // opaque

    OVImageTools::saveImageFromToPhotosAlbum(*view);
    // The alert is shown after the album write has ended, not within the call, so the test runs
    // the loop until it appears.
    ASSERT_TRUE(runUntil([] { return !platform::AlertView::visibleAlertViews().empty(); }));
    auto ok = platform::AlertView::visibleAlertViews().back();
    EXPECT_EQ(ok->title(), "成功提示");
    EXPECT_EQ(ok->message(), "成功保存到相");
    EXPECT_EQ(ok->buttonTitles(), std::vector<std::string>{"知道了"});
    EXPECT_EQ(platform::PhotoLibrary::savedPhotoPaths().size(), 1u);
    // Dismisses the first alert. If it stayed visible, the next wait would end at once and the
    // test would read the old alert instead of the failure.
    ok->pressButton(0);

    // The failure has to be set up before the save starts. Its description is what the alert then
    // shows as its message.
    platform::PhotoLibrary::failNextWrite({-3310, "磁盘已满"});
    OVImageTools::savePhotosAlbum(made);
    ASSERT_TRUE(runUntil([] { return !platform::AlertView::visibleAlertViews().empty(); }));
    auto failed = platform::AlertView::visibleAlertViews().back();
    EXPECT_EQ(failed->title(), "失败提示");
    EXPECT_EQ(failed->message(), "磁盘已满");
    // Still the one photo from the first save: the failed write added none.
    EXPECT_EQ(platform::PhotoLibrary::savedPhotoPaths().size(), 1u);
}

}  // namespace
