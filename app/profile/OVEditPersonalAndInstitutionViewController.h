// The second certification form: a stored certification in the row cells, edited and sent as a
// re-certification ("api/usercenterauth/reauth.do"). The record's type chooses the rows of both
// tables (authType 1 the person's five, any other the institution's six); the first table is the
// one on screen. Its set-up loads nothing: cataLogData (the record) and catalogQueryData (the
// categories) are run by whoever opens it; without them it shows the institution rows, titles
// only, and an empty picker.
//
// Row 1 opens the page's own category picker, a layer over the whole window (black at 0.8, a white
// panel 275 high) whose wheel writes the category at once; row 2 takes no touches. A field being
// edited puts a dimming layer over the window above the keyboard, removed by a tap on it. The
// rows' values live in the page (each as typed), so the check and the body never depend on which
// cells are on screen. The check fails on a row that holds its own title ("请填写未填项"); only an
// accepted reply (errorcode 0) opens the under-review page. The layers leave the window with the
// page.
#pragma once

#include "app/profile/OVAuthinfoModel.h"
#include "app/profile/OVCatalogQueryModel.h"
#include "platform/json/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVEditPersonalAndInstitutionViewController : public platform::ViewController,
                                                   public platform::TableViewDataSource,
                                                   public platform::TableViewDelegate,
                                                   public platform::TextFieldDelegate,
                                                   public platform::PickerViewDataSource,
                                                   public platform::PickerViewDelegate {
public:
    static constexpr double kPanelHeight = 275;
    static constexpr double kPickerButtonHeight = 30;

    ~OVEditPersonalAndInstitutionViewController() override;
    std::string className() const override { return "OVEditPersonalAndInstitutionViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The bar's look again: a pushed screen joins its stack only after viewWillAppear.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::optional<OVAuthinfoModel>& authinfoModel() const { return authinfoModel_; }
    int32_t cataId() const { return cataId_; }
    int32_t item() const { return item_; }
    const std::vector<std::string>& dateSource() const { return dateSource_; }
    const std::vector<std::string>& mechanismArr() const { return mechanismArr_; }
    const std::vector<OVCatalogQueryModel>& pickviewArr() const { return pickviewArr_; }
    const std::shared_ptr<platform::TableView>& personalTableView() const { return personalTableView_; }
    const std::shared_ptr<platform::TableView>& institutionTableView() const { return institutionTableView_; }
    const std::shared_ptr<OVRedButton>& personalDoneBtn() const { return personalDoneBtn_; }
    const std::shared_ptr<OVRedButton>& organizationDoneBtn() const { return organizationDoneBtn_; }
    const std::shared_ptr<platform::PickerView>& pickerView() const { return pickerView_; }
    const std::shared_ptr<platform::View>& blackBg() const { return blackBg_; }
    const std::shared_ptr<platform::View>& whiteBg() const { return whiteBg_; }
    const std::shared_ptr<platform::Button>& completeBtn() const { return completeBtn_; }
    const std::shared_ptr<platform::Button>& cancelBtn() const { return cancelBtn_; }
    const std::shared_ptr<platform::Label>& pickerTitle() const { return pickerTitle_; }
    // The dimming layer while a field is edited, else nothing.
    std::shared_ptr<platform::View> registerView() const { return registerView_.lock(); }
    // The spinner of a running request, else nothing.
    std::shared_ptr<platform::ProgressHUD> spinner() const { return spinner_.lock(); }

    // YES: the person's rows (authType 1).
    bool showsPerson() const;
    // The value a row of a table holds (first: the table on screen).
    const std::string& rowText(bool firstTable, int row) const;
    void setRowText(bool firstTable, int row, std::string text);

    // The record (spinner, "api/usercenterauth/authinfo.do"): kept, its values in the rows.
    void cataLogData();
    void recordArrived(OVAuthinfoModel record);
    // The categories (spinner, "api/usercenterauth/allcategory.do"), appended to the picker's.
    void catalogQueryData();

    bool checkInfo() const;
    platform::Json getInfo() const;
    void completeBtnAction();
    // A region text for row 2 of the first table (item non-zero) or the second.
    void changeLocaleStrAction(const std::string& area);
    void didCompleteBtn();
    void didClassLengthCancleBtn();
    void tapAction();

    // Table.
    int64_t numberOfRows(platform::TableView& table, int64_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return 64; }
    void didSelectRow(platform::TableView& table, platform::IndexPath ip) override;
    // Fields.
    bool textFieldShouldBeginEditing(platform::TextField&) override { return true; }
    void textFieldDidBeginEditing(platform::TextField& field) override;
    // Picker.
    int64_t numberOfComponents(platform::PickerView&) override { return 1; }
    int64_t numberOfRows(platform::PickerView& picker, int64_t component) override;
    std::optional<std::string> titleForRow(platform::PickerView&, int64_t row, int64_t component) override;
    void didSelectRow(platform::PickerView& picker, int64_t row, int64_t component) override;

private:
    std::shared_ptr<platform::TableView> makeTable(std::shared_ptr<OVRedButton>& doneBtn);
    void buildPickerLayer();
    // Shows the bar with the red picture and light status text; from viewWillAppear and
    // viewDidAppear (a pushed screen joins its stack only after viewWillAppear).
    void dressBar();
    void rowFieldChanged(platform::TextField& field);
    void submitted(const std::optional<platform::Json>& reply,
                   const std::optional<platform::NetError>& error);
    void removeDimming();
    std::shared_ptr<platform::ProgressHUD> showSpinner();

    std::optional<OVAuthinfoModel> authinfoModel_;
    int32_t cataId_ = 0;
    int32_t item_ = 0;
    std::vector<std::string> dateSource_, mechanismArr_;
    std::vector<OVCatalogQueryModel> pickviewArr_;
    std::vector<std::string> firstValues_, secondValues_;
    std::shared_ptr<platform::TableView> personalTableView_, institutionTableView_;
    std::shared_ptr<OVRedButton> personalDoneBtn_, organizationDoneBtn_;
    std::shared_ptr<platform::PickerView> pickerView_;
    std::shared_ptr<platform::View> blackBg_, whiteBg_;
    std::shared_ptr<platform::Button> completeBtn_, cancelBtn_;
    std::shared_ptr<platform::Label> pickerTitle_;
    std::weak_ptr<platform::View> registerView_;
    std::weak_ptr<platform::ProgressHUD> spinner_;
};
