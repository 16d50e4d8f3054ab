// A teacher's or institution's home page, pushed with its record. For now a shell: an empty white
// screen titled with the page's name; the page itself comes with the home pages.
#pragma once

#include "app/home/OVHomePageModel.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <optional>

class OVTeacherDetailH5VC : public platform::ViewController {
public:
    std::string className() const override { return "OVTeacherDetailH5VC"; }
    void setModel(const OVHomePageModel& model) { model_ = model; }
    const std::optional<OVHomePageModel>& model() const { return model_; }
    void viewDidLoad() override {
        platform::ViewController::viewDidLoad();
        view()->setBackgroundColor(platform::Color::white());
        if (model_) setTitle(model_->home_page_name);
    }

private:
    std::optional<OVHomePageModel> model_;
};
