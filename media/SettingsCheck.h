// What a program checks of its settings before it starts: the settings files' load errors (a file
// missing or broken, a key of the wrong type) and a media control key of the wrong form, each a
// line that names the key and the file it came from.
#pragma once

#include <string>
#include <vector>

namespace orvi {

std::vector<std::string> settingsProblems();

}  // namespace orvi
