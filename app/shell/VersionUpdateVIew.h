// The update prompt: a 280 × 330 card (picture "Group", corner radius 10) that drops in from above
// the screen (0.25 s) to 50 × screen height / 667 above the centre with a shake, over a half-black
// dim layer. It shows the header "【新版本特性】", the release notes one row each, the update button
// ("updateBtn", 130 × 44 on the card's bottom) and, 35 below the card, the close button ("关闭",
// 36 × 36) only once the service has said that the installed build is not below its minimum (a
// request that never answers leaves it hidden). The update button runs GoTOAppstoreBlock and then
// closes the prompt; closing slides the card below the screen (0.25 s), removes both layers and
// runs removeUpdateViewBlock. Texts are shown as written.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VersionUpdateVIew : public platform::ImageView,
                          public platform::TableViewDataSource,
                          public platform::TableViewDelegate {
public:
    static constexpr double kWidth = 280;
    static constexpr double kHeight = 330;
    static constexpr double kDuration = 0.25;
    static constexpr const char* kShakeKey = "shake";

    // Builds the card, shows it in the key window and asks for the minimum build.
    static std::shared_ptr<VersionUpdateVIew> initWith(const std::string& title,
                                                       std::vector<std::string> describe);
    VersionUpdateVIew();
    std::string className() const override { return "VersionUpdateVIew"; }

    std::function<void()> removeUpdateViewBlock;
    std::function<void()> GoTOAppstoreBlock;

    platform::Rect getViewFrame() const;
    void loadData(const std::string& title);
    void show();
    void checkMinVersion();
    void goToAppStore();
    void removeView();

    const std::shared_ptr<platform::Label>& titleLable();
    const std::shared_ptr<platform::TableView>& describeTableView() const { return describeTableView_; }
    const std::vector<std::string>& DescribeArr() const { return DescribeArr_; }
    const std::shared_ptr<platform::Button>& laterBt() const { return laterBt_; }
    const std::shared_ptr<platform::Button>& rightNowBt() const { return rightNowBt_; }
    const std::shared_ptr<platform::View>& backView() const { return backView_; }

    int64_t numberOfRows(platform::TableView&, int64_t) override { return int64_t(DescribeArr_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath ip) override;
    void configCellSubViews(platform::TableViewCell& cell, int64_t index);

private:
    void build(const std::string& title, std::vector<std::string> describe);
    void placeLaterButton();

    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::TableView> describeTableView_;
    std::vector<std::string> DescribeArr_;
    std::shared_ptr<platform::Button> laterBt_;
    std::shared_ptr<platform::Button> rightNowBt_;
    std::shared_ptr<platform::View> backView_;
};
