// The certification edit form: rows filled from the stored record by its type, the category kept
// by the form, an empty category list, and a form without a record.
#include "app/profile/OVEditPerAndinsViewController.h"

#include "app/profile/OVPopPickerView.h"
#include "app/tests/ProfileTestSupport.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Loads a stored certification record into the edit form and follows it through display, category
// picking and submission. A test sets the service's record first and calls open after that, since
// the form fetches the record when it is shown. The record's type selects one of two tables, and
// the helpers read rows through the matching one. The category exists twice, as text in row 1 and
// as an id held by the form, so tests compare the cell with getInfo after each confirmation.
class EditFormTest : public ProfileTest {
protected:
    std::shared_ptr<OVEditPerAndinsViewController> open() {
        form = push<OVEditPerAndinsViewController>();
        // The progress indicator disappears when the load has ended, whether it succeeded or was
        // refused, so this wait also suits the test without a record.
        loopback::runUntil([&] { return platform::ProgressHUD::HUDsForView(*form->view()).empty(); });
        window->layoutIfNeeded();
        return form;
    }
    std::shared_ptr<OVPersonalAndInstutionCell> cell(bool person, int row) {
        auto& table = person ? form->personalTableView() : form->institutionTableView();
        // The cast gives null when the table has no cell for the row; shownRows turns that into a
        // readable text instead of crashing.
        return std::dynamic_pointer_cast<OVPersonalAndInstutionCell>(table->cellForRow({0, row}));
    }
    std::vector<std::string> shownRows(bool person) {
        std::vector<std::string> texts;
        // The institution table has one row more: the institution's name comes first and the
        // contact's name moves to row 3.
        for (int row = 0; row < (person ? 5 : 6); ++row) {
            auto c = cell(person, row);
            texts.push_back(c ? c->rightL()->text() : "(no cell)");
            if (c) {
                EXPECT_EQ(c->rightL()->placeholder(), "");
            }
        }
        return texts;
    }
    void confirmPicker(int wheelRow, bool cancel = false) {
        form->showPopPicker();
        std::shared_ptr<OVPopPickerView> picker;
        for (auto& v : form->view()->subviews())
            if (auto p = std::dynamic_pointer_cast<OVPopPickerView>(v)) picker = p;
        // A failed assertion in a helper leaves the helper alone and the calling test goes on, so
        // its later checks may fail as a consequence.
        ASSERT_TRUE(picker);
        // The wheel has no rows until the categories are loaded, so turning it has to wait for the
        // picker's indicator to go.
        ASSERT_TRUE(loopback::runUntil([&] { return !picker->loadingHUD(); }));
        // Row 0 is where the wheel already stands. Not turning it also keeps the helper usable
        // with an empty list.
        if (wheelRow > 0) picker->pickerView()->spin(wheelRow, 0);
        cancel ? picker->didCancleBtn() : picker->didTrueBtn();
        ASSERT_TRUE(loopback::runUntil([&] { return !picker->superview(); }));
    }
    platform::Json record(int authType) { return certificationRecord(authType); }
    std::shared_ptr<OVEditPerAndinsViewController> form;
};

TEST_F(EditFormTest, RowsFollowTheRecordsType) {
    api.certifications().setRecord(api.account().userId, record(1));
    open();
    EXPECT_EQ(form->title(), "认证信息");
    EXPECT_TRUE(form->institutionTableView()->isHidden());
    EXPECT_TRUE(form->label()->isHidden());
    EXPECT_EQ(shownRows(true), (std::vector<std::string>{"张三", "兴趣爱好", "北京市北京市东城区",
                                                         "13912345678", "zhang@orvi.cn"}));
    EXPECT_EQ(form->getInfo(), (platform::Json{{"auth_type", 1},
                                               {"contact_name", "张三"},
                                               {"category_id", 3},
                                               {"area", "北京市北京市东城区"},
                                               {"phone_num", "13912345678"},
                                               {"email", "zhang@orvi.cn"}}));
    ViewSnapshot(*window, "certification-edit-person");

    // Type 0 is shown in the institution table just like type 2, and getInfo reports 2 for both,
    // so the 0 is never sent back.
    for (int type : {2, 0}) {
        SCOPED_TRACE(type);
        // The earlier form is popped because a form keeps the record it has loaded; the new type
        // shows only in a new one.
        nav->popViewController(false);
        api.certifications().setRecord(api.account().userId, record(type));
        open();
        EXPECT_FALSE(form->institutionTableView()->isHidden());
        EXPECT_FALSE(form->label()->isHidden());
        EXPECT_EQ(shownRows(false), (std::vector<std::string>{"橙子学堂", "兴趣爱好", "北京市北京市东城区",
                                                              "张三", "13912345678", "zhang@orvi.cn"}));
        EXPECT_EQ(form->getInfo()["auth_type"], 2);
    }
    ViewSnapshot shot(*window, "certification-edit-institution");
    EXPECT_TRUE(shot.showsContent(*cell(false, 0)->rightL()));
    EXPECT_TRUE(shot.showsContent(*form->organizationDoneBtn()));
}

TEST_F(EditFormTest, TheFormsCategoryFollowsTheConfirmedRow) {
    api.certifications().setRecord(api.account().userId, record(2));
    open();
    confirmPicker(4, true);  // turned, then cancelled: nothing changes
    EXPECT_EQ(cell(false, 1)->rightL()->text(), "兴趣爱好");
    EXPECT_EQ(form->getInfo()["category_id"], 3);
    // Wheel row 1 carries the id 2, so the id has to come from the category itself and not from
    // the row number.
    confirmPicker(1);
    EXPECT_EQ(cell(false, 1)->rightL()->text(), "语言学习");
    EXPECT_EQ(form->getInfo()["category_id"], 2);

    // An empty list: row 1 emptied, id 0, and the check stops there.
    api.certifications().setCategories(platform::Json::array());
    confirmPicker(0);
    EXPECT_EQ(cell(false, 1)->rightL()->text(), "");
    EXPECT_EQ(form->getInfo()["category_id"], 0);
    // Older messages are cleared so that the list read below holds only what this tap produces.
    hideHUDs();
    platform::touch::tap(*form->organizationDoneBtn());
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"请填写未填项"}));
    EXPECT_EQ(count(kAuthPath), 0u);
}

TEST_F(EditFormTest, APersonResubmissionRefreshesAndOpensTheReviewPage) {
    api.certifications().setRecord(api.account().userId, record(1));
    open();
    // Nothing was edited, so the values filled in from the record must pass the form's own checks
    // as they are.
    platform::touch::tap(*form->personalDoneBtn());
    ASSERT_TRUE(
        loopback::runUntil([&] { return nav->topViewController()->className() == "OVAuditViewController"; }));
    EXPECT_EQ(posted, (std::vector<std::string>{"MineControllerRefresh"}));
    EXPECT_EQ(bodies(kAuthPath).back()["auth_type"], 1);
}

TEST_F(EditFormTest, WithoutARecordNothingCanBeSubmitted) {
    // The refusal covers the form's load and is lifted right after it, so the picker can still
    // fetch its categories and the form alone lacks a record.
    api.certifications().refuse(5);
    open();
    api.certifications().refuse(0);
    EXPECT_FALSE(form->authinfoModel());
    EXPECT_FALSE(form->institutionTableView()->isHidden());
    EXPECT_EQ(shownRows(false), std::vector<std::string>(6, ""));
    // A category confirmed has nowhere to go; the region goes to the shown table.
    confirmPicker(0);
    EXPECT_EQ(cell(false, 1)->rightL()->text(), "");
    form->changeLocaleStrAction("北京市");
    EXPECT_EQ(cell(false, 2)->rightL()->text(), "北京市");
    // Every row but the category's is now filled. Row 1 cannot be, as there is no record to take
    // the category, and this one gap is enough to stop the submission.
    for (auto [row, text] : {std::pair{0, "橙子学堂"}, {3, "张三"}, {4, "13912345678"}, {5, "zhang@orvi.cn"}})
        cell(false, row)->rightL()->typeText(text);
    form->tapAction();
    hideHUDs();
    platform::touch::tap(*form->organizationDoneBtn());
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"请填写未填项"}));
    EXPECT_EQ(count(kAuthPath), 0u);
}

}  // namespace
}  // namespace orvi::test
