// Two side-by-side options, each a dot image with a title; the chosen one shows the filled dot
// ("selectPoint", the other "unselectPoint"). A tap chooses and reports the index, also when it
// was already chosen. Names past the second are not shown.
#pragma once

#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVSwitch : public platform::View {
public:
    using SelectBlock = std::function<void(int64_t index)>;

    static std::shared_ptr<OVSwitch> create(SelectBlock block, std::vector<std::string> names) {
        return std::make_shared<OVSwitch>(std::move(block), std::move(names));
    }
    OVSwitch(SelectBlock block, std::vector<std::string> names);
    std::string className() const override { return "OVSwitch"; }

    std::shared_ptr<platform::View> bkg() const { return bkg_.lock(); }
    const std::shared_ptr<OVButton>& btn1() const { return btn1_; }
    const std::shared_ptr<OVButton>& btn2() const { return btn2_; }
    std::vector<std::shared_ptr<OVButton>> btnArr() const { return {btn1_, btn2_}; }
    const std::vector<std::string>& nameArr() const { return nameArr_; }
    void setSelectBlock(SelectBlock block) { selectBlock_ = std::move(block); }

    // Selects exactly the button with that tag; stores nothing else.
    void changeIndex(int64_t index);
    void selectAction(OVButton& sender);
    void layoutSubviews() override;

private:
    std::shared_ptr<OVButton> makeOption(int64_t tag);

    std::weak_ptr<platform::View> bkg_;
    std::shared_ptr<OVButton> btn1_;
    std::shared_ptr<OVButton> btn2_;
    std::vector<std::string> nameArr_;
    SelectBlock selectBlock_;
};
