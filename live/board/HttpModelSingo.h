// One shared holder of a weak reference to a page-state record. Nothing in the client uses it yet.
#pragma once

#include "live/board/OVHtmlPptModel.h"

#include <memory>
#include <mutex>

class HttpModelSingo {
public:
    static HttpModelSingo& sharedInstance();

    std::shared_ptr<OVHtmlPptModel> htmlPptModel() const;
    void setHtmlPptModel(const std::shared_ptr<OVHtmlPptModel>& model);

private:
    HttpModelSingo() = default;
    mutable std::mutex mu_;
    std::weak_ptr<OVHtmlPptModel> htmlPptModel_;
};
