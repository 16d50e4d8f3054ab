// A fresh random identifier in the standard UUID text form (version 4, upper-case hex digits):
// names of uploaded files, ids of documents opened in a room. Any thread.
#pragma once

#include <string>

namespace orvi {

std::string randomUuid();

}  // namespace orvi
