/*
 * Holds two process-wide atomic flags for whether texts and mail can be sent, and passes a
 * composer's result on to its delegate.
 */
#include "platform/ui/MessageComposer.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> canText{false};
std::atomic<bool> canMail{false};
}  // namespace

bool MessageComposeViewController::canSendText() {
    return canText.load();
}

void MessageComposeViewController::setCanSendText(bool can) {
    canText = can;
}

void MessageComposeViewController::finish(ComposeResult result) {
    // The locked pointer keeps the delegate alive during the call; if it is already gone, the
    // result is dropped.
    if (auto d = delegate_.lock()) d->messageComposeViewControllerDidFinish(*this, result);
}

bool MailComposeViewController::canSendMail() {
    return canMail.load();
}

void MailComposeViewController::setCanSendMail(bool can) {
    canMail = can;
}

void MailComposeViewController::finish(ComposeResult result) {
    if (auto d = delegate_.lock()) d->mailComposeControllerDidFinish(*this, result);
}

}  // namespace platform
