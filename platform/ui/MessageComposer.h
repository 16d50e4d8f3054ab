// The text-message and mail composers: screens the program presents with recipients filled in;
// the user sends or cancels and the compose delegate is told the result. Whether the device can
// send at all is scripted by tests (a Linux host has neither a SIM nor a mail account, so both
// answer false until a test says otherwise).
#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class ComposeResult { Cancelled, Saved, Sent, Failed };

class MessageComposeViewController;
class MailComposeViewController;

class MessageComposeDelegate {
public:
    virtual ~MessageComposeDelegate() = default;
    virtual void messageComposeViewControllerDidFinish(MessageComposeViewController& composer,
                                                       ComposeResult result) {
        (void)composer;
        (void)result;
    }
};

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeViewController& composer, ComposeResult result) {
        (void)composer;
        (void)result;
    }
};

class MessageComposeViewController : public ViewController {
public:
    static bool canSendText();
    static void setCanSendText(bool can);  // test hook

    void setRecipients(std::vector<std::string> r) { recipients_ = std::move(r); }
    const std::vector<std::string>& recipients() const { return recipients_; }
    void setMessageComposeDelegate(std::weak_ptr<MessageComposeDelegate> d) { delegate_ = std::move(d); }
    // The user finishes (test entry point): the delegate is told the result.
    void finish(ComposeResult result);

private:
    std::vector<std::string> recipients_;
    std::weak_ptr<MessageComposeDelegate> delegate_;
};

class MailComposeViewController : public ViewController {
public:
    static bool canSendMail();
    static void setCanSendMail(bool can);  // test hook

    void setToRecipients(std::vector<std::string> r) { to_ = std::move(r); }
    const std::vector<std::string>& toRecipients() const { return to_; }
    void setMailComposeDelegate(std::weak_ptr<MailComposeDelegate> d) { delegate_ = std::move(d); }
    void finish(ComposeResult result);

private:
    std::vector<std::string> to_;
    std::weak_ptr<MailComposeDelegate> delegate_;
};

}  // namespace platform
