// The class form: creates one class on the service ("api/course/create.do"). Made with a plain
// initialiser, given its mode and `ishide`, and presented modally; on success it shows
// "课堂创建成功" in the window, dismisses itself and posts "roomRefesh".
//
//   auto form = std::make_shared<OVCreatUpdateRoomViewController>();
//   form->setCreatUpdateStyle(1);            // "创建课堂"; 0 (the default) "创建直播课堂"
//   form->ishide = functions.contains(1);    // the paid rows (full variant only)
//   presenter.presentViewController(form, true);
#pragma once

#include "app/rooms/OVClassFormViewController.h"

class OVCreatUpdateRoomViewController : public OVClassFormViewController {
public:
    std::string className() const override { return "OVCreatUpdateRoomViewController"; }

    int64_t creatUpdateStyle() const { return creatUpdateStyle_; }
    // Stores the mode and sets the title (the two modes send the same request).
    void setCreatUpdateStyle(int64_t style);

    platform::Json creatInfo() const override;

protected:
    bool isEditForm() const override { return false; }
    std::string requestUrl() const override;
    std::string successText() const override { return "课堂创建成功"; }
    std::string emptyTitleText() const override { return "请输入课堂名称"; }
    std::string badPriceText() const override { return "请输入正确价格"; }
    std::string passwordPlaceholder() const override;
    void fill() override;

private:
    int64_t creatUpdateStyle_ = 0;
};
