// The row of one home page (search results, learning centre): picture, name, introduction,
// certification tag, course count ("共有" N "门课") and followers (N "人已关注"). Made from the nib
// "OVLCCCell" of the main bundle, registered under the reuse identifier "OVLCCCell".
#pragma once

#include "app/home/OVHomePageModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"
#include "ui/extensions/ImageNames.h"

#include <memory>
#include <optional>

class OVLCCCell : public platform::TableViewCell, public platform::NibAwaking {
public:
    static constexpr const char* kIdentifier = "OVLCCCell";
    static constexpr const char* kPlaceholder = ImageNames::app("机构占位图");

    // A row from the nib; nothing when the nib is missing or broken (logged).
    static std::shared_ptr<OVLCCCell> create();
    // Registers the nib's rows with a table under "OVLCCCell".
    static void registerNib(platform::TableView& table);
    OVLCCCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
    std::string className() const override { return "OVLCCCell"; }

    const std::optional<OVHomePageModel>& model() const { return model_; }
    void setModel(const OVHomePageModel& model);

    void awakeFromNib() override;

    std::shared_ptr<platform::ImageView> titleImage() const { return titleImage_.lock(); }
    std::shared_ptr<platform::Label> titleLB() const { return titleLB_.lock(); }
    std::shared_ptr<platform::Label> contentLB() const { return contentLB_.lock(); }
    std::shared_ptr<platform::Label> categoryLB() const { return categoryLB_.lock(); }
    std::shared_ptr<platform::Label> classNumLB() const { return classNumLB_.lock(); }
    std::shared_ptr<platform::Label> reviewNum() const { return reviewNum_.lock(); }

private:
    std::weak_ptr<platform::ImageView> titleImage_;
    std::weak_ptr<platform::Label> titleLB_, contentLB_, categoryLB_, classNumLB_, reviewNum_;
    std::optional<OVHomePageModel> model_;
};
