// A row of the balance history: a white card (10 in from the sides, 5 from top and bottom) with the
// subject at its top left, the time at its bottom left and the signed amount at its bottom right.
#pragma once

#include "app/payments/OVPayDetailModel.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>

class OVBalanceTableViewcell : public platform::TableViewCell {
public:
    static constexpr const char* kIdentifier = "OVBalanceTableViewcell";
    explicit OVBalanceTableViewcell(std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "OVBalanceTableViewcell"; }

    const OVPayDetailModel& model() const { return model_; }
    void setModel(const OVPayDetailModel& model);
    const std::shared_ptr<platform::View>& bgWhite();
    const std::shared_ptr<platform::Label>& titleLB();
    const std::shared_ptr<platform::Label>& timeLB();
    const std::shared_ptr<platform::Label>& moneyLB();
    void layoutSubviews() override;

private:
    OVPayDetailModel model_;
    std::shared_ptr<platform::View> bgWhite_;
    std::shared_ptr<platform::Label> titleLB_, timeLB_, moneyLB_;
};
