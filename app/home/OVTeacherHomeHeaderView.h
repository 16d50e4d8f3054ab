// The section header of home-page results: a grey top band, the title "主页" and an optional
// "查看全部" with an arrow (`showbtn:`), which runs `didBlock` when it is set. The search screen
// registers it under "OVTeacherHomeHeaderView".
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>
#include <string>

class OVTeacherHomeHeaderView : public platform::TableViewHeaderFooterView {
public:
    static constexpr const char* kIdentifier = "OVTeacherHomeHeaderView";
    explicit OVTeacherHomeHeaderView(const std::string& reuseIdentifier = kIdentifier);
    std::string className() const override { return "OVTeacherHomeHeaderView"; }

    std::function<void()> didBlock;
    // Shows or hides "查看全部" and its arrow together.
    void showbtn(bool show);
    void setTitleText(const std::string& text);
    void allBtnAction();

    const std::shared_ptr<platform::View>& topLine();
    const std::shared_ptr<platform::Label>& titleLB();
    const std::shared_ptr<OVButton>& allBtn();
    const std::shared_ptr<platform::ImageView>& arrowImage();

private:
    std::shared_ptr<platform::View> topLine_;
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<OVButton> allBtn_;
    std::shared_ptr<platform::ImageView> arrowImage_;
};
