/*
 * Reuses the password box for renaming: the base class receives the caller's block and runs the
 * box, and the constructor then only replaces the title and the two button captions.
 */
#include "app/rooms/OVModifyVideoNamePopview.h"

#include "platform/storage/Bundle.h"

std::shared_ptr<OVModifyVideoNamePopview> OVModifyVideoNamePopview::initWithDidBlock(PasswordBlock block) {
    return std::make_shared<OVModifyVideoNamePopview>(std::move(block));
}

OVModifyVideoNamePopview::OVModifyVideoNamePopview(PasswordBlock block) : OVPasswordView(std::move(block)) {
    titleLB()->setText(platform::localizedString("修改视频名称"));
    cancelBtn()->setTitle(platform::localizedString("取消"), platform::ControlStateNormal);
    done()->setTitle(platform::localizedString("确定"), platform::ControlStateNormal);
}
