// The nib rows of the home-page lists: OVTeachCourseCell and OVTeacherHomeCell.
#include "app/common/NibCell.h"
#include "app/home/OVTeachCourseCell.h"
#include "app/home/OVTeacherHomeCell.h"
#include "app/payments/OVUserBalance.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageLoader.h"
#include "ui/extensions/ImageNames.h"

#include <fmt/format.h>

// ---- OVTeachCourseCell ---------------------------------------------------------------------------

std::shared_ptr<OVTeachCourseCell> OVTeachCourseCell::create() {
    // Only loads the nib. The outlets are fetched in awakeFromNib, so a cell made any other way
    // has none, and setModel then stores the model but draws nothing.
    return platform::Nib::loadOwnClass<OVTeachCourseCell>(kIdentifier, platform::Bundle::mainBundle());
}

// Only an exact zero reads as free. A price of 1, the smallest above it, already takes the "¥ "
// branch.
std::string OVTeachCourseCell::priceText(int32_t hundredths) {
    return hundredths == 0 ? std::string("免费") : "¥ " + orvi::coursePriceText(hundredths);
}

// An end time of 0 marks a course without an end, and its chapter numbers are then ignored.
// Otherwise index 3 of 12 chapters gives "3/12节课".
std::string OVTeachCourseCell::lessonText(const OVRoomModel& course) {
    if (course.course_chapter_end_time == 0) return "长期课程";
    return fmt::format("{}/{}节课", course.course_chapter_index, course.course_chapter_num);
}

// Looks up the outlets by name and gives them their fixed look; what depends on the course is left
// to setModel. The names in the moveNibOutletsToContent list repeat those of the lookups, so
// renaming an outlet means changing both. Each outlet is tested before use, and one that is absent
// just leaves its part of the row unstyled.
void OVTeachCourseCell::awakeFromNib() {
    courseImageView_ = platform::Nib::outlet<platform::ImageView>(*this, "courseImageView");
    teacherHeadImageView_ = platform::Nib::outlet<platform::ImageView>(*this, "teacherHeadImageView");
    courseTitleLB_ = platform::Nib::outlet<platform::Label>(*this, "courseTitleLB");
    priceLB_ = platform::Nib::outlet<platform::Label>(*this, "priceLB");
    teacherNameLB_ = platform::Nib::outlet<platform::Label>(*this, "teacherNameLB");
    classLB_ = platform::Nib::outlet<platform::Label>(*this, "classLB");
    signUPImage_ = platform::Nib::outlet<platform::ImageView>(*this, "signUPImage");
    signUPLB_ = platform::Nib::outlet<platform::Label>(*this, "signUPLB");
    moveNibOutletsToContent(*this, {"courseImageView", "teacherHeadImageView", "courseTitleLB", "priceLB",
                                    "teacherNameLB", "classLB", "signUPImage", "signUPLB"});
    if (auto cover = courseImageView()) {
        // The radius alone does not cut an image view's picture; the corners look round only
        // together with the clipping set next.
        cover->layer().cornerRadius = 2;
        cover->setClipsToBounds(true);
    }
    if (auto avatar = teacherHeadImageView()) {
        // A radius of 9 makes a full circle only if the picture is 18 points on each side, so the
        // two sizes must change together.
        avatar->layer().cornerRadius = 9;
        avatar->setClipsToBounds(true);
    }
    if (auto title = courseTitleLB()) {
        title->setFont(platform::Font::systemFont(15));
        title->setTextColor(Extend::colorWithHexString("333333"));
    }
    if (auto price = priceLB()) {
        price->setFont(platform::Font::systemFont(15));
        price->setTextColor(Extend::colorWithHexString("cd3131"));
    }
    for (auto label : {teacherNameLB(), classLB()}) {
        if (!label) continue;
        label->setFont(platform::Font::systemFont(12));
        label->setTextColor(Extend::colorWithHexString("999999"));
    }
    // The name and the count share font and colour from the loop above; only the count is set
    // against the right edge.
    if (auto count = classLB()) count->setTextAlignment(platform::TextAlignment::Right);
    // The mark's picture and text never vary, so they are set once here, and later calls only hide
    // or show them.
    if (auto mark = signUPImage()) mark->setImage(platform::Image::named(ImageNames::app("已报名")));
    if (auto mark = signUPLB()) {
        mark->setText("已报名");
        mark->setFont(platform::Font::systemFont(12));
        mark->setTextColor(Extend::colorWithHexString("cd3131"));
    }
    // The mark starts hidden, so a row that has no model yet does not claim a sign-up.
    showSinUP(false);
}

// Rows are reused, so each part is written on every call. An absent text becomes "", which clears
// what the previous course left in the label instead of keeping it.
void OVTeachCourseCell::setModel(const OVRoomModel& model) {
    model_ = model;
    if (auto cover = courseImageView())
        platform::WebCache::setImageWithURL(*cover, model.course_thumb_url.value_or(""),
                                            platform::Image::named(ImageNames::app("预加载")));
    if (auto avatar = teacherHeadImageView())
        platform::WebCache::setImageWithURL(*avatar, model.user_avatar_url.value_or(""),
                                            platform::Image::named(ImageNames::app("头像")));
    if (auto title = courseTitleLB()) title->setText(model.course_title.value_or(""));
    if (auto price = priceLB()) price->setText(priceText(model.course_now_price));
    if (auto name = teacherNameLB()) name->setText(model.speaker_user_name.value_or(""));
    if (auto count = classLB()) count->setText(lessonText(model));
    // Called for both outcomes, because a reused row may still show the mark of another course.
    // Any value of ordered other than 1 hides it.
    showSinUP(model.ordered == 1);
}

// Text and picture form one mark and must change together.
void OVTeachCourseCell::showSinUP(bool show) {
    if (auto mark = signUPLB()) mark->setHidden(!show);
    if (auto mark = signUPImage()) mark->setHidden(!show);
}

// ---- OVTeacherHomeCell ---------------------------------------------------------------------------

std::shared_ptr<OVTeacherHomeCell> OVTeacherHomeCell::create() {
    return platform::Nib::loadOwnClass<OVTeacherHomeCell>(kIdentifier, platform::Bundle::mainBundle());
}

// Follows the same steps as the course row: look up the outlets, move them to the content, then
// style those that were found. The avatar's radius of 22 gives a circle for a picture of 44 by 44
// points.
void OVTeacherHomeCell::awakeFromNib() {
    headImage_ = platform::Nib::outlet<platform::ImageView>(*this, "headImage");
    teacherNameLB_ = platform::Nib::outlet<platform::Label>(*this, "teacherNameLB");
    contentLB_ = platform::Nib::outlet<platform::Label>(*this, "contentLB");
    moveNibOutletsToContent(*this, {"headImage", "teacherNameLB", "contentLB"});
    if (auto avatar = headImage()) {
        avatar->layer().cornerRadius = 22;
        avatar->setClipsToBounds(true);
    }
    if (auto name = teacherNameLB()) {
        name->setFont(platform::Font::systemFont(15));
        name->setTextColor(Extend::colorWithHexString("333333"));
    }
    if (auto intro = contentLB()) {
        intro->setFont(platform::Font::systemFont(12));
        intro->setTextColor(Extend::colorWithHexString("999999"));
    }
}

// The fields of this model are plain strings that are empty when the service left them out, so no
// fallback values are needed here, and a missing name or introduction clears the reused label.
void OVTeacherHomeCell::setModel(const OVHomePageModel& model) {
    model_ = model;
    if (auto avatar = headImage())
        platform::WebCache::setImageWithURL(*avatar, model.user_avatar_url,
                                            platform::Image::named(ImageNames::app("机构占位图")));
    if (auto name = teacherNameLB()) name->setText(model.home_page_name);
    if (auto intro = contentLB()) intro->setText(model.user_info);
}
