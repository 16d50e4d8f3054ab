// A row of a document list: an 18 × 22 icon (`headImage`, set by the list) and the document's
// name (`content`, 15-point "333333", truncated in the middle) on "eeeeee", "d8d8d8" while
// selected, with a 0.5-point "D8D8D8" line along the bottom. No selection highlight of its own.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class OVPPTListTableViewCell : public platform::TableViewCell {
public:
    static std::shared_ptr<OVPPTListTableViewCell> initWithStyle(platform::TableViewCellStyle style,
                                                                 std::string reuseIdentifier);
    OVPPTListTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier);
    std::string className() const override { return "OVPPTListTableViewCell"; }

    // Declared for the list; never made or shown by the row.
    std::shared_ptr<platform::ImageView> selectImage;
    const std::shared_ptr<platform::ImageView>& headImage();
    const std::shared_ptr<platform::Label>& content();

    void setSelected(bool selected, bool animated = false) override;

private:
    std::shared_ptr<platform::ImageView> headImage_;
    std::shared_ptr<platform::Label> content_;
};
