// The header and footer views of home-page lists (OVTeacherTableHeaderView,
// OVTeacherHomeHeaderView, OVTeacherHomeFooterView), which share their "查看全部" row.
#include "app/home/OVTeacherHomeFooterView.h"
#include "app/home/OVTeacherHomeHeaderView.h"
#include "app/home/OVTeacherTableHeaderView.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageLoader.h"
#include "ui/extensions/ImageNames.h"

namespace {

// Each call makes a new label, so the font and colour set here can be changed on one label without
// touching another. The colour is hex text without a leading sign, such as "333333".
std::shared_ptr<platform::Label> homeListLabel(double size, const char* color) {
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFont(size));
    label->setTextColor(Extend::colorWithHexString(color));
    return label;
}

// The band has no size of its own; the caller's constraints make it a 10 high divider or a 1 high
// line.
std::shared_ptr<platform::View> homeListBand() {
    auto band = platform::View::create();
    band->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    return band;
}

// "查看全部" (system 12, 999999), running `action` on a tap.
std::shared_ptr<OVButton> homeListAllButton(std::function<void()> action) {
    // The action is moved into the handler and called without a test for emptiness, so callers
    // must pass a callable one. Both callers pass a lambda that leads to allBtnAction, where an
    // unset didBlock is handled.
    auto button = OVButton::initWithTarget([action = std::move(action)](platform::Control&) { action(); });
    button->setTitle("查看全部");
    button->titleLabel()->setFont(platform::Font::systemFont(12));
    button->setTitleColor(Extend::colorWithHexString("999999"));
    return button;
}

std::shared_ptr<platform::ImageView> homeListArrow() {
    return platform::ImageView::create(platform::Image::named(ImageNames::app("进入")));
}

// The button 60 × 17, 3 left of the arrow and centred on it.
void placeAllButton(platform::View& button, const std::shared_ptr<platform::View>& arrow) {
    // The arrow must already share a parent view with the button, since two of the three
    // constraints tie the button to it. With an arrow whose left edge is at 300, the button spans
    // 237 to 297.
    button.makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{60, 17});
        make.right().equalTo(arrow, platform::LayoutAttribute::Left).offset(-3);
        make.centerY().equalTo(arrow);
    });
}

}  // namespace

// ---- OVTeacherTableHeaderView --------------------------------------------------------------------

OVTeacherTableHeaderView::OVTeacherTableHeaderView(const std::string& reuseIdentifier)
    : platform::TableViewHeaderFooterView(reuseIdentifier) {
    auto box = contentView();
    box->setBackgroundColor(platform::Color::white());
    // Calling the getters here creates the subviews, which is why the constraint blocks below can
    // use the members directly without meeting a null pointer. The list type is spelled out
    // because the getters return pointers to different classes, which are converted to plain
    // views. All views are in the box before any constraint relates them to it or to each other.
    for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
             headimageView(), teacherName(), content(), centerLineView(), titleLB(), allBtn(), arrowImage(),
             bottomLineView()})
        box->addSubview(v);
    // The avatar spans 11 to 55 from the top, so it ends well above the grey band at 90.
    headimageView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{44, 44});
        make.left().equalTo(box).offset(15);
        make.top().equalTo(box).offset(11);
    });
    teacherName_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(headimageView_, platform::LayoutAttribute::Right).offset(11);
        make.top().equalTo(headimageView_);
        make.height().equalTo(20);
        make.right().equalTo(box).offset(7);
    });
    // The name ends at 31 (11 + 20), so the introduction starts at 34. It gets no height here: its
    // text decides that, up to the two lines set in content().
    content_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(teacherName_, platform::LayoutAttribute::Bottom).offset(3);
        make.left().right().equalTo(teacherName_);
    });
    // The band hangs from the top of the box and not from the introduction, so the row below stays
    // in place whether that text takes no line, one or two.
    centerLineView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().equalTo(box);
        make.height().equalTo(10);
        make.top().equalTo(box).offset(90);
    });
    // The band ends at 100 (90 + 10), which puts the arrow's top at 116.6 and its centre at 121.6.
    // The button and the title centre on that line, so moving the arrow moves the whole row.
    arrowImage_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{5, 10});
        make.top().equalTo(centerLineView_, platform::LayoutAttribute::Bottom).offset(16.6);
        make.right().equalTo(content_).offset(-16);
    });
    placeAllButton(*allBtn_, arrowImage_);
    // The title ends 3 before the button, so a long text set through setTitleText cannot run under
    // it.
    titleLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(box).offset(15);
        make.centerY().equalTo(allBtn_);
        make.right().equalTo(allBtn_, platform::LayoutAttribute::Left).offset(-3);
    });
    // The line follows the title's bottom edge, so it moves down if a larger font makes the title
    // taller.
    bottomLineView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().equalTo(box);
        make.height().equalTo(1);
        make.top().equalTo(titleLB_, platform::LayoutAttribute::Bottom).offset(9);
    });
}

// The getters create their view on the first call and return the same one afterwards. The
// constructor calls each of them, so later calls just read the member.
const std::shared_ptr<platform::ImageView>& OVTeacherTableHeaderView::headimageView() {
    if (!headimageView_) headimageView_ = platform::ImageView::create();
    return headimageView_;
}

const std::shared_ptr<platform::Label>& OVTeacherTableHeaderView::teacherName() {
    if (!teacherName_) teacherName_ = homeListLabel(15, "333333");
    return teacherName_;
}

const std::shared_ptr<platform::Label>& OVTeacherTableHeaderView::content() {
    if (!content_) {
        content_ = homeListLabel(12, "666666");
        content_->setNumberOfLines(2);
    }
    return content_;
}

const std::shared_ptr<platform::View>& OVTeacherTableHeaderView::centerLineView() {
    if (!centerLineView_) centerLineView_ = homeListBand();
    return centerLineView_;
}

const std::shared_ptr<platform::Label>& OVTeacherTableHeaderView::titleLB() {
    if (!titleLB_) {
        titleLB_ = homeListLabel(15, "333333");
        titleLB_->setText("课程");
    }
    return titleLB_;
}

const std::shared_ptr<OVButton>& OVTeacherTableHeaderView::allBtn() {
    // The handler captures the raw pointer of this view, so the button must not be kept and tapped
    // after the view is gone.
    if (!allBtn_) allBtn_ = homeListAllButton([this] { allBtnAction(); });
    return allBtn_;
}

const std::shared_ptr<platform::ImageView>& OVTeacherTableHeaderView::arrowImage() {
    if (!arrowImage_) arrowImage_ = homeListArrow();
    return arrowImage_;
}

const std::shared_ptr<platform::View>& OVTeacherTableHeaderView::bottomLineView() {
    if (!bottomLineView_) bottomLineView_ = homeListBand();
    return bottomLineView_;
}

void OVTeacherTableHeaderView::setModel(const OVHomePageModel& model) {
    model_ = model;
    // The second picture is the placeholder for an avatar that is not there yet. Header views are
    // reused, so it also takes the place of the previous page's avatar.
    platform::WebCache::setImageWithURL(*headimageView(), model.user_avatar_url,
                                        platform::Image::named(ImageNames::app("头像")));
    teacherName()->setText(model.home_page_name);
    content()->setText(model.user_info);
}

void OVTeacherTableHeaderView::setTitleText(const std::string& text) {
    titleLB()->setText(text);
}

void OVTeacherTableHeaderView::allBtnAction() {
    // didBlock is read at the moment of the tap, so an owner may set or replace it after the view
    // was built; unset, the tap does nothing.
    if (didBlock) didBlock();
}

// ---- OVTeacherHomeHeaderView ---------------------------------------------------------------------

OVTeacherHomeHeaderView::OVTeacherHomeHeaderView(const std::string& reuseIdentifier)
    : platform::TableViewHeaderFooterView(reuseIdentifier) {
    auto box = contentView();
    box->setBackgroundColor(platform::Color::white());
    // As in the other header, the getters run here first, so the members used below are set and
    // already inside the box.
    for (const std::shared_ptr<platform::View>& v :
         std::initializer_list<std::shared_ptr<platform::View>>{topLine(), titleLB(), allBtn(), arrowImage()})
        box->addSubview(v);
    topLine_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().top().equalTo(box);
        make.height().equalTo(10);
    });
    // The band takes 0 to 10, so the title spans 19 to 40 and its centre lies at 29.5.
    titleLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(topLine_, platform::LayoutAttribute::Bottom).offset(9);
        make.left().equalTo(box).offset(15);
        make.size().equalTo(platform::Size{200, 21});
    });
    // Centred on the title, the arrow spans 24.5 to 34.5. Its left edge is 13 from the right side
    // of the box (8 + 5), which puts the button's right edge at 16 and its left edge at 76 from
    // that side.
    arrowImage_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{5, 10});
        make.centerY().equalTo(titleLB_);
        make.right().equalTo(box).offset(-8);
    });
    placeAllButton(*allBtn_, arrowImage_);
}

const std::shared_ptr<platform::View>& OVTeacherHomeHeaderView::topLine() {
    if (!topLine_) topLine_ = homeListBand();
    return topLine_;
}

const std::shared_ptr<platform::Label>& OVTeacherHomeHeaderView::titleLB() {
    if (!titleLB_) {
        titleLB_ = homeListLabel(15, "333333");
        // This title is only the initial text; setTitleText replaces it on the same label.
        titleLB_->setText(platform::localizedString("主页"));
    }
    return titleLB_;
}

const std::shared_ptr<OVButton>& OVTeacherHomeHeaderView::allBtn() {
    if (!allBtn_) allBtn_ = homeListAllButton([this] { allBtnAction(); });
    return allBtn_;
}

const std::shared_ptr<platform::ImageView>& OVTeacherHomeHeaderView::arrowImage() {
    if (!arrowImage_) arrowImage_ = homeListArrow();
    return arrowImage_;
}

void OVTeacherHomeHeaderView::showbtn(bool show) {
    // Hidden views keep their constraints, so showing them again needs no new layout. The state
    // stays until the next call, so an owner that reuses the header must set it for each section.
    allBtn()->setHidden(!show);
    arrowImage()->setHidden(!show);
}

void OVTeacherHomeHeaderView::setTitleText(const std::string& text) {
    titleLB()->setText(text);
}

void OVTeacherHomeHeaderView::allBtnAction() {
    if (didBlock) didBlock();
}

// ---- OVTeacherHomeFooterView ---------------------------------------------------------------------

OVTeacherHomeFooterView::OVTeacherHomeFooterView(const std::string& reuseIdentifier)
    : platform::TableViewHeaderFooterView(reuseIdentifier) {
    auto box = contentView();
    box->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    box->addSubview(titleLB());
    // The text line spans 13 to 34 from the top. It is as wide as the box, and the centred
    // alignment set in titleLB() places the text within that width.
    titleLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(box).offset(13);
        make.centerX().width().equalTo(box);
        make.height().equalTo(21);
    });
}

const std::shared_ptr<platform::Label>& OVTeacherHomeFooterView::titleLB() {
    if (!titleLB_) {
        titleLB_ = homeListLabel(14, "999999");
        titleLB_->setTextAlignment(platform::TextAlignment::Center);
    }
    return titleLB_;
}
