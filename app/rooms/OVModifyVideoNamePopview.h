// The rename pop-up of a recording: the class-password pop-up's box (270 × 140, one empty text
// field, "取消" and "确定", kept above the keyboard, deaf to taps outside the box) titled
// "修改视频名称". "确定" hands the text as typed — empty too, untrimmed — to upgradeBlock and
// closes; "取消" closes without it. The rename request is the caller's.
//
//   auto pop = OVModifyVideoNamePopview::initWithDidBlock([weak](const std::string& name) { … });
//   pop->showInView(window);
#pragma once

#include "live/room/OVPasswordView.h"

#include <memory>

class OVModifyVideoNamePopview : public OVPasswordView {
public:
    static std::shared_ptr<OVModifyVideoNamePopview> initWithDidBlock(PasswordBlock block);
    explicit OVModifyVideoNamePopview(PasswordBlock block);
    std::string className() const override { return "OVModifyVideoNamePopview"; }

    const PasswordBlock& upgradeBlock() const { return passwordBlock(); }
};
