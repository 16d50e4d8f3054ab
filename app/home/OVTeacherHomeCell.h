// A home-page row: round avatar (placeholder "机构占位图"), name and introduction. Made from the nib
// "OVTeacherHomeCell" of the main bundle.
#pragma once

#include "app/home/OVHomePageModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>

class OVTeacherHomeCell : public platform::TableViewCell, public platform::NibAwaking {
public:
    static constexpr const char* kIdentifier = "OVTeacherHomeCell";
    // A row from the nib; nothing when the nib is missing or broken (logged).
    static std::shared_ptr<OVTeacherHomeCell> create();
    OVTeacherHomeCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
    std::string className() const override { return "OVTeacherHomeCell"; }

    const std::optional<OVHomePageModel>& model() const { return model_; }
    void setModel(const OVHomePageModel& model);

    void awakeFromNib() override;

    std::shared_ptr<platform::ImageView> headImage() const { return headImage_.lock(); }
    std::shared_ptr<platform::Label> teacherNameLB() const { return teacherNameLB_.lock(); }
    std::shared_ptr<platform::Label> contentLB() const { return contentLB_.lock(); }

private:
    std::weak_ptr<platform::ImageView> headImage_;
    std::weak_ptr<platform::Label> teacherNameLB_, contentLB_;
    std::optional<OVHomePageModel> model_;
};
