// The learning-centre tab (the middle tab when the reduced variant is off): the teacher and
// institution home pages the service keeps for the signed-in user (rows 123.5 high). A tap opens
// the home page; a swipe offers "删除" after a confirmation. Its bar holds a wide search field
// (on the navigation bar itself, while the tab shows) that presents the search screen, and a QR
// button that shows the QR pop-up. The first empty load of an app run shows the help overlay
// (`OVLCPopView`, "firstLC"). "learningrefesh" reloads the list.
//
//   auto lc = std::make_shared<OVLCViewController>();   // the tab bar does this once
//
// Loads and deletes need a reachable network ("请检查网络连接"); a delete counts only with errorcode
// 0 (D12); a page without a `user_id` is not sent for deletion. Main thread only.
#pragma once

#include "app/home/OVHomePageModel.h"
#include "app/home/SessionOffListener.h"
#include "app/shell/OVTableViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ProgressHUD.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The help overlay: the two bar entries drawn at their places, an arrow from the QR button to a
// picture that invites a scan, a text and the done button. Shown from the learning centre it is
// given where the bar's search field and QR image are (window coordinates) and draws its pictures
// over them; without them it uses the phone's fixed places.
class OVLCPopView : public OVPopShadowView {
public:
    explicit OVLCPopView(platform::Rect frame = {});
    static std::shared_ptr<OVLCPopView> create() { return std::make_shared<OVLCPopView>(); }
    std::string className() const override { return "OVLCPopView"; }

    static constexpr const char* kText =
        "如果您在使用软件产品的过程中有任何疑问或建议，技术支持为您答疑解惑。";

    const std::shared_ptr<platform::View>& container() const { return container_; }
    const std::shared_ptr<platform::ImageView>& searchImageView() const { return searchImageView_; }
    const std::shared_ptr<platform::ImageView>& codeBtnImageView() const { return codeBtnImageView_; }
    const std::shared_ptr<platform::ImageView>& codeImageView() const { return codeImageView_; }
    const std::shared_ptr<platform::ImageView>& lineImageView() const { return lineImageView_; }
    const std::shared_ptr<platform::Label>& contentLB() const { return contentLB_; }
    const std::shared_ptr<OVButton>& doneBtn() const { return doneBtn_; }

    // The real search field and QR image, in the coordinates of the view the overlay fills.
    void anchorTo(platform::Rect searchField, platform::Rect codeImage) {
        searchField_ = searchField;
        codeImage_ = codeImage;
    }
    // The white field inside the search picture, in points: it starts 18 below the picture's top
    // and ends 20 above its bottom, across the picture's whole width.
    static constexpr double kFieldTop = 18, kFieldBottom = 20;

    void subViewLayout() override;
    void changeLayoutAnimate() override;
    void doneAction() { hidden(); }

private:
    std::optional<platform::Rect> searchField_, codeImage_;
    std::shared_ptr<platform::View> container_;
    std::shared_ptr<platform::ImageView> searchImageView_;
    std::shared_ptr<platform::ImageView> codeBtnImageView_;
    std::shared_ptr<platform::ImageView> codeImageView_;
    std::shared_ptr<platform::ImageView> lineImageView_;
    std::shared_ptr<platform::Label> contentLB_;
    std::shared_ptr<OVButton> doneBtn_;
};

class OVLCViewController : public OVTableViewController {
public:
    static constexpr double kRowHeight = 123.5;
    static constexpr const char* kFirstLC = "firstLC";

    ~OVLCViewController() override;
    std::string className() const override { return "OVLCViewController"; }

    const std::shared_ptr<OVButton>& searchButton() const { return searchButton_; }
    const std::shared_ptr<OVButton>& codeButton() const { return codeButton_; }
    std::vector<OVHomePageModel> pages() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    platform::StatusBarStyle preferredStatusBarStyle() const override {
        return platform::StatusBarStyle::LightContent;
    }

    void headerWithRefresh() override;
    // Asks, then deletes the row's page (the row is removed by identity when the service agrees).
    void deletePagele(const Row& row);
    void firstShowView();
    void showSearchVC();
    void showCodeView();

    // Table.
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return kRowHeight; }
    void didSelectRow(platform::TableView&, platform::IndexPath) override;
    std::vector<platform::TableViewRowAction> editActionsForRow(platform::TableView&,
                                                                platform::IndexPath) override;

    // Empty page.
    std::shared_ptr<platform::Image> imageForEmptyDataSet(platform::ScrollView&) override;
    std::optional<platform::AttributedString> descriptionForEmptyDataSet(platform::ScrollView&) override;
    std::shared_ptr<platform::Image> buttonImageForEmptyDataSet(platform::ScrollView&,
                                                                unsigned state) override;
    std::optional<platform::Color> backgroundColorForEmptyDataSet(platform::ScrollView&) override;
    double spaceHeightForEmptyDataSet(platform::ScrollView&) override { return 0; }
    void emptyDataSetDidTapButton(platform::ScrollView&, platform::Button&) override { headerWithRefresh(); }

private:
    std::weak_ptr<OVLCViewController> weakLC();
    void createSearchBtn();
    void createCodeBtn();
    void placeSearchButton();
    void keepBelowBar();
    void endRefreshing();

    std::shared_ptr<OVButton> searchButton_;
    std::shared_ptr<OVButton> codeButton_;
    std::shared_ptr<platform::ProgressHUD> hud_;
    platform::NotificationCenter::Token token_{};
    SessionOffListener listener_;
};
