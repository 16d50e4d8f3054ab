// The about screen, pushed from the settings: a 200-point header with the logo "logoVelmar"
// (132 × 68, 76 below the header's top) and "V " with the app's short version below it in cd3131,
// an empty list (no information rows are offered), and the maker's line in a footer at the bottom
// of the screen. The screen answers the navigation controller's swipe-back gesture as its
// delegate, so a swipe from the left edge still pops it beside the back button.
#pragma once

#include "app/common/OVBaseViewController.h"
#include "app/profile/MineModel.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <vector>

class MineSettingAboutController : public OVBaseViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate {
public:
    static constexpr double kHeaderHeight = 200;
    static constexpr double kRowHeight = 50;

    std::string className() const override { return "MineSettingAboutController"; }
    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::vector<MineModel>& dataArray() const { return dataArray_; }
    const std::shared_ptr<platform::View>& headerView();
    const std::shared_ptr<platform::View>& footerView();
    std::shared_ptr<platform::Label> footerLabel() const { return footerLabel_.lock(); }
    std::shared_ptr<platform::Label> versionLabel() const { return versionLabel_.lock(); }
    std::shared_ptr<platform::ImageView> logoView() const { return logoView_.lock(); }

    void back();

    int64_t numberOfRows(platform::TableView&, int64_t) override { return int64_t(dataArray_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return kRowHeight; }
    void didSelectRow(platform::TableView& table, platform::IndexPath ip) override {
        table.deselectRow(ip, false);
    }

private:
    void prepareTableView();
    void prepareFooterView();

    std::shared_ptr<platform::TableView> tableView_;
    std::vector<MineModel> dataArray_;
    std::shared_ptr<platform::View> headerView_, footerView_;
    std::weak_ptr<platform::Label> footerLabel_, versionLabel_;
    std::weak_ptr<platform::ImageView> logoView_;
};
