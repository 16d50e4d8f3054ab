// The first certification form: both sides of the switch, the rows each table keeps, the check
// order, the bodies of both kinds and what follows a reply, the pickers' rows, the editing
// overlay, the switch in the bar, and the pictures of both sides.
#include "app/profile/OVPersonalAndInstitutionViewController.h"

#include "app/profile/OVAuditViewController.h"
#include "app/profile/OVPopPickerView.h"
#include "app/tests/ProfileTestSupport.h"
#include "app/tests/WaitRoadsSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/popups/RegionPickView.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

using Form = OVPersonalAndInstitutionViewController;

// The last view of that class in the tree (a closing pop-up leaves when its animation ends).
template <class T>
std::shared_ptr<T> findView(const std::shared_ptr<platform::View>& in) {
    std::shared_ptr<T> found = std::dynamic_pointer_cast<T>(in);
    for (const auto& s : in->subviews())
        if (auto v = findView<T>(s)) found = v;
    return found;
}

class CertificationFormTest : public ProfileTest {
public:
    std::shared_ptr<Form> open() {
        form = push<Form>();
        return form;
    }
    std::shared_ptr<OVPersonalAndInstutionCell> cell(bool person, int row) {
        auto& table = person ? form->personalTableView() : form->institutionTableView();
        return std::dynamic_pointer_cast<OVPersonalAndInstutionCell>(table->cellForRow({0, row}));
    }
    // Types into a row's field as the keyboard would.
    void type(bool person, int row, const std::string& text) {
        auto c = cell(person, row);
        ASSERT_TRUE(c);
        c->rightL()->setText("");
        ASSERT_TRUE(c->rightL()->typeText(text));
        form->tapAction();  // the user taps outside: the keyboard and the overlay go
    }
    void chooseCategory(int wheelRow) {
        form->showPopPicker();
        auto picker = findView<OVPopPickerView>(form->view());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(loopback::runUntil([&] { return !picker->loadingHUD(); }));
        if (wheelRow > 0) picker->pickerView()->spin(wheelRow, 0);
        picker->didTrueBtn();
        ASSERT_TRUE(loopback::runUntil([&] { return !picker->superview(); }));
    }
    void chooseRegion(int provinceRow) {
        form->showRegionPicker();
        auto picker = findView<RegionPickView>(form->view());
        ASSERT_TRUE(picker);
        if (provinceRow > 0) picker->pickerView()->spin(provinceRow, 0);
        picker->determineBtnAction(*picker->DetermineBtn());
        ASSERT_TRUE(loopback::runUntil([&] { return !picker->superview(); }));
    }
    void fillInstitution() {
        type(false, 0, "橙子学堂");
        chooseCategory(2);
        chooseRegion(3);
        type(false, 3, "张三");
        type(false, 4, "13912345678");
        type(false, 5, "zhang@orvi.cn");
    }
    void fillPerson() {
        type(true, 0, "李四");
        chooseCategory(0);
        chooseRegion(0);
        type(true, 3, "13800001111");
        type(true, 4, "li@orvi.cn");
    }
    std::string top() const { return nav->topViewController()->className(); }
    // Presses submit and waits for the answer to arrive (and be handled).
    void submit(bool person) {
        const size_t sent = count(kAuthPath);
        platform::touch::tap(*(person ? form->personalDoneBtn() : form->organizationDoneBtn()));
        ASSERT_TRUE(waitFor(kAuthPath, sent + 1));
        platform::RunLoop::main().runFor(0.3);
    }

    std::shared_ptr<Form> form;
};

TEST_F(CertificationFormTest, OpensOnTheInstitutionSide) {
    open();
    EXPECT_EQ(form->item(), 0);
    EXPECT_FALSE(form->institutionTableView()->isHidden());
    EXPECT_TRUE(form->personalTableView()->isHidden());
    EXPECT_EQ(form->institutionTableView()->numberOfRows(0), 6);
    EXPECT_FALSE(form->label()->isHidden());
    EXPECT_EQ(form->switchBtn()->selectedIndex(), 0);
    EXPECT_EQ(form->switchBtn()->nameArr(), (std::vector<std::string>{"机构认证", "个人认证"}));

    // Geometry: the tables at y 34 of the page, rows 64 with a 54-high white band, the hint.
    auto page = orvi::common::pageOf(*form);
    EXPECT_EQ(page->frame().minY(), nav->navigationBar()->frame().maxY());
    const auto screen = window->bounds().size;
    EXPECT_EQ(form->institutionTableView()->frame(),
              (platform::Rect{0, 34, screen.width, screen.height - 44}));
    auto c = cell(false, 0);
    EXPECT_EQ(c->frame().size.height, 64);
    EXPECT_EQ(c->whiteBg()->frame(), (platform::Rect{10, 5, screen.width - 20, 54}));
    EXPECT_EQ(c->leftL()->frame().size.width, 150);
    EXPECT_EQ(form->label()->frame().origin, (platform::Point{10, 8}));
    EXPECT_EQ(c->leftL()->text(), "机构名称");
    EXPECT_EQ(c->rightL()->placeholder(), "请输入机构名称");
    EXPECT_EQ(cell(false, 2)->rightL()->placeholder(), "请选择所在区市");
    EXPECT_FALSE(cell(false, 1)->rightL()->isUserInteractionEnabled());
    EXPECT_EQ(form->organizationDoneBtn()->frame().size, (platform::Size{360, 50}));

    // The switch in the bar: 180 × 30, centred on the bar, 44 above its centre on a notch device.
    auto bar = nav->navigationBar();
    ASSERT_EQ(form->switchBtn()->superview(), bar);
    EXPECT_EQ(form->switchBtn()->bounds().size, (platform::Size{180, 30}));
    EXPECT_EQ(form->switchBtn()->center(), (platform::Point{bar->frame().midX(), bar->frame().midY() - 44}));
    EXPECT_EQ(form->switchBtn()->frame(), (platform::Rect{97.5, 7, 180, 30}));  // the bar's middle

    ViewSnapshot shot(*window, "certification-institution");
    EXPECT_TRUE(shot.showsContent(*form->label()));
    EXPECT_TRUE(shot.showsContent(*c->leftL()));
    EXPECT_TRUE(shot.showsContent(*c->rightL()));
    EXPECT_TRUE(shot.showsContent(*form->organizationDoneBtn()));
    EXPECT_TRUE(shot.showsContent(*form->switchBtn()));
}

TEST_F(CertificationFormTest, TheSwitchSitsTwentyAboveTheBarCentreWithoutANotch) {
    platform::Device::current().setModelIdentifier("iPhone11,2");  // "iPhone XS": not in the list
    open();
    auto bar = nav->navigationBar();
    EXPECT_EQ(form->switchBtn()->center().y, bar->frame().midY() - 20);
    // The switch leaves the bar with the form and comes back with it.
    nav->pushViewController(std::make_shared<OVAuditViewController>(), false);
    EXPECT_FALSE(form->switchBtn()->superview());
    nav->popViewController(false);
    EXPECT_EQ(form->switchBtn()->superview(), bar);
}

TEST_F(CertificationFormTest, EachTableKeepsItsOwnTexts) {
    open();
    type(false, 0, "橙子学堂");
    type(false, 3, "张三");
    platform::touch::tap(*form->switchBtn()->btnArr()[1]);
    window->layoutIfNeeded();
    EXPECT_EQ(form->item(), 1);
    EXPECT_EQ(form->personalTableView()->numberOfRows(0), 5);
    EXPECT_TRUE(form->label()->isHidden());
    EXPECT_EQ(cell(true, 0)->rightL()->text(), "");
    EXPECT_EQ(cell(true, 0)->rightL()->placeholder(), "请输入联系人姓名");
    type(true, 0, "李四");
    ViewSnapshot shot(*window, "certification-person");
    EXPECT_TRUE(shot.showsContent(*cell(true, 0)->rightL()));

    platform::touch::tap(*form->switchBtn()->btnArr()[0]);
    window->layoutIfNeeded();
    EXPECT_EQ(cell(false, 0)->rightL()->text(), "橙子学堂");
    EXPECT_EQ(cell(false, 3)->rightL()->text(), "张三");
    EXPECT_EQ(form->rowText(true, 0), "李四");
}

TEST_F(CertificationFormTest, ChecksRowsInOrderAndSendsNothingOnAFailure) {
    open();
    struct Case {
        const char* name;
        std::function<void(CertificationFormTest&)> fill;
        const char* message;
    };
    const Case cases[] = {
        {"row 0 empty, phone wrong",
         [](CertificationFormTest& t) {
             t.chooseCategory(0);
             t.chooseRegion(0);
             t.type(false, 3, "张三");
             t.type(false, 4, "23912345678");
         },
         "请填写未填项"},
        {"phone of 12 digits and e-mail wrong",
         [](CertificationFormTest& t) {
             t.type(false, 0, "橙子学堂");
             t.type(false, 4, "139123456789");
             t.type(false, 5, "zhang@orvi");
         },
         "请输入正确的手机号"},
        {"phone starting with 2", [](CertificationFormTest& t) { t.type(false, 4, "23912345678"); },
         "请输入正确的手机号"},
        {"e-mail without a top-level domain",
         [](CertificationFormTest& t) {
             t.type(false, 4, "13912345678");
             t.type(false, 5, "zhang@orvi");
         },
         "请输入有效邮箱"},
        {"e-mail with a five-letter domain",
         [](CertificationFormTest& t) { t.type(false, 5, "zhang@orvi.abcde"); }, "请输入有效邮箱"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the rows the previous ones left.
        c.fill(*this);
        hideHUDs();
        platform::touch::tap(*form->organizationDoneBtn());
        EXPECT_EQ(hudTexts(), (std::vector<std::string>{c.message}));
    }
    hideHUDs();
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(count(kAuthPath), 0u);
}

TEST_F(CertificationFormTest, AnInstitutionSubmissionOpensTheReviewPageWithoutARefresh) {
    open();
    fillInstitution();
    type(false, 3, "  ");  // spaces pass and are sent as they are
    submit(false);
    EXPECT_EQ(bodies(kAuthPath).back(), (platform::Json{{"user_device", "device-profile"},
                                                        {"user_token", "tok-loopback-1"},
                                                        {"auth_type", 2},
                                                        {"organization_name", "橙子学堂"},
                                                        {"category_id", 3},
                                                        {"area", "香港特别行政区"},
                                                        {"contact_name", "  "},
                                                        {"phone_num", "13912345678"},
                                                        {"email", "zhang@orvi.cn"}}));
    EXPECT_EQ(top(), "OVAuditViewController");
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(form->switchBtn()->superview());
    // The service keeps it as the record, under review.
    auto record = api.certifications().record(api.account().userId);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["categoryName"], "兴趣爱好");
}

TEST_F(CertificationFormTest, APersonSubmissionRefreshesTheMineTabFirst) {
    open();
    platform::touch::tap(*form->switchBtn()->btnArr()[1]);
    window->layoutIfNeeded();
    std::vector<std::string> order;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        "MineControllerRefresh", {}, nullptr, [&](const platform::Notification&) { order.push_back(top()); });
    fillPerson();
    submit(true);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(bodies(kAuthPath).back(), (platform::Json{{"user_device", "device-profile"},
                                                        {"user_token", "tok-loopback-1"},
                                                        {"auth_type", 1},
                                                        {"contact_name", "李四"},
                                                        {"category_id", 1},
                                                        {"area", "北京市北京市东城区"},
                                                        {"phone_num", "13800001111"},
                                                        {"email", "li@orvi.cn"}}));
    EXPECT_EQ(order, (std::vector<std::string>{"OVPersonalAndInstitutionViewController"}));
    EXPECT_EQ(top(), "OVAuditViewController");
}

TEST_F(CertificationFormTest, OnlyAnAcceptedReplyOpensTheReviewPage) {
    open();
    fillInstitution();
    for (int64_t code : {2, 200002}) {
        SCOPED_TRACE(code);
        api.server().on("POST", kAuthPath, loopback::Reply::json({{"errorcode", code}, {"errormsg", "no"}}));
        submit(false);
        EXPECT_EQ(top(), "OVPersonalAndInstitutionViewController");
    }
    api.server().on("POST", kAuthPath, [](const loopback::RecordedRequest&) {
        loopback::Reply reply = loopback::Reply::json({{"errorcode", 0}});
        reply.dropMidBody = true;
        return reply;
    });
    submit(false);
    EXPECT_EQ(top(), "OVPersonalAndInstitutionViewController");
    EXPECT_EQ(form->rowText(false, 0), "橙子学堂");
    EXPECT_TRUE(posted.empty());
}

// Every road of a submission says why and lets the next press send again at once, with the page
// where it was.
TEST_F(CertificationFormTest, EveryRoadOfASubmissionSaysWhyAndFreesTheButton) {
    open();
    fillInstitution();
    ShortRequestTimeout timeout;
    for (const auto& road : waitRoads()) {
        SCOPED_TRACE(road.name);
        hideEveryHUD();
        api.server().on("POST", kAuthPath, road.reply);
        const size_t before = count(kAuthPath);
        platform::touch::tap(*form->organizationDoneBtn());
        ASSERT_TRUE(waitFor(kAuthPath, before + 1));
        EXPECT_TRUE(loopback::runUntil([&] { return textShown(road.why); })) << shownTextLine();
        EXPECT_EQ(top(), "OVPersonalAndInstitutionViewController");
    }
    // The last road has ended: a press sends again.
    api.server().on("POST", kAuthPath, loopback::Reply::json({{"errorcode", 0}}));
    const size_t before = count(kAuthPath);
    hideEveryHUD();  // a message covers what is under it
    platform::touch::tap(*form->organizationDoneBtn());
    EXPECT_TRUE(waitFor(kAuthPath, before + 1));
}

TEST_F(CertificationFormTest, ASecondPressWhileASubmissionRunsSendsNothing) {
    open();
    fillInstitution();
    api.server().on("POST", kAuthPath, [](const loopback::RecordedRequest&) {
        loopback::Reply reply = loopback::Reply::json({{"errorcode", 0}});
        reply.delaySeconds = 0.4;
        return reply;
    });
    platform::touch::tap(*form->organizationDoneBtn());
    platform::touch::tap(*form->organizationDoneBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return top() == "OVAuditViewController"; }));
    EXPECT_EQ(count(kAuthPath), 1u);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST_F(CertificationFormTest, TheCategorySentIsTheOneConfirmed) {
    open();
    chooseCategory(1);
    EXPECT_EQ(cell(false, 1)->rightL()->text(), "语言学习");
    // Turned to another row, then "取消": the row and the id sent stay the confirmed ones.
    form->showPopPicker();
    auto picker = findView<OVPopPickerView>(form->view());
    ASSERT_TRUE(loopback::runUntil([&] { return !picker->loadingHUD(); }));
    picker->pickerView()->spin(4, 0);
    picker->didCancleBtn();
    ASSERT_TRUE(loopback::runUntil([&] { return !picker->superview(); }));
    EXPECT_EQ(cell(false, 1)->rightL()->text(), "语言学习");
    EXPECT_EQ(form->getInfo()["category_id"], 2);
    // An empty list confirmed: no category, an empty row.
    api.certifications().setCategories(platform::Json::array());
    chooseCategory(0);
    EXPECT_EQ(cell(false, 1)->rightL()->text(), "");
    EXPECT_EQ(form->getInfo()["category_id"], 0);
}

TEST_F(CertificationFormTest, EachSideSendsTheCategoryItShows) {
    open();
    chooseCategory(1);  // the institution's: "语言学习", id 2
    platform::touch::tap(*form->switchBtn()->btnArr()[1]);
    window->layoutIfNeeded();
    // The person's row shows nothing yet, and nothing of the institution's is sent for it.
    EXPECT_EQ(cell(true, 1)->rightL()->text(), "");
    EXPECT_EQ(form->getInfo()["category_id"], 0);
    chooseCategory(2);
    const std::string shown = cell(true, 1)->rightL()->text();
    ASSERT_TRUE(form->catalogQueryModel(true));
    EXPECT_EQ(form->catalogQueryModel(true)->categoryInfo, shown);
    EXPECT_EQ(form->getInfo()["category_id"], form->catalogQueryModel(true)->categoryId);
    // Back on the institution side: its own category still.
    platform::touch::tap(*form->switchBtn()->btnArr()[0]);
    window->layoutIfNeeded();
    EXPECT_EQ(cell(false, 1)->rightL()->text(), "语言学习");
    EXPECT_EQ(form->getInfo()["category_id"], 2);
}

TEST_F(CertificationFormTest, TheAreaIsJoinedAndBecomesThePersonPrompt) {
    open();
    chooseRegion(0);
    EXPECT_EQ(cell(false, 2)->rightL()->text(), "北京市北京市东城区");
    platform::touch::tap(*form->switchBtn()->btnArr()[1]);
    window->layoutIfNeeded();
    EXPECT_EQ(cell(true, 2)->rightL()->text(), "");
    EXPECT_EQ(cell(true, 2)->rightL()->placeholder(), "北京市北京市东城区");
    hideHUDs();
    form->completeBtnAction();
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"请填写未填项"}));
}

TEST_F(CertificationFormTest, OneOverlayWhileEditingAndNoneAfterThePageGoes) {
    open();
    auto field = cell(false, 0)->rightL();
    ASSERT_TRUE(field->becomeFirstResponder());
    auto overlay = form->registerView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), window);
    EXPECT_EQ(overlay->frame(), (platform::Rect{0, 0, 375, 537}));
    ASSERT_TRUE(cell(false, 3)->rightL()->becomeFirstResponder());
    EXPECT_EQ(form->registerView(), overlay);
    size_t overlays = 0;
    for (auto& v : window->subviews()) overlays += v->identifier() == "registerView";
    EXPECT_EQ(overlays, 1u);
    // The picker rows do not edit.
    EXPECT_FALSE(cell(false, 1)->rightL()->becomeFirstResponder());

    platform::touch::tap(*window, {187, 300});
    EXPECT_FALSE(form->registerView());
    EXPECT_FALSE(cell(false, 3)->rightL()->isEditing());

    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(form->registerView());
    nav->popViewController(false);
    for (auto& v : window->subviews()) EXPECT_NE(v->identifier(), "registerView");
}

TEST_F(CertificationFormTest, SessionOffIsPassedOnWhileTheFormShows) {
    auto manager = connectManager();
    open();
    manager->onSecretSessionOff();
    EXPECT_EQ(posted, (std::vector<std::string>{"NotificationOnSessionOff"}));
    nav->popViewController(false);
    manager->onSecretSessionOff();
    EXPECT_EQ(posted.size(), 1u);
}

}  // namespace
}  // namespace orvi::test
