// The approved certification, read-only (the mine tab opens it for state 2): the stored record in
// the person rows (authType 1) or the institution rows (any other type, and while no record has
// arrived), a list that takes no touches, and for a person "升级为机构" at the bottom, which asks
// for the institution's name (OVUpgradeBtnPopView) and sends it to the change-type path. Only an
// accepted change (errorcode 0) opens the under-review page; an empty name is refused with a
// message and nothing is sent.
#pragma once

#include "app/profile/OVAuthinfoModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OvAuditMessageViewController : public platform::ViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
public:
    std::string className() const override { return "OvAuditMessageViewController"; }
    void loadView() override;
    void viewDidLoad() override;

    const std::optional<OVAuthinfoModel>& authinfoModel() const { return authinfoModel_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::vector<std::string>& personalDataArr() const { return personalDataArr_; }
    const std::vector<std::string>& dateArr() const { return dateArr_; }
    const std::shared_ptr<platform::Button>& upgradeBtn() const { return upgradeBtn_; }

    // The record fetch; recordArrived with what it brings.
    void cataLogData();
    void recordArrived(OVAuthinfoModel record);
    // Opens the name pop-up over the window.
    void upgradeBtnAction();
    // The pop-up's answer: the change-type request for a name that is not blank; false (the
    // pop-up stays) for a blank one. While a change runs, a further name sends nothing.
    bool upgrade(const std::string& name);
    bool upgrading() const { return upgrading_; }

    int64_t numberOfRows(platform::TableView& table, int64_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return 64; }

private:
    bool showsPerson() const;

    std::optional<OVAuthinfoModel> authinfoModel_;
    std::shared_ptr<platform::TableView> tableView_;
    std::vector<std::string> personalDataArr_, dateArr_;
    std::shared_ptr<platform::Button> upgradeBtn_;
    bool upgrading_ = false;  // a change-type request runs
};
