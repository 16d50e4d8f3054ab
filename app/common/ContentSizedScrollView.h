// A scroll view whose content size is its content view's size after each layout pass: the
// platform's constraints know nothing of a scroll view's content area, so a screen pins one
// content view inside and lets its subviews give that view its size (the sign-in forms, the guide).
#pragma once

#include "platform/ui/ScrollView.h"

#include <memory>
#include <string>

class ContentSizedScrollView : public platform::ScrollView {
public:
    explicit ContentSizedScrollView(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return name_; }
    std::weak_ptr<platform::View> content;

    void layoutSubviews() override {
        platform::ScrollView::layoutSubviews();
        if (auto c = content.lock()) setContentSize(c->frame().size);
    }

private:
    std::string name_;
};
