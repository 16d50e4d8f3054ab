// The certification details page: rows by the record's type, a list that takes no touches, the
// upgrade button for a person; the upgrade pop-up and the change of type it sends.
#include "app/profile/OVAuditViewController.h"
#include "app/profile/OVPersonalAndInstutionCell.h"
#include "app/profile/OVUpgradeBtnPopView.h"
#include "app/profile/OvAuditMessageViewController.h"
#include "app/tests/ProfileTestSupport.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Opens the certification details page against the loopback service and reads back its table, its
// upgrade button and the pop-up behind that button. A test stores a record or sets a refusal, then
// calls open(), which pushes the page and waits for its fetch. openPopUp() and confirm() drive the
// upgrade by touch, and requests are counted by path on the server. The page member is set by
// open(), so the other helpers need that call first.
class AuditDetailsTest : public ProfileTest {
protected:
    static constexpr const char* kChangePath = "/orvi/api/usercenterauth/changeauthtype.do";

    platform::Json record(std::optional<int> authType) { return certificationRecord(authType); }
    std::shared_ptr<OvAuditMessageViewController> open(std::optional<platform::Json> stored) {
        // Stored before the page is pushed, because the page asks for the record when it opens.
        if (stored) api.certifications().setRecord(api.account().userId, *stored);
        page = push<OvAuditMessageViewController>();
        EXPECT_TRUE(waitFor(kAuthinfoPath, 1));
        // The request reaching the server does not mean that its reply has been shown; the HUD's
        // going away is the sign to read the rows.
        loopback::runUntil([&] { return platform::ProgressHUD::HUDsForView(*page->view()).empty(); });
        window->layoutIfNeeded();
        return page;
    }
    // Takes the row count from the page and the cells from its table. A missing cell, or one of
    // another class, becomes "(no cell)", so it shows up as a difference in the comparison instead
    // of a crash.
    std::vector<std::pair<std::string, std::string>> rows() {
        std::vector<std::pair<std::string, std::string>> out;
        auto& table = *page->tableView();
        for (int64_t row = 0; row < page->numberOfRows(table, 0); ++row) {
            auto cell = std::dynamic_pointer_cast<OVPersonalAndInstutionCell>(table.cellForRow({0, row}));
            out.emplace_back(cell ? cell->leftL()->text() : "(no cell)", cell ? cell->rightL()->text() : "");
        }
        return out;
    }
    // Looks among the window's subviews, since the pop-up covers the window and not just the page.
    // Returns null when none appeared, so callers assert on the result.
    std::shared_ptr<OVUpgradeBtnPopView> openPopUp() {
        platform::touch::tap(*page->upgradeBtn());
        platform::touch::wait(0.4);
        for (auto& v : window->subviews())
            if (auto pop = std::dynamic_pointer_cast<OVUpgradeBtnPopView>(v)) {
                window->layoutIfNeeded();
                return pop;
            }
        return nullptr;
    }
    // Types through the first responder as a keyboard would, then waits until the pop-up has left
    // its superview. An empty name types nothing and leaves the field as it was.
    void confirm(const std::shared_ptr<OVUpgradeBtnPopView>& pop, const std::string& name) {
        if (!name.empty()) {
            pop->textInput()->becomeFirstResponder();
            pop->textInput()->insertText(name);
        }
        platform::touch::tap(*pop->done());
        loopback::runUntil([&] { return !pop->superview(); });
    }
    std::shared_ptr<OvAuditMessageViewController> page;
};

TEST_F(AuditDetailsTest, TheRecordsTypeChoosesTheRowsAndTheButton) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    const Rows institution = {{"机构名称", "橙子学堂"},           {"主营类目", "兴趣爱好"},
                              {"所在地区", "北京市北京市东城区"}, {"联系人姓名", "张三"},
                              {"手机号", "13912345678"},          {"邮箱", "zhang@orvi.cn"}};
    const Rows person = {{"联系人姓名", "张三"},
                         {"主营类目", "兴趣爱好"},
                         {"所在地区", "北京市北京市东城区"},
                         {"手机号", "13912345678"},
                         {"邮箱", "zhang@orvi.cn"}};
    // Type 1 gets the person's rows and the button. A record without a type is treated like an
    // institution: six rows and no button. The rows are held by reference, so both lists must be
    // declared above.
    const struct {
        std::optional<int> authType;
        const Rows& rows;
        bool button;
    } cases[] = {{1, person, true}, {2, institution, false}, {std::nullopt, institution, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authType.value_or(-1));
        open(record(c.authType));
        EXPECT_EQ(page->title(), "认证信息");
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(page->upgradeBtn()->isHidden(), !c.button);
        EXPECT_FALSE(page->tableView()->isUserInteractionEnabled());
        // Back to the root, so that each case pushes a new page onto the same stack.
        nav->popToRootViewController(false);
    }
}

TEST_F(AuditDetailsTest, WithoutARecordTheInstitutionTitlesStayEmpty) {
    // The service refuses the fetch, so the page has no record to choose rows by and falls back to
    // the institution's six titles with empty values.
    api.certifications().refuse(5);
    open(std::nullopt);
    const auto shown = rows();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].first, "机构名称");
    for (const auto& [title, value] : shown) EXPECT_EQ(value, "") << title;
    EXPECT_TRUE(page->upgradeBtn()->isHidden());
}

TEST_F(AuditDetailsTest, APersonUpgradesWithANameOnly) {
    open(record(1));
    const auto content = orvi::common::pageOf(*page);
    // The button is measured against the page's content view: full width, 44 high, along the
    // bottom edge.
    EXPECT_EQ(page->upgradeBtn()->frame(),
              (platform::Rect{0, content->bounds().height() - 44, content->bounds().width(), 44}));
    ViewSnapshot details(*window, "details-person");
    EXPECT_TRUE(details.showsContent(*page->upgradeBtn()));
    for (int row = 0; row < 5; ++row) {
        auto c =
            std::dynamic_pointer_cast<OVPersonalAndInstutionCell>(page->tableView()->cellForRow({0, row}));
        ASSERT_TRUE(c);
        EXPECT_TRUE(details.showsContent(*c->leftL())) << row;
        EXPECT_TRUE(details.showsContent(*c->rightL())) << row;
    }
    // The list takes no touches: a tap on a row selects nothing.
    platform::touch::tap(*window, {187, 200});
    EXPECT_FALSE(page->tableView()->indexPathForSelectedRow());

    auto pop = openPopUp();
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->frame(), window->bounds());
    EXPECT_EQ(pop->whiteView()->frame().size, OVUpgradeBtnPopView::kBoxSize);
    // The box's frame is relative to its parent, so it is converted to window coordinates first;
    // 187.5 is the middle of a window 375 wide.
    const auto box = pop->whiteView()->convertRectTo(pop->whiteView()->bounds(), window.get());
    EXPECT_DOUBLE_EQ(box.midX(), 187.5);
    // The field starts at 15 + 22 + 11 = 48. The rule below it lies at 140 - 42.5 - 0.5 = 97,
    // which leaves 42.5 for the buttons at the foot of the box, 140 high.
    EXPECT_EQ(pop->textInput()->frame(), (platform::Rect{15, 15 + 22 + 11, 240, 36}));
    EXPECT_EQ(pop->line()->frame(), (platform::Rect{0, 140 - 42.5 - 0.5, 270, 0.5}));
    // Both buttons touch the vertical line between them, with no gap or overlap.
    EXPECT_EQ(pop->cancelBtn()->frame().maxX(), pop->vLine()->frame().minX());
    EXPECT_EQ(pop->done()->frame().minX(), pop->vLine()->frame().maxX());
    EXPECT_EQ(pop->done()->frame().maxY(), 140);
    ViewSnapshot shot(*window, "upgrade-pop-up");
    // The casts give the three controls one pointer type, which the braced list needs.
    for (const auto* v : {static_cast<const platform::View*>(pop->titleLB().get()),
                          static_cast<const platform::View*>(pop->cancelBtn().get()),
                          static_cast<const platform::View*>(pop->done().get())})
        EXPECT_TRUE(shot.showsContent(*v)) << v->className();
    // A tap outside the box leaves it open.
    platform::touch::tap(*window, {20, 760});
    platform::touch::wait(0.4);
    EXPECT_TRUE(pop->isShowing());

    // An empty or blank name is refused before anything is sent, and the pop-up stays for a
    // valid one.
    for (const char* blank : {"", "   "}) {
        SCOPED_TRACE(blank);
        pop->textInput()->setText(blank);
        platform::touch::tap(*pop->done());
        platform::touch::wait(0.4);
        EXPECT_EQ(hudTexts(), std::vector<std::string>{"请输入机构名称"});
        EXPECT_TRUE(pop->isShowing());
        EXPECT_EQ(count(kChangePath), 0u);
        EXPECT_EQ(nav->viewControllers().back(), page);
        // Clears the message, so the next pass compares only the HUD that it raised itself.
        hideHUDs();
    }

    // A valid name: sent once, however often "确定" is tapped while the change runs.
    loopback::Reply slow = loopback::Reply::json({{"errorcode", 0}});
    // Keeps the change running for 0.3 seconds, long enough for the second tap and the direct
    // upgrade() call to arrive while upgrading() is still true.
    slow.delaySeconds = 0.3;
    api.server().on("POST", kChangePath, slow);
    pop->textInput()->setText("橙子学堂");
    platform::touch::tap(*pop->done());
    platform::touch::tap(*pop->done());
    EXPECT_TRUE(page->upgrading());
    EXPECT_TRUE(page->upgrade("橙子学堂 2"));  // taken, and nothing more sent
    ASSERT_TRUE(waitFor(kChangePath, 1));
    ASSERT_TRUE(loopback::runUntil([&] { return !page->upgrading(); }));
    EXPECT_EQ(count(kChangePath), 1u);
    EXPECT_EQ(bodies(kChangePath)[0]["organization_name"], "橙子学堂");
    // The audit page comes on top and the details page stays right below it, so going back leads
    // there.
    ASSERT_TRUE(loopback::runUntil([&] {
        return std::dynamic_pointer_cast<OVAuditViewController>(nav->viewControllers().back()) != nullptr;
    }));
    EXPECT_EQ(nav->viewControllers()[nav->viewControllers().size() - 2], page);
}

TEST_F(AuditDetailsTest, ARefusedChangeStaysOnThePage) {
    open(record(1));
    // A new reply is set for each code, and the same page is used throughout, so it must be able
    // to open its pop-up again after every refusal.
    for (int64_t code : {2, 200002, 3}) {
        SCOPED_TRACE(code);
        api.server().on("POST", kChangePath,
                        loopback::Reply::json({{"errorcode", code}, {"errormsg", "操作失败"}}));
        auto pop = openPopUp();
        ASSERT_TRUE(pop);
        // The server's count runs on through the loop, so each pass waits for one request more
        // than it started with.
        const size_t before = count(kChangePath);
        confirm(pop, "橙子学堂");
        ASSERT_TRUE(waitFor(kChangePath, before + 1));
        // Gives the reply time to be handled; without this wait a wrongly pushed page could go
        // unnoticed.
        platform::RunLoop::main().runFor(0.3);
        EXPECT_EQ(nav->viewControllers().back(), page);
        hideHUDs();
    }
}

}  // namespace
}  // namespace orvi::test
