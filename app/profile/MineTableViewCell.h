// The about list's row: a default cell whose text label (system font 15, 333333) shows the
// record's text and whose image view shows the record's icon. The icon view and label of its own
// (setupUI) are declared for a custom layout that the list does not use.
#pragma once

#include "app/profile/MineModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>

class MineTableViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "minTableViewCell";

    MineTableViewCell();
    std::string className() const override { return "MineTableViewCell"; }

    void setMineModel(const MineModel& model);
    // The custom layout: a 25 × 25 icon 8 from the left, centred, and a 21-point label 20 right of it.
    void setupUI();

    const std::shared_ptr<platform::ImageView>& iconImageView();
    const std::shared_ptr<platform::Label>& descLabel();

private:
    std::shared_ptr<platform::ImageView> iconImageView_;
    std::shared_ptr<platform::Label> descLabel_;
};
