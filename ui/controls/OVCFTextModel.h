// Text with emoticons: every known code in the raw text ("/" and one to five Latin letters, as
// listed in the main bundle's property list "emotion_image": code → GIF name) becomes a 20 × 20
// OVCFTextAttachment naming its GIF; the whole text is set red, bold 17, broken by character with
// line spacing 10, and measured for the main screen's width less 40.
//
//   OVCFTextModel model;
//   model.setContentString("好的/wx");
//   textView->setAttributedText(model.attributedString());   // an OVCFTextView
//   textView->setFrame({20, 100, screenWidth - 40, model.height()});
//
// A code not in the table is shortened letter by letter from its end (down to "/" and one
// letter) until one is found; letters behind the found code stay text. A missing or unreadable
// table replaces nothing.
#pragma once

#include "platform/json/Json.h"
#include "platform/ui/AttributedString.h"

#include <string>
#include <string_view>
#include <vector>

class OVCFTextModel {
public:
    const std::string& contentString() const { return contentString_; }
    // Stores the text and builds, styles and stores its attributed form (reading the table anew).
    void setContentString(std::string_view text);

    const platform::AttributedString& attributedString() const { return attributedString_; }
    // Stores the text and computes the height: its bounding height for (screen width − 40,
    // unbounded), plus 20.
    void setAttributedString(const platform::AttributedString& text);

    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }

    // One emoticon found in a text: its UTF-16 range and its GIF.
    struct Emoticon {
        platform::TextRange range;
        std::string gifName;
        bool operator==(const Emoticon&) const = default;
    };
    // The emoticons of a text by a table (code → GIF name), in the order of the text.
    static std::vector<Emoticon> findEmoticons(std::string_view text, const platform::Json& table);

private:
    std::string contentString_;
    platform::AttributedString attributedString_;
    double height_ = 0;
};
