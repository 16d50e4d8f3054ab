// The settings list of a signed-in user, pushed from the mine tab: "设置语言" (the language, shown
// as "简体中文" or "English"), "清理缓存" (the image cache's disk store in MB, "0.0 MB" shown as
// "0 MB"), "意见反馈" and "关于", each a 54-point OVMyTableViewCell, and "退出登录" in a 250-point
// footer. The cache size is read each time the screen is about to appear. Clearing asks "你确定要
// 清空缓存吗？"; an empty store only shows "您没有任何缓存", else the disk store is cleared (memory
// and other files stay) and 2.0 s under a spinner later "缓存清理成功" shows with "0 MB". Signing out
// asks "退出不会删除任何数据!" and then goes back to the sign-in screen whatever the service answers.
// "kDisplayEnglish" / "kDisplayChinese" set the language row while the screen lives.
#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/popups/OVButton.h"

#include <memory>
#include <string>
#include <vector>

class OVMySettingViewController : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate {
public:
    static constexpr double kRowHeight = 54;
    static constexpr double kFooterHeight = 250;
    static constexpr double kClearedDelaySeconds = 2.0;

    ~OVMySettingViewController() override;
    std::string className() const override { return "OVMySettingViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<platform::TableView>& tableView();
    const std::shared_ptr<OVButton>& logoutBtn();
    std::shared_ptr<platform::View> footView() const { return footView_.lock(); }
    const std::vector<std::string>& dataSource() const { return dataSource_; }
    const std::string& cacheSizeText() const { return cacheSizeText_; }
    void setCacheSizeText(const std::string& text) { cacheSizeText_ = text; }
    // The subtitle row 0 shows.
    const std::string& languageText() const { return languageText_; }

    void leaveButtonClick();
    void deleteCache();
    static bool isClearImagesCache();
    void changeTitleLBEn();
    void changeTitleLBCh();

    int64_t numberOfRows(platform::TableView&, int64_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return kRowHeight; }
    void didSelectRow(platform::TableView&, platform::IndexPath ip) override;

private:
    void creatLayout();

    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<OVButton> logoutBtn_;
    std::weak_ptr<platform::View> footView_;
    std::vector<std::string> dataSource_;
    std::string cacheSizeText_;
    std::string languageText_;
    std::vector<platform::NotificationCenter::Token> observers_;
};
