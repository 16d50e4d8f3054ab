/*
 * Builds the pop-up that tells a user how a certification stands, and records that it has been
 * seen. A numeric state picks the subclass, whose Result picks the picture and texts. The
 * constructors create the views, subViewLayout() then ties them together, and
 * changeLayoutAnimate() stretches the whole over its container, so it needs the alert to be in one
 * already. Closing hides the alert and sets the seen flag both in the saved session and on the
 * server.
 */
#include "app/profile/CertificationResultAlert.h"

#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/records/OVUserExtendsModel.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "ui/extensions/ImageNames.h"

#include <limits>

namespace orvi::profile {

namespace {

// What differs between the results. A line count of 0 means no limit, as in UIKit.
struct ResultLook {
    std::string image, headline, explanation;
    int lines;
    platform::TextAlignment alignment;
};

ResultLook lookOf(CertificationResultAlert::Result result) {
    using Result = CertificationResultAlert::Result;
    switch (result) {
        case Result::UnderReview:
            return {"审核中_export", platform::localizedString("审核中..."),
                    "您提交的认证正在审核\n审核期为1-2个工作日，审核结果将通过短信验证!", 0,
                    platform::TextAlignment::Center};
        case Result::Approved:
            // The picture's name is a text of the strings table (one picture per language).
            return {platform::localizedString(ImageNames::app("审核已通过")),
                    platform::localizedString("恭喜，审核通过!"),
                    platform::localizedString("您提交的认证已经通过审核\n您可以体验更多的功能了吆!"), 2,
                    platform::TextAlignment::Natural};
        case Result::Refused:
            // Leaves the switch for the return below it, so a value outside the enumeration also
            // gets the refused look and the function returns on every path.
            break;
    }
    return {"审核未通过", "抱歉，审核未通过!", "您提交的认证未通过审核\n编辑认证信息重新审核~", 0,
            platform::TextAlignment::Center};
}

}  // namespace

CertificationResultAlert::CertificationResultAlert(Result result) : result_(result) {
    const ResultLook look = lookOf(result);
    whiteBg_ = platform::View::create();
    whiteBg_->setBackgroundColor(platform::Color::white());
    whiteBg_->setTag(kContentBoxTag);
    btn_ = platform::Button::create();
    btn_->setImage(platform::Image::named("Group 4"));
    btn_->setIdentifier("close");
    btn_->addAction(
        [this](platform::Control&) {
            // Hiding may release the last owner of the alert while its own button's handler is
            // still running. This copy keeps it alive until didBtnAction() has finished.
            auto keep = shared_from_this();
            didBtnAction();
        },
        platform::ControlEventTouchUpInside);
    whiteLine_ = platform::View::create();
    whiteLine_->setBackgroundColor(platform::Color::white());
    imgView_ = platform::ImageView::create(platform::Image::named(look.image));
    redL_ = platform::Label::create();
    redL_->setText(look.headline);
    redL_->setFont(platform::Font::systemFont(16));
    redL_->setTextColor(Extend::colorWithHexString("CD3131"));
    grayL_ = platform::Label::create();
    grayL_->setText(look.explanation);
    grayL_->setFont(platform::Font::systemFont(12));
    grayL_->setTextColor(Extend::colorWithHexString("666666"));
    grayL_->setNumberOfLines(look.lines);
    grayL_->setTextAlignment(look.alignment);

    // The views are in the tree before subViewLayout() relates them to each other.
    addSubview(whiteBg_);
    addSubview(btn_);
    addSubview(whiteLine_);
    whiteBg_->addSubview(redL_);
    whiteBg_->addSubview(grayL_);
    whiteBg_->addSubview(imgView_);
}

// Lays out from the box outwards and then downwards, each view fixed to one placed before it. It
// must run after the subclass constructor, or the edit button does not exist yet and gets no
// constraints.
void CertificationResultAlert::subViewLayout() {
    using platform::LayoutAttribute;
    whiteBg_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{kBoxWidth, kBoxHeight});
        make.centerX().equalTo(*this);
        make.top().equalTo(*this).offset(kBoxTop);
    });
    btn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{24, 24});
        make.right().equalTo(whiteBg_);
        make.bottom().equalTo(whiteBg_, LayoutAttribute::Top).offset(-20);
    });
    // The button ends 20 above the box and this line is 20 high, so it joins the two exactly.
    // Changing one of the numbers means changing the other.
    whiteLine_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{1, 20});
        make.centerX().equalTo(btn_);
        make.top().equalTo(btn_, LayoutAttribute::Bottom);
    });
    // Sizes are given outright (the image's own, the texts' fitted ones), so the column below the
    // image is fixed by its constraints alone.
    const auto image = imgView_->image();
    // Without a picture the size is zero and the column closes up: the headline starts at 40 + 0 +
    // 15 = 55 below the box's top, against 115 with a picture 60 high.
    const platform::Size imageSize = image ? image->size() : platform::Size{};
    imgView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(imageSize);
        make.centerX().equalTo(whiteBg_);
        make.top().equalTo(whiteBg_).offset(40);
    });
    // An open height lets the texts wrap to as many lines as the given width asks for.
    const double unbounded = std::numeric_limits<double>::infinity();
    redL_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(redL_->sizeThatFits({kBoxWidth, unbounded}));
        make.centerX().equalTo(imgView_);
        make.top().equalTo(imgView_, LayoutAttribute::Bottom).offset(15);
    });
    // The review text is pinned 10 from each side of the box, so its height is measured at the box
    // width less 20. Measuring at the full width could count too few lines and cut the text. The
    // other results take their own fitted size and are centred.
    const bool pinned = result_ == Result::UnderReview;
    const double grayWidth = kBoxWidth - 20;
    grayL_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerX().equalTo(redL_);
        make.top().equalTo(redL_, LayoutAttribute::Bottom).offset(10);
        if (pinned) {
            make.left().right().equalTo(whiteBg_).inset(10);
            make.height().equalTo(grayL_->sizeThatFits({grayWidth, unbounded}).height);
        } else {
            make.size().equalTo(grayL_->sizeThatFits({kBoxWidth, unbounded}));
        }
    });
    // Only the refused alert creates this button; the others end with the gray text.
    if (editButton_) {
        editButton_->makeConstraints([&](platform::ConstraintMaker& make) {
            make.size().equalTo(
                platform::Size{OVNoReviewPassAlertView::kEditWidth, OVNoReviewPassAlertView::kEditHeight});
            make.centerX().equalTo(whiteBg_);
            make.top().equalTo(grayL_, LayoutAttribute::Bottom).offset(OVNoReviewPassAlertView::kEditGap);
        });
    }
}

void CertificationResultAlert::changeLayoutAnimate() {
    auto container = superview();
    // Edges can be tied only to a view that contains the alert, so without one nothing is done.
    if (!container) return;
    makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(container); });
}

void CertificationResultAlert::didBtnAction() {
    hidden();
    acknowledgeCertificationResult();
}

// Needs no alert, so a result can be marked as seen from elsewhere too. The local part is skipped
// without a session, while the request is sent in either case.
void acknowledgeCertificationResult() {
    if (auto session = RootClass::rootEntity()) {
        if (session->user) {
            // A text without a record starts a new one; left empty, the flag would read 0 and the
            // pop-up come back at every check.
            auto record = OVUserExtendsModel::fromUserExtends(session->user->user_extends)
                              .value_or(OVUserExtendsModel{});
            // Only the flag changes; the record's other fields go back into the text as they were
            // read.
            record.window_flag = 1;
            session->user->user_extends = record.toJSONString();
        }
        // The flag lives in memory until this save, so it comes after the text has been replaced.
        session->saveRoot();
    }
    // The reply is ignored: the local flag stands even if the request fails, and nothing is sent
    // again from here.
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json{{"window_flag", 1}}, OVOutdoorApiManager::shareInstance().openwindow(),
        [](std::optional<platform::Json>, std::optional<platform::NetError>) {});
}

// 1 is under review, 2 approved, and 3 or more refused, so 7 also gives the refused alert. Zero
// and negative states give null, which the caller has to test before showing anything.
std::shared_ptr<CertificationResultAlert> certificationResultAlert(int64_t state) {
    if (state == 1) return std::make_shared<OVReviewingAlertView>();
    if (state == 2) return std::make_shared<OVReviewPassAlertView>();
    if (state >= 3) return std::make_shared<OVNoReviewPassAlertView>();
    return nullptr;
}

}  // namespace orvi::profile

// The base constructor has already made the white box, so the button can be added to it here. Its
// place below the gray text comes later, from subViewLayout().
OVNoReviewPassAlertView::OVNoReviewPassAlertView() : CertificationResultAlert(Result::Refused) {
    editButton_ = platform::Button::create();
    editButton_->setBackgroundImage(platform::Image::named("Rectangle 5"));
    editButton_->setTitle("编辑信息");
    editButton_->setTitleColor(platform::Color::white());
    editButton_->titleLabel()->setFont(platform::Font::systemFont(14));
    editButton_->setIdentifier("editBtn");
    whiteBg()->addSubview(editButton_);
}
