// One-colour images, the transparent margin, images and nibs from the resource bundle, and the
// weak script-message forwarder.
#include "foundation/tools/UIImage+Util.h"
#include "foundation/tools/UIView+LoadNib.h"
#include "foundation/tools/WeakScriptMessageDelegate.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Label.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

namespace {

using platform::Color;

// Checks the image, bundle, nib and script-message helpers on real pixels, files and objects. The
// image tests read single pixels back from the pictures they make. The bundle tests write a small
// main bundle into the temporary directory, point the process-wide main bundle path at it and
// reset that path afterwards. The last test watches object lifetimes through weak pointers, since
// the forwarder must not keep its screen alive.
TEST(OneColourImage, SizesAndPixels) {
    auto dot = Util::imageWithColor(Color::red());
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->size(), (platform::Size{1, 1}));
    EXPECT_DOUBLE_EQ(dot->scale(), 1);
    EXPECT_EQ(dot->pixelAt(0, 0), Color::red());

    // A lone number is the height; the width stays at 1.
    auto bar = Util::imageWithColor(Color::blue(), 44.0);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->size(), (platform::Size{1, 44}));
    EXPECT_EQ(bar->pixelAt(0, 43), Color::blue());

    auto half = Util::imageWithColor(Color::white().withAlpha(0.5), platform::Size{3, 2});
    // The lowest byte is the alpha: 0.5 * 255 = 127.5, rounded up to 128, which is 0x80.
    EXPECT_EQ(half->pixelAt(2, 1).toRgba8() & 0xFF, 0x80u);  // not opaque
    // A size with a zero side has no pixels, and the result is null rather than an empty image.
    EXPECT_FALSE(Util::imageWithColor(Color::red(), platform::Size{0, 5}));
}

TEST(OneColourImage, AntiAliasKeepsTheSizeInsideAClearRing) {
    auto source = Util::imageWithColor(Color::red(), platform::Size{10, 8});
    // The margin is taken from the picture, not added around it: of 10 x 8 pixels the outermost
    // ring turns clear and red remains from (1, 1) to (8, 6).
    auto framed = Util::antiAlias(*source);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->size(), (platform::Size{10, 8}));
    for (int x = 0; x < 10; ++x) {
        EXPECT_TRUE(framed->pixelAt(x, 0).isClear()) << x;
        EXPECT_TRUE(framed->pixelAt(x, 7).isClear()) << x;
    }
    for (int y = 0; y < 8; ++y) {
        EXPECT_TRUE(framed->pixelAt(0, y).isClear()) << y;
        EXPECT_TRUE(framed->pixelAt(9, y).isClear()) << y;
    }
    EXPECT_EQ(framed->pixelAt(1, 1), Color::red());
    EXPECT_EQ(framed->pixelAt(8, 6), Color::red());
    // Too small to keep anything: all margin.
    auto tiny = Util::antiAlias(*Util::imageWithColor(Color::red(), platform::Size{2, 2}));
    // One clear pixel on each side uses up the whole width, 2 - 2 = 0. The result is still an
    // image, not null.
    ASSERT_TRUE(tiny);
    EXPECT_TRUE(tiny->pixelAt(1, 1).isClear());
}

// A main bundle of our own with "resources.bundle": an image and two nibs.
class ResourceBundleTest : public ::testing::Test {
protected:
    // The files are written first and the path is set last, so the bundle is complete by the time
    // it can be looked up.
    void SetUp() override {
        root = platform::temporaryDirectory() + "/app";
        const std::string bundle = root + "/resources.bundle";
        ASSERT_TRUE(platform::FileManager::createDirectory(bundle + "/image", true).ok());
        ASSERT_TRUE(platform::FileManager::writeFileAtomically(
                        bundle + "/image/close@2x.png",
                        Util::imageWithColor(Color::green(), platform::Size{4, 4})->pngData())
                        .ok());
        // The order of the two objects matters: the loader returns the last one at top level, so
        // the plain view in front must be passed over.
        ASSERT_TRUE(platform::FileManager::writeFileAtomically(bundle + "/Row.nib", R"({"objects": [
            {"class": "View", "frame": [0, 0, 10, 10]},
            {"class": "Awake", "frame": [0, 0, 320, 44], "backgroundColor": "F8F8F8", "outlet": "row",
             "subviews": [{"class": "Label", "frame": [10, 0, 200, 44], "text": "标题", "tag": 7}]}]})")
                        .ok());
        ASSERT_TRUE(platform::FileManager::writeFileAtomically(bundle + "/Bad.nib", R"({"objects": [
            {"class": "View", "frame": [0, 0, 10]}]})")
                        .ok());
        platform::Bundle::setMainBundlePath(root);
    }
    void TearDown() override { platform::Bundle::setMainBundlePath(""); }
    std::string root;
};

TEST_F(ResourceBundleTest, SetImageNameHitAndMiss) {
    // The caller gives the bare name; the image folder, the @2x mark and the extension are added
    // by the lookup.
    auto close = Util::setImageName("close");
    ASSERT_TRUE(close);
    EXPECT_DOUBLE_EQ(close->scale(), 2);
    // The file has 4 x 4 pixels, and at scale 2 that makes 4 / 2 = 2 points a side.
    EXPECT_EQ(close->size(), (platform::Size{2, 2}));
    EXPECT_EQ(close->pixelAt(0, 0), Color::green());
    EXPECT_FALSE(Util::setImageName("missing"));
    EXPECT_FALSE(Util::setImageName(""));
}

struct AwakeView : platform::View, platform::NibAwaking {
    // Static, because the loader creates the view itself and the test has no instance to ask
    // beforehand. Nothing clears the list, so the single entry expected below stands for a single
    // load.
    static inline std::vector<std::string> order;
    void awakeFromNib() override {
        // Its subviews are there when it wakes.
        order.push_back("awake:" + std::to_string(subviews().size()));
    }
};

TEST_F(ResourceBundleTest, NibsLoadTheLastTopLevelObject) {
    // Has to come before the load, as the nib refers to the class by this name alone.
    platform::Nib::registerClass("Awake", [] { return std::make_shared<AwakeView>(); });
    platform::AssociatedValues owner;
    auto row = LoadNib::viewFromNibNamed("Row", &owner);
    ASSERT_TRUE(std::dynamic_pointer_cast<AwakeView>(row));
    EXPECT_EQ(row->frame(), (platform::Rect{{0, 0}, {320, 44}}));
    EXPECT_EQ(row->backgroundColor(), Color::rgb255(0xF8, 0xF8, 0xF8));
    auto label = platform::as<platform::Label>(row->viewWithTag(7));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "标题");
    EXPECT_EQ(AwakeView::order, std::vector<std::string>{"awake:1"});
    // The owner receives the view under the nib's outlet name, but just as a weak pointer; row is
    // what keeps the view alive here.
    auto* outlet = owner.associatedValue<std::weak_ptr<platform::View>>("row");
    ASSERT_TRUE(outlet);
    EXPECT_EQ(outlet->lock(), row);

    EXPECT_FALSE(LoadNib::viewFromNibNamed("Bad"));      // a frame of three numbers
    EXPECT_FALSE(LoadNib::viewFromNibNamed("Missing"));  // no such nib
    EXPECT_EQ(LoadNib::getBundlePath("Row.nib"), root + "/resources.bundle/Row.nib");
    EXPECT_FALSE(LoadNib::getBundlePath(""));
    // The temporary directory itself holds no resources.bundle, as that lies one level down in
    // /app, so both lookups come back empty.
    platform::Bundle::setMainBundlePath(platform::temporaryDirectory());
    EXPECT_FALSE(LoadNib::getBundle());
    EXPECT_FALSE(LoadNib::getBundlePath("Row.nib"));
}

struct WebScreen : platform::ScriptMessageHandler {
    std::vector<std::string> received;
    void userContentController(platform::UserContentController&, const platform::ScriptMessage& m) override {
        received.push_back(m.name + ":" + m.body.dump());
    }
};

TEST(ScriptMessageForwarder, PassesOnAndDropsAfterTheScreenIsGone) {
    auto controller = std::make_shared<platform::UserContentController>();
    auto screen = std::make_shared<WebScreen>();
    std::weak_ptr<WebScreen> weakScreen = screen;
    auto forwarder = WeakScriptMessageDelegate::initWithDelegate(screen);
    ASSERT_TRUE(controller->addScriptMessageHandler(forwarder, "orvi"));
    // Checked at compile time: this line does not build unless the second name stands for the same
    // class or a base of it.
    std::shared_ptr<OVWeakScriptMessageDelegate> sameClass = forwarder;  // the live library's name

    EXPECT_TRUE(controller->deliver({"orvi", platform::Json{{"cmd", "open"}}, {}, {}}));
    EXPECT_EQ(screen->received, std::vector<std::string>{R"(orvi:{"cmd":"open"})"});

    screen.reset();  // the controller keeps only the forwarder, so the screen goes
    // Neither the controller nor the forwarder may own the screen; a strong reference in either
    // would keep it alive here.
    EXPECT_TRUE(weakScreen.expired());
    EXPECT_TRUE(forwarder->scriptDelegate().expired());
    // The forwarder is still registered under "orvi", so the message counts as delivered even
    // though nobody is left to receive it.
    EXPECT_TRUE(controller->deliver({"orvi", platform::Json{{"cmd", "late"}}, {}, {}}));  // dropped quietly
}

}  // namespace
