// The home-page list views: the course and home-page rows from their nibs, the list header of a
// home page, the section header and footer of home-page results, and the timetable screen.
#include "app/common/OVNavigationController.h"
#include "app/home/OVCalendarScheduleViewController.h"
#include "app/home/OVTeachCourseCell.h"
#include "app/home/OVTeacherHomeCell.h"
#include "app/home/OVTeacherHomeFooterView.h"
#include "app/home/OVTeacherHomeHeaderView.h"
#include "app/home/OVTeacherTableHeaderView.h"
#include "app/tests/HomeTestSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

using HomePgListViewsTest = HomeFixture;

// A view laid out alone on a white host of the given size.
std::shared_ptr<platform::View> homePgHost(const std::shared_ptr<platform::View>& view, platform::Size size) {
    // The host sits at the origin with the same size as the view, so a point in the view has the
    // same coordinates in the host. The caller keeps the returned host for as long as it takes
    // snapshots or sends taps through it.
    auto host = platform::View::create({0, 0, size.width, size.height});
    host->setBackgroundColor(platform::Color::white());
    host->addSubview(view);
    // This frame replaces whatever size the view brought with it, so the expected positions depend
    // on the size passed in.
    view->setFrame({{0, 0}, size});
    // Layout is forced here because the tests read exact frames straight after the call, without
    // waiting for a later pass.
    host->layoutIfNeeded();
    return host;
}

TEST_F(HomePgListViewsTest, TheCourseRowShowsExactPricesLessonCountsAndTheSignedUpMarkOnlyForOne) {
    // One cell goes through the whole case table, as a reused row would. Whatever an earlier
    // course left behind must be overwritten by the next one.
    auto cell = OVTeachCourseCell::create();
    ASSERT_NE(cell, nullptr);
    // Radius and clipping are checked as a pair: the radius rounds the view, and clipping keeps
    // the image inside the rounded shape.
    EXPECT_EQ(cell->teacherHeadImageView()->layer().cornerRadius, 9);
    EXPECT_TRUE(cell->teacherHeadImageView()->clipsToBounds());
    // Both parts of the signed-up mark start hidden, so a row that has no model yet makes no claim
    // about the course.
    EXPECT_TRUE(cell->signUPLB()->isHidden());
    EXPECT_TRUE(cell->signUPImage()->isHidden());

    // Prices are in hundredths: 12345 reads "¥ 123.45" and 0 reads as free. An end of 0 gives the
    // long-term text, while another end gives index/num, as in "3/10节课". The price 13107201 guards
    // exactness: a 32-bit float near 131072 moves in steps of 1/64, so it would print 131072.02
    // instead of 131072.01.
    struct Case {
        int32_t price;
        int64_t end;
        int32_t index, num, ordered;
        const char *priceText, *lessons;
        // True just for the rows with ordered 1. The values 0, 2 and -1 must all leave the mark
        // hidden, so a test for "not zero" or "greater than zero" would fail here.
        bool signedUp;
    } cases[] = {
        {0, 0, 3, 10, 1, "免费", "长期课程", true},
        {1, 1500000000, 3, 10, 0, "¥ 0.01", "3/10节课", false},
        {12345, 0, 3, 10, 2, "¥ 123.45", "长期课程", false},
        {1990, 1, 0, 0, 1, "¥ 19.90", "0/0节课", true},
        {13107201, 1, 1, 1, -1, "¥ 131072.01", "1/1节课", false},
    };
    for (const auto& c : cases) {
        OVRoomModel course;
        course.course_title = "几何入门";
        course.speaker_user_name = "王老师";
        course.course_now_price = c.price;
        course.course_chapter_end_time = c.end;
        course.course_chapter_index = c.index;
        course.course_chapter_num = c.num;
        course.ordered = c.ordered;
        // The cases alternate between signed up and not, so this call has to hide the mark again
        // as well as show it. The first row shows it and the second must take it away.
        cell->setModel(course);
        EXPECT_EQ(cell->priceLB()->text(), c.priceText) << c.price;
        EXPECT_EQ(cell->classLB()->text(), c.lessons) << c.end;
        EXPECT_EQ(cell->signUPLB()->isHidden(), !c.signedUp) << c.ordered;
        EXPECT_EQ(cell->signUPImage()->isHidden(), !c.signedUp) << c.ordered;
        EXPECT_EQ(cell->courseTitleLB()->text(), "几何入门");
        EXPECT_EQ(cell->teacherNameLB()->text(), "王老师");
    }
    EXPECT_TRUE(isNamedImage(cell->courseImageView()->image(), "预加载"))
        << "no cover address: the placeholder";
    EXPECT_TRUE(isNamedImage(cell->teacherHeadImageView()->image(), "头像"));

    // The last case had ordered -1 and left the mark hidden. It is switched on by hand so that the
    // snapshot can check its label and image too.
    cell->showSinUP(true);
    auto host = homePgHost(cell, {375, 105});
    ViewSnapshot shot(*host, "home-list-course-cell");
    // The element type is spelled out because the list mixes labels with an image view, and a
    // braced list of different pointer types can't be deduced.
    for (auto view : std::initializer_list<std::shared_ptr<platform::View>>{
             cell->courseTitleLB(), cell->priceLB(), cell->teacherNameLB(), cell->classLB(), cell->signUPLB(),
             cell->signUPImage()})
        EXPECT_TRUE(shot.showsContent(*view)) << view->className() << " " << view->frame().origin.x;
}

TEST_F(HomePgListViewsTest, TheHomePageRowShowsARoundAvatarNameAndIntroduction) {
    auto cell = OVTeacherHomeCell::create();
    ASSERT_NE(cell, nullptr);
    OVHomePageModel page;
    page.home_page_name = "星光机构";
    page.user_info = "少儿编程与数学";
    // No avatar address is set on this record, which is why the placeholder image is expected
    // below.
    cell->setModel(page);
    EXPECT_EQ(cell->headImage()->layer().cornerRadius, 22);
    EXPECT_TRUE(cell->headImage()->clipsToBounds());
    EXPECT_TRUE(isNamedImage(cell->headImage()->image(), "机构占位图"));
    EXPECT_EQ(cell->teacherNameLB()->text(), "星光机构");
    EXPECT_EQ(cell->contentLB()->text(), "少儿编程与数学");
    auto host = homePgHost(cell, {375, 74});
    ViewSnapshot shot(*host, "home-list-home-cell");
    for (auto view :
         std::initializer_list<std::shared_ptr<platform::View>>{cell->teacherNameLB(), cell->contentLB()})
        EXPECT_TRUE(shot.showsContent(*view));
}

TEST_F(HomePgListViewsTest, TheListHeaderOfAHomePageIsLaidOutAndRunsItsBlockOnlyWhenSet) {
    // The header is built directly with a reuse identifier here, without a table to dequeue it
    // from.
    auto header = std::make_shared<OVTeacherTableHeaderView>("header");
    OVHomePageModel page;
    page.home_page_name = "王老师";
    page.user_info = "十年教龄，擅长几何与代数，带你从零开始学数学。每周三晚八点直播。";
    header->setModel(page);
    auto host = homePgHost(header, {375, 140});
    using platform::Rect;
    EXPECT_EQ(header->headimageView()->frame(), (Rect{15, 11, 44, 44}));
    EXPECT_TRUE(isNamedImage(header->headimageView()->image(), "头像"));
    // The right edge lies at 375 + 7 = 382, so the label is 312 wide and runs 7 points past the
    // header. The introduction and the arrow are measured from the same edge.
    EXPECT_EQ(header->teacherName()->frame(), (Rect{70, 11, 375 + 7 - 70, 20}));
    // The height follows from the text and font, so it is just required to be positive, while
    // position and width are exact. The top at 34 leaves 3 points under the name, which ends at 11
    // + 20 = 31.
    const Rect intro = header->content()->frame();
    EXPECT_EQ(intro.origin.y, 34);
    EXPECT_EQ(intro.origin.x, 70);
    EXPECT_EQ(intro.size.width, 375 + 7 - 70);
    EXPECT_GT(intro.size.height, 0);
    EXPECT_EQ(header->content()->numberOfLines(), 2);
    EXPECT_EQ(header->centerLineView()->frame(), (Rect{0, 90, 375, 10}));
    const Rect arrow = header->arrowImage()->frame();
    EXPECT_EQ(arrow.size, (platform::Size{5, 10}));
    // 116.6 has no exact binary form, so the value is compared with a tiny tolerance.
    EXPECT_NEAR(arrow.origin.y, 116.6, 1e-9);
    // The arrow ends at 382 - 16 = 366 and therefore starts at 361.
    EXPECT_EQ(arrow.origin.x + 5, 375 + 7 - 16);
    const Rect all = header->allBtn()->frame();
    // The button ends 3 points before the arrow and shares its vertical centre: x is 361 - 3 - 60
    // = 298, and y is 116.6 + 5 - 8.5 = 113.1.
    EXPECT_EQ(all, (Rect{arrow.origin.x - 3 - 60, arrow.origin.y + 5 - 8.5, 60, 17}));
    EXPECT_EQ(header->allBtn()->currentTitle(), "查看全部");
    const Rect title = header->titleLB()->frame();
    EXPECT_EQ(header->titleLB()->text(), "课程");
    EXPECT_EQ(title.origin.x, 15);
    // The title fills the space from 15 up to 3 points before the button, so it ends at 295.
    // Moving the arrow or the button moves this edge as well.
    EXPECT_EQ(title.origin.x + title.size.width, all.origin.x - 3);
    EXPECT_NEAR(title.origin.y + title.size.height / 2, all.origin.y + 8.5, 1e-9);
    // The line hangs 9 points below the title, so it follows the title's height instead of having
    // a fixed place.
    EXPECT_EQ(header->bottomLineView()->frame(), (Rect{0, title.origin.y + title.size.height + 9, 375, 1}));
    EXPECT_EQ(header->contentView()->backgroundColor(), platform::Color::white());
    EXPECT_EQ(header->centerLineView()->backgroundColor(), Extend::colorWithHexString("f8f8f8"));

    ViewSnapshot shot(*host, "home-list-table-header");
    for (auto view : std::initializer_list<std::shared_ptr<platform::View>>{
             header->teacherName(), header->content(), header->titleLB(), header->allBtn(),
             header->arrowImage()})
        EXPECT_TRUE(shot.showsContent(*view)) << view->className() << " " << view->frame().origin.x;

    // No block is set yet, and this tap must pass without harm. The count starts afterwards, so
    // the single run expected below belongs to the second tap.
    platform::touch::tap(*header->allBtn());
    int runs = 0;
    header->didBlock = [&] { ++runs; };
    platform::touch::tap(*header->allBtn());
    EXPECT_EQ(runs, 1);
    header->setTitleText("全部");
    EXPECT_EQ(header->titleLB()->text(), "全部");
}

TEST_F(HomePgListViewsTest, TheSectionHeaderAndFooterOfHomePageResults) {
    auto table = platform::TableView::create({0, 0, 375, 400});
    table->registerHeaderFooterClass<OVTeacherHomeHeaderView>(OVTeacherHomeHeaderView::kIdentifier);
    table->registerHeaderFooterClass<OVTeacherHomeFooterView>(OVTeacherHomeFooterView::kIdentifier);
    // The table hands back the general header type. The cast gives null if another class was built
    // for the identifier, and the assertion below stops the test before either pointer is used.
    auto header = std::dynamic_pointer_cast<OVTeacherHomeHeaderView>(
        table->dequeueReusableHeaderFooterView(OVTeacherHomeHeaderView::kIdentifier));
    auto footer = std::dynamic_pointer_cast<OVTeacherHomeFooterView>(
        table->dequeueReusableHeaderFooterView(OVTeacherHomeFooterView::kIdentifier));
    ASSERT_TRUE(header && footer);

    auto host = homePgHost(header, {375, 40});
    using platform::Rect;
    EXPECT_EQ(header->topLine()->frame(), (Rect{0, 0, 375, 10}));
    EXPECT_EQ(header->titleLB()->frame(), (Rect{15, 19, 200, 21}));
    EXPECT_EQ(header->titleLB()->text(), "主页");
    // Arrow and button share the vertical centre 29.5: 24.5 + 10 / 2 and 21 + 17 / 2. The arrow
    // starts at 362 and the button at 299.
    EXPECT_EQ(header->arrowImage()->frame(), (Rect{375 - 8 - 5, 24.5, 5, 10}));
    EXPECT_EQ(header->allBtn()->frame(), (Rect{375 - 8 - 5 - 3 - 60, 21, 60, 17}));
    ViewSnapshot withButton(*host, "home-list-section-header");
    EXPECT_TRUE(withButton.showsContent(*header->allBtn()));

    // Without the button: only the band and the title; a tap where it was does nothing.
    int runs = 0;
    header->didBlock = [&] { ++runs; };
    header->showbtn(false);
    EXPECT_TRUE(header->allBtn()->isHidden());
    EXPECT_TRUE(header->arrowImage()->isHidden());
    ViewSnapshot titleOnly(*host, "home-list-section-header-title-only");
    EXPECT_TRUE(titleOnly.showsContent(*header->titleLB()));
    // The area the button had taken must be plain white, which also catches a title or band
    // reaching into it.
    EXPECT_FALSE(titleOnly.showsOtherThan(header->allBtn()->frame(), platform::Color::white()));
    // The tap goes to the host at a point, (329, 29), inside the button's old area of 299 to 359
    // by 21 to 38. Tapping the button object itself would not show what a finger at that place
    // meets.
    platform::touch::tap(*host, {header->allBtn()->frame().origin.x + 30, 29});
    EXPECT_EQ(runs, 0);
    header->showbtn(true);
    platform::touch::tap(*header->allBtn());
    EXPECT_EQ(runs, 1);
    // Clearing the block must bring back the quiet state: the next tap leaves the count at 1.
    header->didBlock = nullptr;
    platform::touch::tap(*header->allBtn());
    EXPECT_EQ(runs, 1);

    // The text comes from the caller; the footer supplies the place and the background.
    footer->titleLB()->setText("没有更多主页了");
    auto footerHost = homePgHost(footer, {375, 47});
    // The label is centred in the 47-point footer: 13 above, 21 for the text and 13 below.
    EXPECT_EQ(footer->titleLB()->frame(), (Rect{0, 13, 375, 21}));
    EXPECT_EQ(footer->contentView()->backgroundColor(), Extend::colorWithHexString("f8f8f8"));
    ViewSnapshot footerShot(*footerHost, "home-list-section-footer");
    EXPECT_TRUE(footerShot.showsContent(*footer->titleLB()));
}

TEST_F(HomePgListViewsTest, TheTimetableScreenIsTitledAndSetsTheColouredBar) {
    auto screen = std::make_shared<OVCalendarScheduleViewController>();
    // A plain controller serves as the root, so the timetable is pushed on top of it as it would
    // be from another screen.
    auto nav = OVNavigationController::create(std::make_shared<platform::ViewController>());
    window->setRootViewController(nav);
    nav->pushViewController(screen, false);
    window->layoutIfNeeded();
    // The run loop gets a moment to finish the work of the push before the bar and titles are
    // read.
    settle(0.1);
    // The month is a fixed text. A title worked out from the current date would fail this check.
    EXPECT_EQ(screen->navigationItem().title(), "2017年8月课表");
    EXPECT_EQ(screen->tabBarItem().title, "课表");
    EXPECT_EQ(screen->view()->backgroundColor(), Extend::colorWithHexString("f8f8f8"));
    EXPECT_EQ(screen->preferredStatusBarStyle(), platform::StatusBarStyle::LightContent);
    // The bar style is read from the navigation controller, not the screen, so this shows that the
    // screen reached the controller holding it.
    EXPECT_EQ(nav->statusBarStyle(), 1);
    ViewSnapshot shot(*window, "home-timetable");
    EXPECT_TRUE(shot.showsContent(*nav->navigationBar()));
}

}  // namespace
}  // namespace orvi::test
