// Image loading by URL from a loopback HTTP server: caches, placeholders, failures, shared
// downloads, views that were given another URL meanwhile, animated GIFs.
#include "platform/ui/ImageLoader.h"

#include "platform/tests/ui/GifTestData.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;
using orvi::loopback::HttpServer;
using orvi::loopback::Reply;
using orvi::loopback::runUntil;

namespace {

using orvi::test::gifBytes;

// The server and the placeholder are made anew for each test, but the loads go through
// ImageCache::shared() and ImageLoader::shared(). A test that needs an entry gone from memory or
// disk therefore clears the shared cache itself.
class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pictures differ in size (8 × 6, 3 × 3 and, for slow.png, 7 × 7), so a test can tell
        // from the size alone which one reached a view.
        server.serveFile("/a.png", Image::filled(Color::red(), {8, 6})->pngData(), "image/png");
        server.serveFile("/b.png", Image::filled(Color::blue(), {3, 3})->pngData(), "image/png");
        server.serveFile("/junk.png", "these bytes are no image", "image/png");
        // Two frames from colour indices 0 and 1 share the single delay of 25 hundredths of a
        // second, which gives the 0.5 s duration checked in the animation test.
        server.serveFile("/anim.gif", gifBytes({0, 1}, {25}), "image/gif");
        // 6914 × 6939 pixels declared in a few bytes: far more than the screen's.
        server.serveFile("/huge.gif", orvi::test::gifFrames(6914, 6939, {{}}), "image/gif");
        // The delay of 0.3 s keeps this download under way while a test starts further loads for
        // the same URL or gives the view another one.
        Reply slow = Reply::text(Image::filled(Color::green(), {7, 7})->pngData(), "image/png");
        slow.delaySeconds = 0.3;
        server.on("GET", "/slow.png", slow);
    }

    // Loads into a fresh image view and waits for the completion.
    ImageLoadResult loadInto(ImageView& view, const std::string& path, unsigned options = 0) {
        // The optional tells a completion that has not run from one that ran with an empty result.
        std::optional<ImageLoadResult> result;
        // An empty path becomes an empty URL and not the server's root, because the BadURL case
        // must fail without a request.
        WebCache::setImageWithURL(view, path.empty() ? "" : server.url(path), placeholder, options,
                                  [&](const ImageLoadResult& r) { result = r; });
        // An ASSERT cannot be used in a function that returns a value, so a timeout is recorded
        // here and the caller goes on with an empty result.
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(ImageLoadResult{});
    }

    HttpServer server;
    std::shared_ptr<Image> placeholder = Image::filled(Color::gray(), {2, 2});
};

TEST_F(ImageLoaderTest, SecondLoadComesFromTheCacheNotTheServer) {
    auto first = ImageView::create();
    bool done = false;
    WebCache::setImageWithURL(*first, server.url("/a.png"), placeholder, 0,
                              [&](const ImageLoadResult&) { done = true; });
    // Nothing has run the loop since the call, so this sees only what the call itself did.
    EXPECT_EQ(first->image(), placeholder);  // shown at once
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(first->image());
    EXPECT_EQ(first->image()->size(), (Size{8, 6}));
    EXPECT_EQ(WebCache::imageURL(*first), server.url("/a.png"));

    // From memory: set before the call returns.
    auto second = ImageView::create();
    // It starts as None and no wait follows the call, so the check for Memory passes only if the
    // completion ran inside the call.
    ImageCacheType type = ImageCacheType::None;
    WebCache::setImageWithURL(*second, server.url("/a.png"), placeholder, 0,
                              [&](const ImageLoadResult& r) { type = r.cacheType; });
    EXPECT_EQ(type, ImageCacheType::Memory);
    // This compares pointers: both views hold the very same image object, not two equal decodings.
    EXPECT_EQ(second->image(), first->image());

    // From disk once memory is gone.
    ImageCache::shared().clearMemory();
    auto third = ImageView::create();
    EXPECT_EQ(loadInto(*third, "/a.png").cacheType, ImageCacheType::Disk);
    EXPECT_EQ(third->image()->size(), (Size{8, 6}));

    // Counted after all three loads, so one request proves that neither the memory hit nor the
    // disk hit went to the server.
    EXPECT_EQ(server.requestsTo("/a.png").size(), 1u);
}

TEST_F(ImageLoaderTest, MemoryOnlyLoadsStayOffTheDisk) {
    auto view = ImageView::create();
    loadInto(*view, "/b.png", ImageLoadCacheMemoryOnly);
    EXPECT_FALSE(ImageCache::shared().diskContains(server.url("/b.png")));
    // The same load without the option is the counterpart: its entry must be on disk by the time
    // the completion has run, which shows that the option made the difference above.
    loadInto(*view, "/a.png");
    EXPECT_TRUE(ImageCache::shared().diskContains(server.url("/a.png")));
}

TEST_F(ImageLoaderTest, FailuresKeepThePlaceholderAndCacheNothing) {
    // Each case expects an error code together with the HTTP status. Undecodable bytes still
    // report 200, since the transfer itself succeeded, while a URL that never led to a request
    // reports 0.
    struct Case {
        const char* path;
        int code;
        int status;
        size_t requests;  // per attempt
    };
    const Case cases[] = {
        {"/missing.png", urlerror::BadServerResponse, 404, 1},
        {"/junk.png", urlerror::CannotDecodeContentData, 200, 1},
        {"/huge.gif", urlerror::CannotDecodeContentData, 200, 1},
        {"", urlerror::BadURL, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The second attempt shows that a failure is not remembered: with one request per attempt
        // the server must have seen 1 and then 2.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            auto view = ImageView::create();
            auto r = loadInto(*view, c.path);
            EXPECT_EQ(r.image, nullptr);
            ASSERT_TRUE(r.error.has_value());
            EXPECT_EQ(r.error->code, c.code);
            EXPECT_EQ(r.error->status, c.status);
            EXPECT_EQ(view->image(), placeholder);
            // The empty path has no route whose requests could be counted.
            if (*c.path) {
                EXPECT_EQ(server.requestsTo(c.path).size(), c.requests * attempt);  // nothing cached
            }
        }
    }
}

TEST_F(ImageLoaderTest, OverlappingLoadsShareOneDownload) {
    int done = 0;
    // All three loads start before the loop runs, so they overlap while the server holds back its
    // answer. The vector keeps the views for the size check at the end.
    std::vector<std::shared_ptr<ImageView>> views;
    for (int i = 0; i < 3; ++i) {
        views.push_back(ImageView::create());
        // Only a result with an image counts, so reaching 3 means that each waiter got the picture
        // and not merely a callback.
        WebCache::setImageWithURL(*views.back(), server.url("/slow.png"), placeholder, 0,
                                  [&](const ImageLoadResult& r) { done += r.image ? 1 : 0; });
    }
    ASSERT_TRUE(runUntil([&] { return done == 3; }));
    EXPECT_EQ(server.requestsTo("/slow.png").size(), 1u);
    EXPECT_EQ(views[2]->image()->size(), (Size{7, 7}));
}

TEST_F(ImageLoaderTest, TheLastUrlGivenToAViewWins) {
    auto view = ImageView::create();
    bool slowCalled = false;
    WebCache::setImageWithURL(*view, server.url("/slow.png"), placeholder, 0,
                              [&](const ImageLoadResult&) { slowCalled = true; });
    bool slowArrived = false;  // another waiter of the same download tells when it is over
    // This load is tied to no view, so giving the view another URL does not silence it. Without it
    // the test could end before slow.png arrives, and slowCalled would be false for the wrong
    // reason.
    ImageLoader::shared().load(server.url("/slow.png"), 0,
                               [&](const ImageLoadResult&) { slowArrived = true; });
    loadInto(*view, "/b.png");
    ASSERT_TRUE(runUntil([&] { return slowArrived; }));
    EXPECT_FALSE(slowCalled);
    EXPECT_EQ(view->image()->size(), (Size{3, 3}));

    // A cancelled load leaves the view alone.
    ImageCache::shared().clearMemory();
    // With both stores emptied, a.png cannot come from memory. A memory hit would set the image
    // inside the call, before the cancel had anything to stop.
    ImageCache::shared().clearDisk();
    WebCache::setImageWithURL(*view, server.url("/a.png"), placeholder);
    WebCache::cancelImageLoad(*view);
    bool otherDone = false;
    // A load started after the cancelled one gives the loop time in which a.png could have arrived
    // if the cancel had done nothing.
    ImageLoader::shared().load(server.url("/b.png"), 0, [&](const ImageLoadResult&) { otherDone = true; });
    ASSERT_TRUE(runUntil([&] { return otherDone; }));
    EXPECT_EQ(view->image(), placeholder);
}

TEST_F(ImageLoaderTest, ButtonImagesLoadPerState) {
    auto button = Button::create();
    auto normal = Image::filled(Color::white(), {1, 1});
    // An image of its own for the normal state shows later that loading for the selected state
    // leaves other states alone.
    button->setImage(normal);
    bool done = false;
    WebCache::setImageWithURL(*button, server.url("/b.png"), ControlStateSelected, placeholder, 0,
                              [&](const ImageLoadResult&) { done = true; });
    EXPECT_EQ(button->imageForState(ControlStateSelected), placeholder);
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(button->imageForState(ControlStateSelected)->size(), (Size{3, 3}));
    EXPECT_EQ(button->imageForState(ControlStateNormal), normal);
    button->setSelected(true);
    // The button's image view follows the current state, so the loaded picture appears there once
    // the button is selected.
    EXPECT_EQ(button->imageView()->image()->size(), (Size{3, 3}));

    done = false;
    WebCache::setBackgroundImageWithURL(*button, server.url("/a.png"), ControlStateNormal, nullptr, 0,
                                        [&](const ImageLoadResult&) { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(button->backgroundImageForState(ControlStateNormal)->size(), (Size{8, 6}));
}

TEST_F(ImageLoaderTest, AnimatedGifPlaysItsFrames) {
    auto view = ImageView::create();
    auto r = loadInto(*view, "/anim.gif");
    ASSERT_TRUE(r.image);
    ASSERT_EQ(r.image->frames().size(), 2u);
    EXPECT_DOUBLE_EQ(r.image->duration(), 0.5);

    // The download is finished before the virtual clock takes over, so from here on only advance()
    // moves the frames.
    orvi::loopback::VirtualClockScope clock;
    view->setImage(r.image);  // restart the frames on the virtual clock
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->displayedImage()->pixelAt(0, 0), Color::red());
    // Each frame lasts 0.25 s: 0.3 s falls in the second frame, and 0.6 s is 0.1 s into the second
    // round, in the first frame again.
    clock.advance(0.3);
    EXPECT_EQ(view->displayedImage()->pixelAt(0, 0), Color::green());
    clock.advance(0.3);  // looped
    EXPECT_EQ(view->displayedImage()->pixelAt(0, 0), Color::red());
}

}  // namespace
