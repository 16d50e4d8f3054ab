// The core the two certification forms share (OVPersonalAndInstitutionViewController, the first
// submission, and OVEditPerAndinsViewController, the corrected one): the institution table (6 rows)
// and the person table (5 rows) of OVPersonalAndInstutionCell rows 64 high at y 34 of the page,
// each with a red "提交审核" button in its footer; the hint over the institution rows; the category
// and region pickers of rows 1 and 2; the clear overlay over the window while a field is edited;
// the row check, the request body and the submission; the connection listener.
//
// Row values live in the form (one list per table), not in the reused cells, so each table keeps
// its own texts whatever the table does with its cells.
//
// Each table keeps its own category, the one its row 1 shows: a category confirmed on one side is
// never what the other side sends.
//
// Submission: the check over the shown table, then {auth_type, the rows' keys in order, category_id
// from the shown side's category (0 without one)} to "api/usercenterauth/auth.do". Only an accepted reply
// (an object with errorcode 0) opens the under-review page, a person's after "MineControllerRefresh";
// one submission runs at a time.
#pragma once

#include "app/profile/OVCatalogQueryModel.h"
#include "app/profile/OVPersonalAndInstutionCell.h"
#include "platform/core/OwnedTimer.h"
#include "platform/json/Json.h"
#include "platform/net/HttpTypes.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/popups/OVButton.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::profile {

// What the certification pages share besides the row cell:
// the row titles (localised) of a person's five rows or an institution's six;
std::vector<std::string> certificationTitles(bool person);
// a tap recogniser that selects the row under a finger (the platform's table selects rows only
// through tapRow; the rows' fields take their own taps);
void selectRowsOnTap(const std::shared_ptr<platform::TableView>& table);
// the clear 200 × 100 table footer holding a red "提交审核" button 360 × 50 in its centre, made into
// `button`, whose touch runs `action`.
std::shared_ptr<platform::View> submitFooter(std::shared_ptr<OVRedButton>& button,
                                             std::function<void()> action);

class CertificationForm : public platform::ViewController,
                          public platform::TableViewDataSource,
                          public platform::TableViewDelegate,
                          public platform::TextFieldDelegate,
                          public ConnectDelegate {
public:
    static constexpr double kTableTop = 34;
    static constexpr double kOverlayBottomGap = 275;
    static constexpr int kInstitutionRows = 6;
    static constexpr int kPersonRows = 5;

    ~CertificationForm() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // The bar's look again: a screen pushed onto a stack joins it only after viewWillAppear.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    platform::StatusBarStyle preferredStatusBarStyle() const override {
        return platform::StatusBarStyle::LightContent;
    }

    // Views.
    const std::shared_ptr<platform::TableView>& institutionTableView() const { return institutionTableView_; }
    const std::shared_ptr<platform::TableView>& personalTableView() const { return personalTableView_; }
    const std::shared_ptr<OVRedButton>& organizationDoneBtn() const { return organizationDoneBtn_; }
    const std::shared_ptr<OVRedButton>& personalDoneBtn() const { return personalDoneBtn_; }
    const std::shared_ptr<platform::Label>& label() const { return label_; }
    // The editing overlay on the window while a field is edited, else nothing.
    std::shared_ptr<platform::View> registerView() const { return registerView_.lock(); }
    // Titles of the person rows and of the institution rows.
    const std::vector<std::string>& dateSource() const { return dateSource_; }
    const std::vector<std::string>& mechanismArr() const { return mechanismArr_; }
    // The category a side holds (what its row 1 shows and its submission sends).
    const std::optional<OVCatalogQueryModel>& catalogQueryModel(bool person) const {
        return categories_[person ? 1 : 0];
    }

    // Which table shows (and what a submission sends): the person's or the institution's.
    virtual bool showsPerson() const = 0;
    // The value of a row of either table.
    const std::string& rowText(bool person, int row) const;
    void setRowText(bool person, int row, std::string text);
    // The request key of a row.
    static const char* rowKey(bool person, int row);

    void initTableViewData();
    void tableviewUI();
    // YES: the person table and no hint; NO: the institution table and the hint.
    void showPersonalTable(bool person);
    void addHintLabel();
    // Opens the category picker / the region picker in the form's view.
    void showPopPicker();
    void showRegionPicker();
    // A region text for row 2 of the shown table.
    virtual void changeLocaleStrAction(const std::string& area);

    bool checkInfo();
    platform::Json getInfo() const;
    void completeBtnAction();
    // Ends editing and takes the overlay away.
    void tapAction();

    // Table.
    int64_t numberOfRows(platform::TableView& table, int64_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override {
        return OVPersonalAndInstutionCell::kRowHeight;
    }
    void didSelectRow(platform::TableView&, platform::IndexPath ip) override;

    // Fields.
    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;

    void onSessionOff() override;

protected:
    // The prompt of a row, or nothing.
    virtual std::optional<std::string> promptFor(bool person, int row) const = 0;
    // The category the picker confirmed on a side (nothing for an empty list): keeps it as that
    // side's choice and answers the text for its row 1.
    virtual std::string confirmCategory(bool person, const std::optional<OVCatalogQueryModel>& category) = 0;
    std::optional<OVCatalogQueryModel>& heldCategory(bool person) { return categories_[person ? 1 : 0]; }
    // Shows the bar with the red picture (and what a form puts into it); from viewWillAppear and
    // viewDidAppear.
    virtual void dressBar();
    // Whether a field may start editing.
    virtual bool fieldMayBeginEditing(platform::TextField&) { return true; }
    // The back button with the white arrow, as the left item.
    void addWhiteBackButton();

    std::array<std::optional<OVCatalogQueryModel>, 2> categories_;  // institution, person

private:
    bool isPersonTable(const platform::TableView& table) const { return &table == personalTableView_.get(); }
    std::shared_ptr<platform::TableView> makeTable();
    void rowFieldChanged(platform::TextField& field);
    void submitted(std::optional<platform::Json> reply, const std::optional<platform::NetError>& error,
                   bool person);
    void removeOverlay();
    std::shared_ptr<orvi::ManagerListener> asListener();

    std::shared_ptr<platform::TableView> institutionTableView_, personalTableView_;
    std::shared_ptr<OVRedButton> organizationDoneBtn_, personalDoneBtn_;
    std::shared_ptr<platform::Label> label_;
    std::weak_ptr<platform::View> registerView_;
    std::vector<std::string> dateSource_, mechanismArr_;
    std::array<std::string, kPersonRows> personValues_;
    std::array<std::string, kInstitutionRows> institutionValues_;
    platform::OwnedTimer submitting_;
};

}  // namespace orvi::profile
