// Rows of the home lists made from nibs: the nib lays the outlets on the cell itself; they move into
// the cell's content view, so the row's ground and its reuse treat them as content.
#pragma once

#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"

#include <initializer_list>

inline void moveNibOutletsToContent(platform::TableViewCell& cell, std::initializer_list<const char*> ids) {
    auto content = cell.contentView();
    for (const char* id : ids)
        if (auto v = platform::Nib::findIdentified(cell, id);
            v && content && v->superviewPtr() != content.get())
            content->addSubview(v);
}
