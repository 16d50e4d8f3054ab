// A notice with one button ("确定") over its own dim layer: a white 300 × 170 box with a title and
// a text, risen from the host's bottom edge into its centre in 0.3 s. A tap on the dim layer and
// the button close it alike: the dim layer and the box fade out together (0.3 s) and leave the
// view tree.
//
//   OVNoPPTAlertView::initWithFrame({}, "提示", "还没有课件")->showInView(window);
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

class OVNoPPTAlertView : public platform::View {
public:
    static constexpr double kWidth = 300;
    static constexpr double kHeight = 170;
    static constexpr double kDuration = 0.3;

    // Makes the notice with its box, labels and button (the constructor alone does not). The frame
    // is not used for placement.
    static std::shared_ptr<OVNoPPTAlertView> initWithFrame(platform::Rect frame, const std::string& title,
                                                           const std::string& content);
    OVNoPPTAlertView(platform::Rect frame, std::string title, std::string content);
    std::string className() const override { return "OVNoPPTAlertView"; }

    const std::string& titleStr() const { return titleStr_; }
    const std::string& contentStr() const { return contentStr_; }

    const std::shared_ptr<platform::View>& shadowView();
    const std::shared_ptr<platform::View>& backGroundView();
    const std::shared_ptr<platform::Label>& title();
    const std::shared_ptr<platform::Label>& content();
    const std::shared_ptr<platform::View>& line();
    const std::shared_ptr<platform::Button>& doneBtn();

    void showInView(platform::View& host);
    void hidden();
    void tapAction() { hidden(); }
    void doneBtnAction() { hidden(); }
    void cancelButtonClick() { hidden(); }

private:
    void setup();

    std::string titleStr_;
    std::string contentStr_;
    std::shared_ptr<platform::View> shadowView_;
    std::shared_ptr<platform::View> backGroundView_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> content_;
    std::shared_ptr<platform::View> line_;
    std::shared_ptr<platform::Button> doneBtn_;
};
