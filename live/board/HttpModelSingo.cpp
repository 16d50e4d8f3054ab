/*
 * Guards one weak reference with a mutex; reading it gives a strong pointer, or null once nothing
 * else owns the record.
 */
#include "live/board/HttpModelSingo.h"

HttpModelSingo& HttpModelSingo::sharedInstance() {
    static HttpModelSingo instance;
    return instance;
}

std::shared_ptr<OVHtmlPptModel> HttpModelSingo::htmlPptModel() const {
    std::lock_guard lock(mu_);
    return htmlPptModel_.lock();
}

void HttpModelSingo::setHtmlPptModel(const std::shared_ptr<OVHtmlPptModel>& model) {
    std::lock_guard lock(mu_);
    htmlPptModel_ = model;
}
