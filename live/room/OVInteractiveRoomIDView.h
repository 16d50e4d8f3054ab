// The room's caption: one line with the room's name and short id ("N ID:A") on a faint rounded
// plate that also carries a three-level signal icon.
//
//   auto caption = std::make_shared<OVInteractiveRoomIDView>();
//   caption->setRoomID(OVInteractiveRoomIDView::caption(room.room_name, room.room_alias));
//   caption->setNetStat(1);   // "信号良"
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OVInteractiveRoomIDView : public platform::View {
public:
    static constexpr double kMinLabelWidth = 80;

    explicit OVInteractiveRoomIDView(platform::Rect frame = {});
    std::string className() const override { return "OVInteractiveRoomIDView"; }

    void setRoomID(std::string_view text);
    // The room's caption: its name, a blank, "ID:" and its alias.
    static std::string caption(std::string_view roomName, std::string_view roomAlias);
    // 0 good ("信号优"), 1 fair ("信号良"), 2 poor ("信号差"); any other level leaves the icon.
    void setNetStat(int64_t level);

    // The signal level of a batch of round trips in milliseconds (−1: no reply): a sample over
    // 1000 or a time-out is bad; 0 or 1 bad samples give 0, exactly 2 give 1, more give 2.
    static int64_t levelOfSamples(const std::vector<int64_t>& samples);

    const std::shared_ptr<platform::Label>& label() const { return label_; }
    const std::shared_ptr<platform::View>& grayView() const { return grayView_; }
    const std::shared_ptr<platform::ImageView>& netWorkStatImage() const { return netWorkStatImage_; }

private:
    std::shared_ptr<platform::Label> label_;
    std::shared_ptr<platform::View> grayView_;
    std::shared_ptr<platform::ImageView> netWorkStatImage_;
};
