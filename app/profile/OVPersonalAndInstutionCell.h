// The row of the certification pages: a title on the left and a one-line value field on the
// right, on a white band inset 10 at the sides and 5 above and below (a 64-point row shows a
// 54-point band with f8f8f8 between rows). The pages read a row's value from rightL's text.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <memory>

class OVPersonalAndInstutionCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "OVPersonalAndInstutionCell";
    static constexpr double kRowHeight = 64;

    OVPersonalAndInstutionCell();
    std::string className() const override { return "OVPersonalAndInstutionCell"; }

    const std::shared_ptr<platform::View>& whiteBg();
    const std::shared_ptr<platform::Label>& leftL();
    const std::shared_ptr<platform::TextField>& rightL();
    void setWhiteBg(std::shared_ptr<platform::View> v) { whiteBg_ = std::move(v); }
    void setLeftL(std::shared_ptr<platform::Label> v) { leftL_ = std::move(v); }
    void setRightL(std::shared_ptr<platform::TextField> v) { rightL_ = std::move(v); }

private:
    std::shared_ptr<platform::View> whiteBg_;
    std::shared_ptr<platform::Label> leftL_;
    std::shared_ptr<platform::TextField> rightL_;
};
