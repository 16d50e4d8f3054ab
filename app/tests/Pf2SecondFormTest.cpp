// The second certification form: nothing loaded at set-up, the picker layer over the window, the
// rows by the record's type, the check against the titles, the bodies, the submission and what
// is left on the window after the page goes.
#include "app/profile/OVAuditViewController.h"
#include "app/profile/OVEditPersonalAndInstitutionViewController.h"
#include "app/profile/OVPersonalAndInstutionCell.h"
#include "app/tests/ProfileTestSupport.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// The helpers drive the form as a user would: open() comes first because the others use form, then
// load() and loadCategories() bring in the data, and submit() sends it. They compare request
// counts from before and after, so they can be called repeatedly in one test.
class Pf2SecondFormTest : public ProfileTest {
protected:
    static constexpr const char* kReauthPath = "/orvi/api/usercenterauth/reauth.do";

    void open() {
        form = push<OVEditPersonalAndInstitutionViewController>();
        window->layoutIfNeeded();
    }
    void load(std::optional<int> authType) {
        const platform::Json r = certificationRecord(authType);
        api.certifications().setRecord(api.account().userId, r);
        const size_t before = count(kAuthinfoPath);
        form->cataLogData();
        // The service counts the request before the form has handled the reply, so the model is
        // waited for as well; cells read in between could still show the old rows.
        ASSERT_TRUE(waitFor(kAuthinfoPath, before + 1));
        ASSERT_TRUE(loopback::runUntil([&] { return form->authinfoModel().has_value(); }));
        window->layoutIfNeeded();
    }
    std::shared_ptr<OVPersonalAndInstutionCell> cell(int row) {
        return std::dynamic_pointer_cast<OVPersonalAndInstutionCell>(
            form->personalTableView()->cellForRow({0, row}));
    }
    void type(int row, const std::string& text) {
        // A failing ASSERT leaves only this helper; the calling test goes on with the failure
        // recorded.
        auto c = cell(row);
        ASSERT_TRUE(c);
        auto& field = *c->rightL();
        field.becomeFirstResponder();
        while (!field.text().empty()) field.deleteBackward();
        // insertText adds to what is there, so the field was emptied one character at a time
        // first. With an empty text the row simply ends up empty, which the body test makes use
        // of.
        field.insertText(text);
        field.resignFirstResponder();
        form->tapAction();
    }
    void loadCategories() {
        const size_t before = count(kCategoryPath);
        const size_t known = form->pickviewArr().size();
        form->catalogQueryData();
        ASSERT_TRUE(waitFor(kCategoryPath, before + 1));
        // Waits for growth, not for a filled list: a second run appends to the first, so the list
        // goes from 5 to 10 and was never empty in between.
        ASSERT_TRUE(loopback::runUntil([&] { return form->pickviewArr().size() > known; }));
    }
    platform::Json submit() {
        const size_t before = count(kReauthPath);
        form->completeBtnAction();
        // The spinner has to be on as soon as the button's action returns. EXPECT is used because
        // ASSERT needs a void function. The reply is not awaited here, so callers wait for the
        // spinner to go off or for the next page.
        EXPECT_TRUE(form->spinner());
        EXPECT_TRUE(waitFor(kReauthPath, before + 1));
        return bodies(kReauthPath).back();
    }
    std::shared_ptr<OVEditPersonalAndInstitutionViewController> form;
};

TEST_F(Pf2SecondFormTest, SetUpLoadsNothingAndBuildsThePickerLayerOnTheWindow) {
    open();
    // Leaves time for an unwanted request to arrive; zero counts taken straight after the push
    // would prove little.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(count(kAuthinfoPath), 0u);
    EXPECT_EQ(count(kCategoryPath), 0u);
    EXPECT_EQ(form->title(), "认证信息");
    EXPECT_FALSE(form->personalTableView()->isHidden());
    EXPECT_TRUE(form->institutionTableView()->isHidden());
    ASSERT_EQ(form->numberOfRows(*form->personalTableView(), 0), 6);
    for (int row = 0; row < 6; ++row) {
        auto c = cell(row);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->leftL()->text(), form->mechanismArr()[size_t(row)]);
        EXPECT_EQ(c->rightL()->text(), "");
        EXPECT_EQ(c->rightL()->placeholder(), "");
        // Rows 1 and 2 cannot be typed into. A tap on row 1 opens the picker layer, as shown
        // below.
        EXPECT_EQ(c->rightL()->isUserInteractionEnabled(), row != 1 && row != 2);
    }
    EXPECT_EQ(form->personalDoneBtn()->frame().size, (platform::Size{360, 50}));

    auto layer = form->blackBg();
    EXPECT_EQ(layer->superview(), window);
    EXPECT_TRUE(layer->isHidden());
    EXPECT_EQ(layer->frame(), window->bounds());
    EXPECT_EQ(layer->backgroundColor(), platform::Color::black().withAlpha(0.8));
    // The sheet sits at the bottom of the 812 point window, so its top is at 537. The picker
    // starts below the 44 point bar and ends at 274, one point above the sheet's lower edge.
    EXPECT_EQ(form->whiteBg()->frame(), (platform::Rect{0, 812 - 275, 375, 275}));
    EXPECT_EQ(form->pickerView()->frame(), (platform::Rect{0, 44, 375, 230}));

    // A tap on the category row shows the layer over everything, the bar too.
    form->personalTableView()->tapRow({0, 1});
    EXPECT_FALSE(layer->isHidden());
    window->layoutIfNeeded();
    for (const auto& button : {form->completeBtn(), form->cancelBtn()}) {
        EXPECT_EQ(button->frame().minY(), 15);
        EXPECT_EQ(button->frame().height(), 30);
    }
    EXPECT_EQ(form->completeBtn()->frame().maxX(), 375 - 20);
    EXPECT_EQ(form->cancelBtn()->frame().minX(), 20);
    EXPECT_DOUBLE_EQ(form->pickerTitle()->frame().midY(), form->cancelBtn()->frame().midY());
    EXPECT_DOUBLE_EQ(form->pickerTitle()->frame().midX(), 187.5);
    // Another row opens nothing.
    form->didClassLengthCancleBtn();
    // The layer was closed just before, so its being hidden now is the result of this tap and not
    // left from an earlier state.
    form->personalTableView()->tapRow({0, 2});
    EXPECT_TRUE(layer->isHidden());
}

TEST_F(Pf2SecondFormTest, APersonsRowsThePickAndTheBody) {
    open();
    load(1);
    ASSERT_EQ(form->numberOfRows(*form->personalTableView(), 0), 5);
    EXPECT_EQ(cell(0)->leftL()->text(), "联系人姓名");
    EXPECT_EQ(cell(0)->rightL()->text(), "张三");
    EXPECT_EQ(cell(3)->rightL()->text(), "13912345678");
    EXPECT_FALSE(cell(1)->rightL()->isUserInteractionEnabled());
    EXPECT_FALSE(cell(2)->rightL()->isUserInteractionEnabled());

    loadCategories();
    loadCategories();  // a second run lists each category again
    EXPECT_EQ(form->pickviewArr().size(), 10u);
    EXPECT_EQ(form->pickerView()->numberOfRowsInComponent(0), 10);
    form->personalTableView()->tapRow({0, 1});
    window->layoutIfNeeded();
    ViewSnapshot shot(*window, "second-form-picker");
    EXPECT_TRUE(shot.showsContent(*form->pickerView()));
    EXPECT_TRUE(shot.showsContent(*form->pickerTitle()));
    EXPECT_TRUE(shot.showsContent(*form->completeBtn()));
    EXPECT_TRUE(shot.showsContent(*form->cancelBtn()));
    // Rows count from 0 and the category ids here from 1, so row 2 is category 3. The text is in
    // the form's row as soon as the wheel stops; didCompleteBtn afterwards just closes the layer.
    ASSERT_TRUE(form->pickerView()->spin(2, 0));
    EXPECT_EQ(cell(1)->rightL()->text(), "兴趣爱好");
    EXPECT_EQ(form->cataId(), 3);
    form->didCompleteBtn();
    EXPECT_TRUE(form->blackBg()->isHidden());

    type(4, "");  // an empty row passes the form's check and is sent empty
    const auto body = submit();
    // The body is compared as a whole, so an extra or missing key fails too. The category goes out
    // as the id picked, not as the text shown in its row.
    EXPECT_EQ(body, (platform::Json{{"user_device", "device-profile"},
                                    {"user_token", "tok-loopback-1"},
                                    {"auth_type", 1},
                                    {"contact_name", "张三"},
                                    {"category_id", 3},
                                    {"area", "北京市北京市东城区"},
                                    {"phone_num", "13912345678"},
                                    {"email", ""}}));
    // The service refuses the empty row: the form stays, with the request layer's text.
    ASSERT_TRUE(loopback::runUntil([&] { return !form->spinner(); }));
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(nav->viewControllers().back(), form);
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"参数错误"});
    // The refusal's text is cleared before the second try. The form has kept the other values, so
    // filling in the one refused row is enough for the service to accept it.
    hideHUDs();
    type(4, "zs@orvi.cn");
    EXPECT_EQ(submit()["email"], "zs@orvi.cn");
    ASSERT_TRUE(loopback::runUntil([&] {
        return std::dynamic_pointer_cast<OVAuditViewController>(nav->viewControllers().back()) != nullptr;
    }));
    EXPECT_FALSE(form->spinner());
    EXPECT_TRUE(posted.empty());  // no "MineControllerRefresh"
}

TEST_F(Pf2SecondFormTest, AnInstitutionsPickChangesTheIdButNotTheRowOnScreen) {
    open();
    load(2);
    loadCategories();
    ASSERT_TRUE(form->pickerView()->spin(4, 0));
    // Row 4 is category 5. The row on screen still shows the name of category 3, but the body
    // below carries 5, so what is sent follows cataId() and not the text of the cell.
    EXPECT_EQ(form->cataId(), 5);
    EXPECT_EQ(cell(1)->rightL()->text(), "兴趣爱好");
    // Typing far rows after scrolling: the values are the page's, whatever cell is on screen.
    type(0, "新机构");
    // Scrolling may take the typed row's cell off the screen or reuse it; the body must still hold
    // "新机构".
    form->personalTableView()->setContentOffset({0, 200});
    window->layoutIfNeeded();
    const auto body = submit();
    EXPECT_EQ(body["auth_type"], 2);
    EXPECT_EQ(body["organization_name"], "新机构");
    EXPECT_EQ(body["category_id"], 5);
    EXPECT_EQ(body["email"], "zhang@orvi.cn");
    // Two fields that identify the device and user, plus seven of the form; a person's body has
    // six of the latter.
    EXPECT_EQ(body.size(), 2u + 7u);
}

TEST_F(Pf2SecondFormTest, ARowHoldingItsOwnTitleFailsTheCheck) {
    open();
    load(1);
    // The check compares a row's value with its title: the phone row holding "手机号" counts as not
    // filled in, although an empty row passes. It stops before the request, hence no spinner and
    // no request even after a wait.
    type(3, "手机号");
    form->completeBtnAction();
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"请填写未填项"});
    EXPECT_FALSE(form->spinner());
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(count(kReauthPath), 0u);
}

TEST_F(Pf2SecondFormTest, OnlyAnAcceptedReplyOpensTheReviewPage) {
    open();
    // The same form is submitted after each refusal, so a code that left it unusable would show in
    // the next round.
    for (int64_t code : {2, 200002, 3}) {
        SCOPED_TRACE(code);
        api.server().on("POST", kReauthPath,
                        loopback::Reply::json({{"errorcode", code}, {"errormsg", "操作失败"}}));
        submit();
        ASSERT_TRUE(loopback::runUntil([&] { return !form->spinner(); }));
        // The spinner going off does not yet rule out a page that opens a little later, so the run
        // loop gets 0.2 seconds before the stack is checked.
        platform::RunLoop::main().runFor(0.2);
        EXPECT_EQ(nav->viewControllers().back(), form);
        hideHUDs();
    }
}

TEST_F(Pf2SecondFormTest, EditingDimsTheWindowAndNothingOutlivesThePage) {
    open();
    load(2);
    auto field = cell(0)->rightL();
    field->becomeFirstResponder();
    auto dimming = form->registerView();
    ASSERT_TRUE(dimming);
    EXPECT_EQ(dimming->superview(), window);
    EXPECT_EQ(dimming->frame(), (platform::Rect{0, 0, 375, 812 - 275}));
    EXPECT_EQ(dimming->backgroundColor(), platform::Color::black().withAlpha(0.5));
    // Moving to another field without ending the edit must keep the same dimming view; a second
    // one would stay on the window after the tap that removes the first.
    cell(3)->rightL()->becomeFirstResponder();
    EXPECT_EQ(form->registerView(), dimming);  // at most one
    platform::touch::tap(*dimming);
    EXPECT_FALSE(form->registerView());
    EXPECT_FALSE(dimming->superview());

    // Editing starts again so that the page goes away with a dimming view still up. The local
    // dimming still holds the earlier view, so the weak pointers below watch the new one.
    cell(4)->rightL()->becomeFirstResponder();
    ASSERT_TRUE(form->registerView());
    std::weak_ptr<OVEditPersonalAndInstitutionViewController> weak = form;
    std::weak_ptr<platform::View> layer = form->blackBg();
    std::weak_ptr<platform::View> editing = form->registerView();
    // The test's own reference has to go first, or the page would stay alive after the pop. The
    // picker layer and the dimming view are children of the window and not of the page's view, so
    // popping the page does not by itself take them down; the page has to remove them as it goes.
    form.reset();
    nav->popViewController(false);
    // Releases put off to the run loop get half a second to happen before the weak pointers are
    // checked.
    platform::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(layer.expired());
    EXPECT_TRUE(editing.expired());
    for (const auto& v : window->subviews()) EXPECT_NE(v->identifier(), "pickerLayer");
}

}  // namespace
}  // namespace orvi::test
