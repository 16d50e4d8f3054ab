// The language screen: two rows, "简体中文" and "English" (shown as written in every language),
// the current one marked. A tap stores the row's language under "appLanguage", moves the mark,
// posts "kDisplayChinese" or "kDisplayEnglish" and then asks for a new tab-bar root, so that every
// screen is built again in the chosen language (also when the row tapped is the current one).
#pragma once

#include "app/profile/OVSettingLanguageCell.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

class OVSettingLanguageController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate {
public:
    static constexpr double kRowHeight = 54;

    std::string className() const override { return "OVSettingLanguageController"; }
    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }

    int64_t numberOfRows(platform::TableView&, int64_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return kRowHeight; }
    void didSelectRow(platform::TableView&, platform::IndexPath ip) override;

private:
    std::shared_ptr<platform::TableView> tableView_;
};
