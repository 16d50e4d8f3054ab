// The course evaluation asked of a student or assistant who leaves a class: one to five stars and
// an optional comment of at most 160 characters. Submitting checks both and hands them to the
// evaluation block; skipping calls the end block; closing returns to the class. Each button
// closes the pop-up first (the submit button only when the checks pass).
//
//   auto view = OVCourseEvaluationView::create();
//   view->setEvaluationBlock([weak](const std::string& comment, int32_t score) { … post, then leave });
//   view->setEndBlock([weak] { … leave });
//   view->showInView(window);
//
// A pop-up on the pop-up base: no closing by a tap outside, the scale animation. Main thread only.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "ui/popups/OVBtnArrView.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OVCourseEvaluationView : public OVPopShadowView, public platform::TextViewDelegate {
public:
    using EvaluationBlock = std::function<void(const std::string& comment, int32_t score)>;
    using EndBlock = std::function<void()>;
    static constexpr size_t kMaxComment = 160;  // UTF-16 units
    static constexpr double kHintSeconds = 2.0;
    static constexpr const char* kTooLong = "最多输入160个字";
    static constexpr const char* kNoStar = "请给老师打星";
    static constexpr const char* kEmoji = "不能包含表情";

    static std::shared_ptr<OVCourseEvaluationView> create() {
        return std::make_shared<OVCourseEvaluationView>();
    }
    OVCourseEvaluationView();
    std::string className() const override { return "OVCourseEvaluationView"; }

    void setEvaluationBlock(EvaluationBlock block) { evaluationBlock_ = std::move(block); }
    void setEndBlock(EndBlock block) { endBlock_ = std::move(block); }

    // Stores the score (0 to 5) and fills that many stars.
    void setScore(int32_t score);
    int32_t score() const { return score_; }

    void closeAction();
    void cancelAction();
    void doneAction();

    // Whether the text holds an emoji by the house rule.
    static bool stringContainsEmoji(std::string_view text);
    // A text-only HUD over the card for two seconds.
    void showMB(std::string_view text);

    void subViewLayout() override;
    void changeLayoutAnimate() override;
    // Cuts the comment to its first 160 units (on a character boundary) and says so.
    void textViewDidChange(platform::TextView& textView) override;

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::View>& container() const { return container_; }
    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
    const std::shared_ptr<platform::View>& titleBkgView() const { return titleBkgView_; }
    const std::shared_ptr<platform::Label>& titleLB() const { return titleLB_; }
    const std::shared_ptr<OVButton>& closeBtn() const { return closeBtn_; }
    const std::shared_ptr<platform::Label>& scoreLB() const { return scoreLB_; }
    const std::shared_ptr<OVBtnArrView>& starBtn() const { return starBtn_; }
    const std::vector<std::shared_ptr<OVButton>>& starBtnArr() const { return starBtnArr_; }
    const std::shared_ptr<platform::TextView>& content() const { return content_; }
    const std::shared_ptr<OVButton>& cancelBtn() const { return cancelBtn_; }
    const std::shared_ptr<OVButton>& doneBtn() const { return doneBtn_; }

private:
    void creatLayout();

    int32_t score_ = 0;
    EvaluationBlock evaluationBlock_;
    EndBlock endBlock_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::View> container_;
    std::shared_ptr<platform::View> contentView_;
    std::shared_ptr<platform::View> titleBkgView_;
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<OVButton> closeBtn_;
    std::shared_ptr<platform::View> line_;
    std::shared_ptr<platform::View> line2_;
    std::shared_ptr<platform::Label> scoreLB_;
    std::shared_ptr<OVBtnArrView> starBtn_;
    std::vector<std::shared_ptr<OVButton>> starBtnArr_;
    std::shared_ptr<platform::TextView> content_;
    std::shared_ptr<OVButton> cancelBtn_;
    std::shared_ptr<OVButton> doneBtn_;
};
