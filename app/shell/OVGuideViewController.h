// The guide shown on the first launch after every new build: three full-screen pages swiped
// sideways (a picture and a line of text each, the same in every interface language), three
// dots that follow the page, and on the last page the red button "立即体验", which marks the
// guide as seen ("firstLaunch" YES) and asks for the real root: the tab bar when a session with a
// device is stored, else the sign-in screen with an empty account field. Portrait only.
#pragma once

#include "app/common/OVNavigationController.h"
#include "app/shell/OVGruideSubView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "ui/popups/OVButton.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVGuideViewController : public platform::ViewController, public platform::ScrollViewDelegate {
public:
    static constexpr int64_t kPages = 3;

    std::string className() const override { return "OVGuideViewController"; }
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override {
        return platform::InterfaceOrientationMaskPortrait;
    }

    void viewDidLoad() override;
    void initScrollView();
    void initContentView();
    void initPageControl();
    void setContent();
    // The dot of the whole screens scrolled past (clamped to the three pages).
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void goonButtonAction();
    void configVC();
    void resetAllP();
    static std::shared_ptr<OVNavigationController> getLoginController();

    std::shared_ptr<platform::ScrollView> scrollView() const { return scrollView_.lock(); }
    std::shared_ptr<platform::View> contentView() const { return contentView_.lock(); }
    std::shared_ptr<platform::PageControl> pageControl() const { return pageControl_.lock(); }
    const std::optional<std::vector<std::string>>& dataSourceImage() const { return dataSourceImage_; }
    const std::optional<std::vector<std::string>>& dataSourceContent() const { return dataSourceContent_; }
    const std::optional<std::vector<std::shared_ptr<OVGruideSubView>>>& subViewArr() const {
        return subViewArr_;
    }
    std::shared_ptr<OVRedButton> goonButton() const { return goonButton_.lock(); }

private:
    std::weak_ptr<platform::ScrollView> scrollView_;
    std::weak_ptr<platform::View> contentView_;
    std::weak_ptr<platform::PageControl> pageControl_;
    std::weak_ptr<OVRedButton> goonButton_;
    std::optional<std::vector<std::string>> dataSourceImage_;
    std::optional<std::vector<std::string>> dataSourceContent_;
    std::optional<std::vector<std::shared_ptr<OVGruideSubView>>> subViewArr_;
};
