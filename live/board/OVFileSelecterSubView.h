// One tab of the document tab bar: a document (a page-state record, its docName as the title) or a
// stream (a room status, no title), with a close button at its right end. Grey, or red while
// selected. A tap on the title reports (isSelect, the tab); the close button reports (the tab, its
// record, its status). A double tap on the tab does nothing (it keeps double taps from the views
// below).
#pragma once

#include "live/board/OVHtmlPptModel.h"
#include "media/OrviStatus.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>
#include <optional>

class OVFileSelecterSubView : public platform::View {
public:
    using SelectBlock = std::function<void(bool isSelect, OVFileSelecterSubView& tab)>;
    using CloseBlock =
        std::function<void(OVFileSelecterSubView& tab, const std::optional<OVHtmlPptModel>& model,
                           const std::shared_ptr<OrviStatus>& status)>;

    // Makes the tab with its close button, title and tap handling (the constructor alone does not).
    static std::shared_ptr<OVFileSelecterSubView> initWithFrame(platform::Rect frame = {});
    explicit OVFileSelecterSubView(platform::Rect frame = {});
    std::string className() const override { return "OVFileSelecterSubView"; }

    static platform::Color normalColor();    // 139, 139, 139 at 0.6
    static platform::Color selectedColor();  // 205, 49, 49 at 0.6

    const std::optional<OVHtmlPptModel>& model() const { return model_; }
    void setModel(const OVHtmlPptModel& model);
    const std::shared_ptr<OrviStatus>& status() const { return status_; }
    void setStatus(std::shared_ptr<OrviStatus> status);
    bool isSelect() const { return isSelect_; }
    void setIsSelect(bool isSelect);

    const std::shared_ptr<OVButton>& close();
    const std::shared_ptr<platform::Label>& titleLB();

    SelectBlock didSelect;
    CloseBlock didClose;

    void tapAction();
    void closeAction();

private:
    void setup();

    std::optional<OVHtmlPptModel> model_;
    std::shared_ptr<OrviStatus> status_;
    std::shared_ptr<OVButton> close_;
    std::shared_ptr<platform::Label> titleLB_;
    bool isSelect_ = false;
};
