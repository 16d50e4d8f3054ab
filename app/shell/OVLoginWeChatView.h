// A WeChat entry of the account forms: a 42 × 42 icon at the top centre, a white caption 10 below
// it, and a white hairline at 70 % on each side of the caption. A tap on the icon runs the block.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

class OVLoginWeChatView : public platform::View {
public:
    using Block = std::function<void()>;

    static std::shared_ptr<OVLoginWeChatView> initWithFrame(platform::Rect frame,
                                                            const std::string& imageName,
                                                            const std::string& title, Block block);
    explicit OVLoginWeChatView(platform::Rect frame = {}) : platform::View(frame) {}
    std::string className() const override { return "OVLoginWeChatView"; }

    Block loginWeChatBlock;
    void btnAction();

    const std::shared_ptr<platform::Button>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& caption() const { return caption_; }
    const std::shared_ptr<platform::View>& leftLine() const { return leftLine_; }
    const std::shared_ptr<platform::View>& rightLine() const { return rightLine_; }

private:
    std::shared_ptr<platform::Button> icon_;
    std::shared_ptr<platform::Label> caption_;
    std::shared_ptr<platform::View> leftLine_, rightLine_;
};
