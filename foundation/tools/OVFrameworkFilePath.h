// A folder as a tree of nodes. Folder links that lead back to a folder being walked are kept as
// nodes without children, so a loop in the file system cannot make the walk endless.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Model_db_List {
    std::string path;      // the node's full path
    std::string fileName;  // its last path component
    bool isDir = false;
    std::optional<std::vector<Model_db_List>> subPaths;  // a folder's children; nothing for files

    const std::string& description() const { return fileName; }
};

class OVFrameworkFilePath {
public:
    // One node per entry of the folder, in listing order; a folder that cannot be listed is empty.
    static std::vector<Model_db_List> filePathArray(const std::string& folder);
};
