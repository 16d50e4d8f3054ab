/*
 * Builds account-detail rows and a picture header. A row's reuse identifier, derived from its
 * record, fixes its height and the subviews created with the cell; setCellModel later fills and
 * places them. It goes by the cell's identifier and not the record's, so a record belongs in a
 * cell made for that record's own identifier. The header's subviews are owned by its view tree,
 * and its members only refer to them weakly.
 */
#include "app/profile/MineDetailCell.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/Device.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageLoader.h"

namespace {
double detailInset() {
    return platform::Device::current().idiom() == platform::DeviceIdiom::Phone ? 15 : 50;
}
}  // namespace

MineDeatilModel MineDeatilModel::detailModelWithDic(const platform::Json& dic) {
    MineDeatilModel model;
    if (!dic.is_object()) return model;
    // Gives nothing both for an absent key and for a value that is not text. `image` keeps that
    // result, since getReuseIdentifier treats nothing and "" differently; title and desc fall back
    // to "".
    const auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = dic.find(key);
        return it != dic.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
    };
    model.title = text("title").value_or("");
    model.image = text("image");
    model.desc = text("desc").value_or("");
    // A number counts as true unless it is zero, so 1 and 0.5 both give an arrow. A text such as
    // "1" is ignored and leaves false.
    if (auto it = dic.find("isAccessory"); it != dic.end() && (it->is_boolean() || it->is_number()))
        model.isAccessory = it->is_boolean() ? it->get<bool>() : it->get<double>() != 0;
    return model;
}

std::string MineDetailCell::getReuseIdentifier(const MineDeatilModel& model) {
    // An absent image compares unequal to "", so it selects the picture style just as a URL does.
    // Only with "" does isAccessory matter: true gives kNormal, false kNoAccessory.
    if (model.image != std::optional<std::string>("")) return kWithImage;
    return model.isAccessory ? kNormal : kNoAccessory;
}

double MineDetailCell::getCellHeight(const MineDeatilModel& model) {
    // The height is taken from the identifier, so it follows the same rule as the style: an absent
    // image gives 74, an empty one 44.
    return getReuseIdentifier(model) == kWithImage ? 74 : 44;
}

// The subviews are added by build, not by the constructor. A cell constructed directly has none,
// and setCellModel stops after setting its title.
std::shared_ptr<MineDetailCell> MineDetailCell::create(const std::string& reuseIdentifier) {
    auto cell = std::make_shared<MineDetailCell>(reuseIdentifier);
    cell->build();
    return cell;
}

MineDetailCell::MineDetailCell(const std::string& reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {}

void MineDetailCell::build() {
    const std::string id = reuseIdentifier();
    if (id == kWithImage) {
        contentView()->addSubview(titleLabel());
        // Called for its side effect: the getter creates the picture view and adds it to the
        // content view itself. The label getters only create, so their labels have to be added
        // here.
        iconImageView();
        accessoryType = platform::TableViewCellAccessoryType::DisclosureIndicator;
    } else if (id == kNormal || id == kNoAccessory) {
        contentView()->addSubview(titleLabel());
        contentView()->addSubview(descLabel());
        if (id == kNormal) accessoryType = platform::TableViewCellAccessoryType::DisclosureIndicator;
    }
}

const std::shared_ptr<platform::Label>& MineDetailCell::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = platform::Label::create();
        titleLabel_->setTextColor(Extend::colorWithHexString("333333"));
        titleLabel_->setFont(platform::Font::systemFont(15));
    }
    return titleLabel_;
}

const std::shared_ptr<platform::Label>& MineDetailCell::descLabel() {
    if (!descLabel_) {
        descLabel_ = platform::Label::create();
        descLabel_->setTextColor(Extend::colorWithHexString("787878"));
        descLabel_->setFont(platform::Font::systemFont(15));
        descLabel_->setTextAlignment(platform::TextAlignment::Right);
    }
    return descLabel_;
}

const std::shared_ptr<platform::ImageView>& MineDetailCell::iconImageView() {
    if (!iconImageView_) {
        iconImageView_ = platform::ImageView::create();
        iconImageView_->setFrame({0, 0, 50, 50});
        // Half of the 50-point side makes the picture a circle; the clipping below is what cuts
        // the image to it.
        iconImageView_->layer().cornerRadius = 25;
        iconImageView_->setClipsToBounds(true);
        iconImageView_->setImage(platform::Image::named("avatar"));
        contentView()->addSubview(iconImageView_);
    }
    return iconImageView_;
}

void MineDetailCell::setCellModel(const MineDeatilModel& model) {
    model_ = model;
    const std::string id = reuseIdentifier();
    const double inset = detailInset();
    titleLabel()->setText(model.title);
    // A cell without content of its style shows no more than its title.
    if (!titleLabel()->superview()) return;
    // Constraints are remade, not added, because a reused cell gets this call for each new record
    // and the old set would otherwise pile up or conflict.
    titleLabel()->remakeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(contentView()).offset(inset);
        make.centerY().equalTo(contentView());
    });
    if (id == kWithImage) {
        if (model.image && !model.image->empty())
            platform::WebCache::setImageWithURL(*iconImageView(), *model.image,
                                                platform::Image::named("avatar"));
        iconImageView()->remakeConstraints([&](platform::ConstraintMaker& make) {
            make.trailing().equalTo(contentView());
            make.centerY().equalTo(contentView());
            make.size().equalTo(platform::Size{50, 50});
        });
        return;
    }
    descLabel()->setText(model.desc);
    descLabel()->remakeConstraints([&](platform::ConstraintMaker& make) {
        // A negative offset moves the right edge inwards. On a phone a row without an arrow ends
        // 15 before the content's edge, and one with an arrow ends right at it. The cell's
        // identifier decided whether the arrow exists, so the record's isAccessory has to agree
        // with it.
        make.trailing().equalTo(contentView()).offset(model.isAccessory ? 0 : -inset);
        make.centerY().equalTo(contentView());
        make.width().equalTo(280);
    });
    setNeedsLayout();
}

std::shared_ptr<UISelfHeadView> UISelfHeadView::create(platform::Rect frame) {
    auto view = std::make_shared<UISelfHeadView>(frame);
    view->setupPage();
    return view;
}

// The background is added first so that the avatar and the name are drawn over it.
void UISelfHeadView::setupPage() {
    auto background = platform::ImageView::create();
    background->setImage(platform::Image::named("bg_my"));
    background->setContentMode(platform::ContentMode::ScaleAspectFill);
    background->setClipsToBounds(true);
    addSubview(background);
    background->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(*this); });

    auto avatar = platform::ImageView::create();
    // Half of the 75-point side set below, which makes the avatar round.
    avatar->layer().cornerRadius = 37.5;
    avatar->setClipsToBounds(true);
    avatar->setImage(platform::Image::named("avatar"));
    addSubview(avatar);
    avatar->makeConstraints([&](platform::ConstraintMaker& make) {
        make.center().equalTo(*this);
        make.size().equalTo(platform::Size{75, 75});
    });

    auto label = platform::Label::create();
    label->setTextColor(platform::Color::white());
    label->setFont(platform::Font::systemFont(18));
    label->setTextAlignment(platform::TextAlignment::Center);
    addSubview(label);
    label->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerX().equalTo(*this);
        // The avatar is centred, so its bottom lies 37.5 below the middle and the name starts 57.5
        // below it. In a header 200 high the name runs from 157.5 to 177.5.
        make.top().equalTo(*avatar, platform::LayoutAttribute::Bottom).offset(20);
        make.size().equalTo(platform::Size{150, 20});
    });
    // The members are weak, so the views must already be subviews here; addSubview is what keeps
    // them alive once the locals go out of scope.
    headBKG_ = background;
    headImage_ = avatar;
    name_ = label;
}

void UISelfHeadView::setImage(const std::string& url, const std::string& name) {
    if (auto avatar = headImage())
        platform::WebCache::setImageWithURL(*avatar, url, platform::Image::named("avatar"));
    // The parameter `name` hides the getter of the same name, hence the explicit `this->`.
    if (auto label = this->name()) label->setText(name);
}

void UISelfHeadView::setNameWithHeadAlpha(double alpha) {
    if (auto avatar = headImage()) avatar->setAlpha(alpha);
    if (auto label = name()) label->setAlpha(alpha);
}
