// Fuzz target: arbitrary bytes as a board page's message body, as a received page-state record or
// stroke package, and as a text put into a page script. Nothing may crash; the keys read are in the
// page's order, each once; a text that becomes a script literal reads back as the same text.
#include "live/board/BoardPageMessage.h"
#include "live/board/BoardScript.h"
#include "live/board/OVBrashModel.h"
#include "live/board/OVHtmlPptModel.h"
#include "platform/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using orvi::board::BoardPage;
using Key = orvi::board::PageMessageEntry::Key;

int rank(Key key, BoardPage page) {
    switch (page) {
        case BoardPage::TeacherDocument:
            return static_cast<int>(key);
        case BoardPage::FollowerDocument:
            switch (key) {
                case Key::OrviLogger:
                    return 0;
                case Key::OrviPrepared:
                    return 1;
                case Key::PptPaint:
                    return 2;
                case Key::PptPaintLive:
                    return 3;
                case Key::PptChanged:
                    std::abort();  // a follower never reads it
            }
            break;
        case BoardPage::Whiteboard:
            if (key == Key::PptChanged) std::abort();
            return key == Key::OrviPrepared ? 4 : static_cast<int>(key);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::JsonParseOptions options;
    options.logErrors = false;
    if (auto body = platform::parseJson(text, options)) {
        for (auto page : {BoardPage::TeacherDocument, BoardPage::FollowerDocument, BoardPage::Whiteboard}) {
            int last = -1;
            for (const auto& entry : orvi::board::decodePageMessage(*body, page)) {
                int r = rank(entry.key, page);
                if (r <= last) std::abort();
                last = r;
                if (!body->is_object() || !body->contains(std::string(orvi::board::keyName(entry.key))))
                    std::abort();
            }
        }
    }
    auto record = OVHtmlPptModel::fromMessage(text);
    if (OVHtmlPptModel::fromMessage(record.toJSONString()) != record) std::abort();
    (void)OVPkgBrashModel::strokeOfPackage(text);

    if (auto literal = orvi::board::textLiteral(text)) {
        auto back = platform::parseJson(*literal, options);
        if (!back || !back->is_string() || back->get<std::string>() != text) std::abort();
        if (literal->find('\n') != std::string::npos || literal->find("</") != std::string::npos)
            std::abort();
    }
    if (auto literal = orvi::board::jsonLiteral(text)) {
        if (!platform::parseJson(*literal, options)) std::abort();
    }
    return 0;
}
