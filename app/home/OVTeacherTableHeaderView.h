// The header of a teacher's home-page list: avatar, name and introduction of the page, a grey band,
// then a "课程" row with "查看全部" and an arrow. "查看全部" runs `didBlock` when it is set. Subviews
// are made on first use and laid out by constraints on the content view.
#pragma once

#include "app/home/OVHomePageModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVTeacherTableHeaderView : public platform::TableViewHeaderFooterView {
public:
    explicit OVTeacherTableHeaderView(const std::string& reuseIdentifier = {});
    std::string className() const override { return "OVTeacherTableHeaderView"; }

    std::function<void()> didBlock;
    const std::optional<OVHomePageModel>& model() const { return model_; }
    void setModel(const OVHomePageModel& model);
    void setTitleText(const std::string& text);
    void allBtnAction();

    const std::shared_ptr<platform::ImageView>& headimageView();
    const std::shared_ptr<platform::Label>& teacherName();
    const std::shared_ptr<platform::Label>& content();
    const std::shared_ptr<platform::View>& centerLineView();
    const std::shared_ptr<platform::Label>& titleLB();
    const std::shared_ptr<OVButton>& allBtn();
    const std::shared_ptr<platform::ImageView>& arrowImage();
    const std::shared_ptr<platform::View>& bottomLineView();

private:
    std::optional<OVHomePageModel> model_;
    std::shared_ptr<platform::ImageView> headimageView_;
    std::shared_ptr<platform::Label> teacherName_, content_, titleLB_;
    std::shared_ptr<platform::View> centerLineView_, bottomLineView_;
    std::shared_ptr<OVButton> allBtn_;
    std::shared_ptr<platform::ImageView> arrowImage_;
};
