/*
 * Draws one home page as a table row. A table registers the row type once through registerNib;
 * loading the nib then leads to awakeFromNib, which finds and styles the outlets, and setModel
 * fills them for each page shown. The views are held by weak pointers, so every use first asks the
 * accessor and skips a view that is gone or was never in the nib.
 */
#include "app/home/OVLCCCell.h"

#include "app/common/CountText.h"
#include "app/common/NibCell.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageLoader.h"

std::shared_ptr<OVLCCCell> OVLCCCell::create() {
    return platform::Nib::loadOwnClass<OVLCCCell>(kIdentifier, platform::Bundle::mainBundle());
}

void OVLCCCell::registerNib(platform::TableView& table) {
    // The table calls this maker when it needs a new row. It passes on the empty pointer that
    // create() returns for a broken nib.
    table.registerCell(kIdentifier,
                       [] { return std::static_pointer_cast<platform::TableViewCell>(create()); });
}

void OVLCCCell::awakeFromNib() {
    // Kept in a strong local because the member is weak; the picture stays valid until the end of
    // this method.
    auto picture = platform::Nib::outlet<platform::ImageView>(*this, "titleImage");
    titleImage_ = picture;
    titleLB_ = platform::Nib::outlet<platform::Label>(*this, "titleLB");
    contentLB_ = platform::Nib::outlet<platform::Label>(*this, "contentLB");
    categoryLB_ = platform::Nib::outlet<platform::Label>(*this, "categoryLB");
    classNumLB_ = platform::Nib::outlet<platform::Label>(*this, "classNumLB");
    reviewNum_ = platform::Nib::outlet<platform::Label>(*this, "reviewNum");
    moveNibOutletsToContent(*this,
                            {"titleImage", "titleLB", "contentLB", "categoryLB", "classNumLB", "reviewNum"});
    if (auto category = categoryLB()) {
        category->setBackgroundColor(Extend::colorWithHexString("FCFDFD"));
        category->layer().cornerRadius = 2;
        category->layer().borderWidth = 1;
        category->layer().borderColor = Extend::colorWithHexString("EAEBEB");
        category->setFont(platform::Font::systemFont(11));
        category->setTextColor(Extend::colorWithHexString("999999"));
        category->setTextAlignment(platform::TextAlignment::Center);
    }
    if (picture) {
        picture->layer().cornerRadius = 2;
        picture->setClipsToBounds(true);
        // Shows the placeholder before a model arrives; setModel passes the same one for the time
        // the picture is loading.
        picture->setImage(platform::Image::named(kPlaceholder));
    }
    if (auto title = titleLB()) {
        title->setFont(platform::Font::systemFont(16));
        title->setTextColor(Extend::colorWithHexString("333333"));
    }
    for (auto label : {contentLB(), classNumLB(), reviewNum()}) {
        if (!label) continue;
        label->setFont(platform::Font::systemFont(13));
        label->setTextColor(Extend::colorWithHexString("999999"));
    }
}

// Writes every part of the row, so nothing of the page shown before remains after reuse.
void OVLCCCell::setModel(const OVHomePageModel& model) {
    model_ = model;
    if (auto picture = titleImage())
        platform::WebCache::setImageWithURL(*picture, model.user_avatar_url,
                                            platform::Image::named(kPlaceholder));
    if (auto title = titleLB()) title->setText(model.home_page_name);
    if (auto content = contentLB()) content->setText(model.user_info);
    if (auto category = categoryLB()) category->setText(model.auth_type);
    // Hands over two wordings of the same count, the fixed Chinese one and one joined from
    // localized pieces. For a count_course of "12" the first is "共有12门课".
    if (auto count = classNumLB())
        count->setText(localizedCountText(
            "共有" + model.count_course + "门课",
            platform::localizedString("共有") + model.count_course + platform::localizedString("门课")));
    if (auto followers = reviewNum())
        followers->setText(localizedCountText(model.count_user + "人已关注",
                                              model.count_user + platform::localizedString("人已关注")));
}
