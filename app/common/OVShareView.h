// A row of toggle buttons (one per normal image, the selected image from the second list at the
// same index): 60 high, 5 from the row's top, spread with spacing 20 and 5 at both ends. A tap on
// the selected button clears the selection (index −1); a tap on another selects it alone. The
// block then gets the selected index. Nothing in the app shows it yet.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVShareView : public platform::View {
public:
    using Block = std::function<void(int64_t index)>;

    static std::shared_ptr<OVShareView> initWithFrame(platform::Rect frame, Block block,
                                                      std::vector<std::string> normalImages,
                                                      std::vector<std::string> selectImages);
    OVShareView(platform::Rect frame, Block block, std::vector<std::string> normalImages,
                std::vector<std::string> selectImages);
    std::string className() const override { return "OVShareView"; }

    int64_t currentIndex() const { return currentIndex_; }
    const std::vector<std::shared_ptr<platform::Button>>& buttons() const { return buttons_; }

    void btnAction(platform::Control& sender);
    void setSelectIndex(int64_t index);
    void clearSelect();

    void layoutSubviews() override;

private:
    void creatContent();

    Block block_;
    std::vector<std::string> normalImages_;
    std::vector<std::string> selectImages_;
    std::vector<std::shared_ptr<platform::Button>> buttons_;
    int64_t currentIndex_ = -1;
};
