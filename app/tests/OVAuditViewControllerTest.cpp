// The under-review page: its picture and texts, in both languages, and the way back to the root.
#include "app/profile/OVAuditViewController.h"

#include "app/tests/ProfileTestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

TEST_F(ProfileTest, TheReviewPageShowsItsPictureAndLeadsBackToTheRoot) {
    push<OVBaseViewController>();  // the form that pushed it
    auto page = push<OVAuditViewController>();
    EXPECT_EQ(page->title(), "审核中");
    auto content = orvi::common::pageOf(*page);
    // The picture is centred in a 375-point width: (375 - 168) / 2 gives a left edge of 103.5. The
    // texts below are placed from its bottom edge at 66 + 156 = 222, so the first one starts at
    // 270.
    EXPECT_EQ(page->image()->frame(), (platform::Rect{(375 - 168) / 2.0, 66, 168, 156}));
    EXPECT_EQ(page->auditL()->frame().minY(), 66 + 156 + 48);
    EXPECT_EQ(page->label()->frame().minY(), page->auditL()->frame().maxY() + 13);
    EXPECT_EQ(page->label()->frame().minX(), 30);
    EXPECT_EQ(page->label()->frame().maxX(), 375 - 30);
    EXPECT_EQ(page->image()->superview(), content);
    ViewSnapshot shot(*window, "under-review");
    EXPECT_TRUE(shot.showsContent(*page->image()));
    EXPECT_TRUE(shot.showsContent(*page->auditL()));
    EXPECT_TRUE(shot.showsContent(*page->label()));

    auto back = platform::backItemButton(page->navigationItem().leftBarButtonItem());
    ASSERT_TRUE(back);
    platform::touch::tap(*back);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ProfileTest, TheReviewPageInEnglish) {
    // The language is set before the page is built, because its title and texts are checked
    // without any later update. The key is removed at the end, as the defaults are shared with
    // other tests.
    platform::UserDefaults::standardUserDefaults().setObject("en", "appLanguage");
    auto page = push<OVAuditViewController>();
    EXPECT_EQ(page->title(), "Under review");
    EXPECT_EQ(page->auditL()->text(), "Under review...");
    EXPECT_TRUE(page->label()->text().starts_with("Your certification is being reviewed."));
    ViewSnapshot(*window, "under-review-en");
    platform::UserDefaults::standardUserDefaults().removeObjectForKey("appLanguage");
}

}  // namespace
}  // namespace orvi::test
