// The application's sandbox: every file the client keeps lives under one home folder, taken from
// ORVI_HOME, else $XDG_DATA_HOME/orvi, else ~/.local/share/orvi. Each accessor creates its folder
// when it is missing and returns its path without a trailing "/".
#pragma once

#include <string>

namespace platform {

std::string homeDirectory();         // the home folder itself
std::string documentsDirectory();    // home/Documents
std::string libraryDirectory();      // home/Library
std::string cachesDirectory();       // home/Library/Caches
std::string preferencesDirectory();  // home/Library/Preferences
std::string temporaryDirectory();    // home/tmp

}  // namespace platform
