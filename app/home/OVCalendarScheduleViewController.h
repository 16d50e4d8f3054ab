// The timetable screen, still empty: titled "2017年8月课表" (tab "课表") on a light grey ground,
// with the coloured bar ("title") and light status-bar text on every appearance.
#pragma once

#include "platform/ui/ViewController.h"

class OVCalendarScheduleViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVCalendarScheduleViewController"; }
    platform::StatusBarStyle preferredStatusBarStyle() const override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void setColouredBar();
};
