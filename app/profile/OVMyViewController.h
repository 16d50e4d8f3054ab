// The mine tab's root screen (last tab), made with a plain initialiser. For now a shell of the app
// shell: the settings entry (the bar's "设置5" button, #settingBtn), which pushes the settings
// screen, and the password row, titled "设置密码" when the session's flag_password is "0" and
// "修改密码" otherwise, which pushes the password screen. "MineControllerRefresh" reloads the rows.
// Its header, user rows and class creation come with the profile screens.
#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

class OVMyViewController : public platform::ViewController,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate {
public:
    ~OVMyViewController() override;
    std::string className() const override { return "OVMyViewController"; }
    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::Button>& settingBtn() const { return settingBtn_; }
    // The password row's title for the stored session.
    static std::string passwordRowTitle();
    void pushSettings();
    void pushPassword();

    int64_t numberOfRows(platform::TableView&, int64_t) override { return 1; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return 54; }
    void didSelectRow(platform::TableView&, platform::IndexPath ip) override;

private:
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::Button> settingBtn_;
    std::vector<platform::NotificationCenter::Token> observers_;
};
