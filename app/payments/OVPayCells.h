// The cells of the course payment pages: the course summary and the order line, laid out by their
// nibs ("OVCourseSummaryTableViewCell", "OVPayTableViewCell": a card of corner radius 3 holding
// the labels), and a card of three text lines that its users place themselves.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"

#include <memory>

class OVCourseSummaryTableViewCell : public platform::TableViewCell, public platform::NibAwaking {
public:
    static constexpr const char* kReuseIdentifier = "OVCourseSummaryTableViewCell";
    static std::shared_ptr<OVCourseSummaryTableViewCell> loadFromNib();
    static void registerNib(platform::TableView& table);
    std::string className() const override { return "OVCourseSummaryTableViewCell"; }
    // Selection style none, the card's corners rounded.
    void awakeFromNib() override;

    std::shared_ptr<platform::View> cardView() const { return card_.lock(); }
    std::shared_ptr<platform::Label> payInfoLB() const { return payInfoLB_.lock(); }
    std::shared_ptr<platform::Label> titleLB() const { return titleLB_.lock(); }
    std::shared_ptr<platform::Label> contentLB() const { return contentLB_.lock(); }

private:
    std::weak_ptr<platform::View> card_;
    std::weak_ptr<platform::Label> payInfoLB_, titleLB_, contentLB_;
};

class OVPayTableViewCell : public platform::TableViewCell, public platform::NibAwaking {
public:
    static constexpr const char* kReuseIdentifier = "OVPayTableViewCell";
    static std::shared_ptr<OVPayTableViewCell> loadFromNib();
    static void registerNib(platform::TableView& table);
    std::string className() const override { return "OVPayTableViewCell"; }
    // The card's corners rounded; the selection style stays the base's.
    void awakeFromNib() override;

    std::shared_ptr<platform::View> cardView() const { return card_.lock(); }
    std::shared_ptr<platform::Label> rightLB() const { return rightLB_.lock(); }
    std::shared_ptr<platform::Label> leftLB() const { return leftLB_.lock(); }

private:
    std::weak_ptr<platform::View> card_;
    std::weak_ptr<platform::Label> rightLB_, leftLB_;
};

// A white card (whiteBg, made as a label) holding topL and contentL, and bottomL beside it on the
// cell itself. No texts and no layout of its own.
class OVPaySecondCell : public platform::TableViewCell {
public:
    explicit OVPaySecondCell(std::string reuseIdentifier = "OVPaySecondCell");
    std::string className() const override { return "OVPaySecondCell"; }
    const std::shared_ptr<platform::Label>& whiteBg();
    const std::shared_ptr<platform::Label>& topL();
    const std::shared_ptr<platform::Label>& contentL();
    const std::shared_ptr<platform::Label>& bottomL();

private:
    std::shared_ptr<platform::Label> whiteBg_, topL_, contentL_, bottomL_;
};
