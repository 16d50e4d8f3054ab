// A text attachment that names the animated GIF shown over it (OVCFTextView lays the moving image
// over the attachment's place in the text).
#pragma once

#include "platform/ui/AttributedString.h"

#include <string>

class OVCFTextAttachment : public platform::TextAttachment {
public:
    const std::string& gifName() const { return gifName_; }
    void setGifName(std::string name) { gifName_ = std::move(name); }

private:
    std::string gifName_;
};
