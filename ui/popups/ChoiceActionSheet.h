// The application's own action sheet: an optional grey title, one full-width row per choice, a
// thin grey gap and a cancel row, rising from the bottom of the screen over a dimming view. A
// choice reports the index of its title to the delegate; cancelling reports nothing.
//
//   auto sheet = ChoiceActionSheet::actionSheetWithTitle("请选择", {"相机", "从相册选择"}, "取消", 0);
//   sheet->delegate = weakDelegate;
//   sheet->showInView(window);
//
// Frames come from the main screen's width W and height H (the host is expected to be a window):
// rows are 44 high up to W 320, 50 up to 375, 60 above. The sheet is a plain view, not a pop-up of
// the OVPopShadowView family, and is shown once.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <any>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChoiceActionSheet;

class ChoiceActionSheetDelegate {
public:
    virtual ~ChoiceActionSheetDelegate() = default;
    // `index` is the position in `confirms` of the first title equal to the pressed row's.
    virtual void clickAction(ChoiceActionSheet& sheet, size_t index) = 0;
};

class ChoiceActionSheet : public platform::View {
public:
    // Choice styles: 0 plain (black), 1 bold (black), 2 red; any other value is plain.
    static constexpr int kStylePlain = 0;
    static constexpr int kStyleBold = 1;
    static constexpr int kStyleRed = 2;
    static constexpr double kShowSeconds = 0.2;
    static constexpr double kHideSeconds = 0.3;

    static std::shared_ptr<ChoiceActionSheet> actionSheetWithTitle(std::optional<std::string> title,
                                                                   std::vector<std::string> confirms,
                                                                   std::string cancel, int style);
    // Stores the values, white background, builds the content; the frame is final afterwards.
    ChoiceActionSheet(std::optional<std::string> title, std::vector<std::string> confirms, std::string cancel,
                      int style);
    std::string className() const override { return "ChoiceActionSheet"; }

    // The row height for a screen width.
    static double rowHeightForWidth(double width);

    const std::optional<std::string>& title() const { return title_; }
    const std::vector<std::string>& confirms() const { return confirms_; }
    const std::string& cancel() const { return cancel_; }
    int style() const { return style_; }
    std::weak_ptr<ChoiceActionSheetDelegate> delegate;
    // Kept for the caller, never read by the sheet.
    std::any userInfo;

    // The title label (none without a title), the choice rows in order, the cancel row.
    std::shared_ptr<platform::Label> titleLabel() const { return titleLabel_.lock(); }
    const std::vector<std::shared_ptr<platform::Button>>& choiceButtons() const { return choiceButtons_; }
    std::shared_ptr<platform::Button> cancelBtn() const { return cancelBtn_.lock(); }
    // The dimming view (screen-sized, black, alpha 0.4; a tap on it hides the sheet), made on first use.
    const std::shared_ptr<platform::View>& shadowView();
    // The frame's height.
    double height() const { return frame().size.height; }

    // Adds the dimming view, then the sheet above it, to `view`; both animate in over 0.2 s.
    void showInView(const std::shared_ptr<platform::View>& view);
    // The action of every choice row.
    void button(platform::Button& sender);
    // The cancel row, the dimming tap and `hidden` hide the sheet without a report.
    void cancelButtonClick();
    void tapAction();
    void hidden();
    // The two halves of hiding (0.3 s each): the dimming fades, the sheet fades and sinks.
    void animationHideShadowView();
    void animationHideActionSheet();

private:
    enum class Phase { Built, Shown, Closing };
    void createSubViews();

    std::optional<std::string> title_;
    std::vector<std::string> confirms_;
    std::string cancel_;
    int style_ = kStylePlain;
    std::weak_ptr<platform::Label> titleLabel_;
    std::vector<std::shared_ptr<platform::Button>> choiceButtons_;
    std::weak_ptr<platform::Button> cancelBtn_;
    std::shared_ptr<platform::View> shadowView_;
    Phase phase_ = Phase::Built;
};
