// The row cell of the mine tab, the settings screen and the course purchase screen, made from the
// nib "OVMyTableViewCell" (its title, subtitle and arrow): a white card with corner radius 3 inset
// 10 at the sides and 5 above and below on f8f8f8. Styles: 0 subtitle without arrow, 1 subtitle
// beside the arrow, 2 arrow without subtitle (the subtitle keeps its last placement); any other
// value is only stored.
//
//   OVMyTableViewCell::registerNib(*table);                     // under "OVMyTableViewCell"
//   auto cell =
//   std::dynamic_pointer_cast<OVMyTableViewCell>(table->dequeueReusableCell("OVMyTableViewCell"));
//   cell->setMyStyle(1);
//   cell->myTitle()->setText("昵称");
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>

class OVMyTableViewCell : public platform::TableViewCell, public platform::NibAwaking {
public:
    static constexpr const char* kReuseIdentifier = "OVMyTableViewCell";

    OVMyTableViewCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {}
    std::string className() const override { return "OVMyTableViewCell"; }

    // A cell from the nib (nothing when the nib cannot be read).
    static std::shared_ptr<OVMyTableViewCell> loadFromNib();
    // Registers the nib's cell for the reuse identifier "OVMyTableViewCell".
    static void registerNib(platform::TableView& table);

    std::shared_ptr<platform::Label> myTitle() const { return myTitle_.lock(); }
    std::shared_ptr<platform::Label> mySubTitle() const { return mySubTitle_.lock(); }
    std::shared_ptr<platform::ImageView> arrow() const { return arrow_.lock(); }
    int64_t myStyle() const { return myStyle_; }
    void setMyStyle(int64_t style);

    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    std::weak_ptr<platform::Label> myTitle_, mySubTitle_;
    std::weak_ptr<platform::ImageView> arrow_;
    int64_t myStyle_ = 0;
};
