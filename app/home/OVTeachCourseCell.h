// A course row of a home-page list: cover, speaker avatar, title, price ("免费" or "¥ 123.45",
// exact), speaker name, lesson count ("3/10节课", or "长期课程" for a course without an end) and the
// signed-up mark (label and picture, shown only for `ordered` 1). Made from the nib
// "OVTeachCourseCell" of the main bundle.
#pragma once

#include "foundation/records/OVRoomModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>

class OVTeachCourseCell : public platform::TableViewCell, public platform::NibAwaking {
public:
    static constexpr const char* kIdentifier = "OVTeachCourseCell";
    // A row from the nib; nothing when the nib is missing or broken (logged).
    static std::shared_ptr<OVTeachCourseCell> create();
    OVTeachCourseCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
    std::string className() const override { return "OVTeachCourseCell"; }

    // "免费" for 0, else "¥ " and the price with two decimals (hundredths, exact).
    static std::string priceText(int32_t hundredths);
    // "%d/%d节课" of index and number when the course has an end, else "长期课程".
    static std::string lessonText(const OVRoomModel& course);

    const std::optional<OVRoomModel>& model() const { return model_; }
    void setModel(const OVRoomModel& model);
    void showSinUP(bool show);

    void awakeFromNib() override;

    std::shared_ptr<platform::ImageView> courseImageView() const { return courseImageView_.lock(); }
    std::shared_ptr<platform::ImageView> teacherHeadImageView() const { return teacherHeadImageView_.lock(); }
    std::shared_ptr<platform::Label> courseTitleLB() const { return courseTitleLB_.lock(); }
    std::shared_ptr<platform::Label> priceLB() const { return priceLB_.lock(); }
    std::shared_ptr<platform::Label> teacherNameLB() const { return teacherNameLB_.lock(); }
    std::shared_ptr<platform::Label> classLB() const { return classLB_.lock(); }
    std::shared_ptr<platform::ImageView> signUPImage() const { return signUPImage_.lock(); }
    std::shared_ptr<platform::Label> signUPLB() const { return signUPLB_.lock(); }

private:
    std::weak_ptr<platform::ImageView> courseImageView_, teacherHeadImageView_, signUPImage_;
    std::weak_ptr<platform::Label> courseTitleLB_, priceLB_, teacherNameLB_, classLB_, signUPLB_;
    std::optional<OVRoomModel> model_;
};
