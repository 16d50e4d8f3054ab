// The edit form: changes one class on the service ("api/course/update.do"). The twin of the class
// form, filled from the class's record (never changed by the form): title, start, length,
// password or price, the auto-stage setting (shown, locked) and the assistants. On success it
// shows "房间编辑成功" in the window, dismisses itself and posts "roomRefesh".
//
//   auto form = std::make_shared<OVEditeCourseViewController>();
//   form->roomModel = room;                   // before the view loads
//   form->ishide = functions.contains(1);
//   presenter.presentViewController(form, true);
#pragma once

#include "app/rooms/OVClassFormViewController.h"

#include <optional>

class OVEditeCourseViewController : public OVClassFormViewController {
public:
    std::string className() const override { return "OVEditeCourseViewController"; }

    std::optional<OVRoomModel> roomModel;

    // Fills the rows from the record (run once, at the end of loading).
    void changeInfo();
    platform::Json creatInfo() const override;

protected:
    bool isEditForm() const override { return true; }
    // The class's chapter id must be a whole number: one that is not is never sent as 0.
    bool idsReadable() const override;
    std::string requestUrl() const override;
    std::string successText() const override { return "房间编辑成功"; }
    std::string emptyTitleText() const override { return "请输入房间名称"; }
    std::string badPriceText() const override { return "请输入价格"; }
    std::string passwordPlaceholder() const override;
    void fill() override { changeInfo(); }
};
