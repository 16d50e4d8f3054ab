// The older modal alert: a title, a message and a row of buttons (the cancel button first), with
// an optional delegate told the index of the button pressed. Headless: `show()` makes it the
// visible alert; tests read it with `visibleAlertViews()` and press a button with `pressButton`.
//
//   auto alert = platform::AlertView::create("成功提示", "成功保存到相", nullptr, "知道了", {});
//   alert->show();
//   platform::AlertView::visibleAlertViews().back()->pressButton(0);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alert, int64_t buttonIndex) {
        (void)alert;
        (void)buttonIndex;
    }
};

class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    // The delegate is held weakly. Buttons: the cancel title (when given) at index 0, then the others.
    static std::shared_ptr<AlertView> create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles);

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    // -1 without a cancel button.
    int64_t cancelButtonIndex() const { return cancelIndex_; }
    bool isVisible() const { return visible_; }

    // Shows the alert (main thread); the shown alerts are kept until a button closes them.
    void show();
    // The user presses a button: the alert closes, then the delegate (if any) is told the index.
    // An index out of range is ignored (logged).
    void pressButton(int64_t index);

    // The alerts being shown, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlertViews();

    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate);

private:
    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    int64_t cancelIndex_ = -1;
    bool visible_ = false;
};

}  // namespace platform
