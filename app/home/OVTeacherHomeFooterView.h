// The section footer of home-page results: one centred grey line on a light grey ground, whose
// text the owner sets. The search screen registers it under "OVTeacherHomeFooterView".
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class OVTeacherHomeFooterView : public platform::TableViewHeaderFooterView {
public:
    static constexpr const char* kIdentifier = "OVTeacherHomeFooterView";
    explicit OVTeacherHomeFooterView(const std::string& reuseIdentifier = kIdentifier);
    std::string className() const override { return "OVTeacherHomeFooterView"; }

    const std::shared_ptr<platform::Label>& titleLB();

private:
    std::shared_ptr<platform::Label> titleLB_;
};
