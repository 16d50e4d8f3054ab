// The one-time pop-ups that tell a certification's outcome over the whole window (the home tab
// shows them): OVReviewingAlertView (state 1), OVReviewPassAlertView (2) and
// OVNoReviewPassAlertView (3 and above), all this pop-up with their own picture and texts. A
// white 250 × 350 box 180 below the top, a close button above its right edge joined to it by a
// white bar; the refused one adds "编辑信息", whose action is the caller's.
//
// The close button acknowledges the result: the stored session's user gets window_flag 1 in its
// user_extends (the introduction kept), the session is saved, and {"window_flag": 1} goes to
// "api/user/openwindow.do" with the device and token. A tap on the dimmed area (or the white bar)
// closes it without acknowledging; taps in the box do nothing.
//
//   auto state = OVAuthUserState::stateOf(record);
//   if (auto alert = orvi::profile::certificationResultAlert(state)) alert->showInView(window);
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/popups/OVPopShadowView.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvi::profile {

class CertificationResultAlert : public OVPopShadowView {
public:
    enum class Result { UnderReview, Approved, Refused };
    static constexpr double kBoxTop = 180;
    static constexpr double kBoxWidth = 250;
    static constexpr double kBoxHeight = 350;

    explicit CertificationResultAlert(Result result);

    const std::shared_ptr<platform::View>& whiteBg() const { return whiteBg_; }
    const std::shared_ptr<platform::Button>& btn() const { return btn_; }
    const std::shared_ptr<platform::View>& whiteLine() const { return whiteLine_; }
    const std::shared_ptr<platform::ImageView>& imgView() const { return imgView_; }
    const std::shared_ptr<platform::Label>& redL() const { return redL_; }
    const std::shared_ptr<platform::Label>& grayL() const { return grayL_; }

    // The close button's action: closes the pop-up and acknowledges the result.
    void didBtnAction();

    void subViewLayout() override;
    void changeLayoutAnimate() override;

protected:
    // The refused pop-up's edit button, or nothing.
    std::shared_ptr<platform::Button> editButton_;

private:
    Result result_;
    std::shared_ptr<platform::View> whiteBg_, whiteLine_;
    std::shared_ptr<platform::Button> btn_;
    std::shared_ptr<platform::ImageView> imgView_;
    std::shared_ptr<platform::Label> redL_, grayL_;
};

// Records that the user saw the result: window_flag 1 in the stored user's user_extends (a text
// that holds no record becomes {"window_flag": 1}), the session saved, and the flag sent to the
// service. Without a stored session nothing is written and the request goes out with "" as
// device and token. The reply is not looked at.
void acknowledgeCertificationResult();

// The pop-up for a certification state: 1, 2, 3 and above; nothing for 0 and below.
std::shared_ptr<CertificationResultAlert> certificationResultAlert(int64_t state);

}  // namespace orvi::profile

class OVReviewingAlertView : public orvi::profile::CertificationResultAlert {
public:
    OVReviewingAlertView() : CertificationResultAlert(Result::UnderReview) {}
    std::string className() const override { return "OVReviewingAlertView"; }
};

class OVReviewPassAlertView : public orvi::profile::CertificationResultAlert {
public:
    OVReviewPassAlertView() : CertificationResultAlert(Result::Approved) {}
    std::string className() const override { return "OVReviewPassAlertView"; }
};

class OVNoReviewPassAlertView : public orvi::profile::CertificationResultAlert {
public:
    static constexpr double kEditWidth = 180;
    static constexpr double kEditHeight = 40;
    static constexpr double kEditGap = 20;

    OVNoReviewPassAlertView();
    std::string className() const override { return "OVNoReviewPassAlertView"; }
    // "编辑信息" (white on "Rectangle 5"); the caller adds its own action.
    const std::shared_ptr<platform::Button>& editBtn() const { return editButton_; }
};
