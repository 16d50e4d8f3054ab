/*
 * Turns a folder into a tree of nodes by recursion, logging a folder it cannot list and giving it
 * no entries. filePathArray puts the starting folder's canonical path into a set, and walk passes
 * that set down by reference, so each level can tell whether a subfolder is already open above it.
 */
#include "foundation/tools/OVFrameworkFilePath.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

std::vector<Model_db_List> walk(const std::string& folder, std::set<std::string>& ancestors) {
    std::vector<Model_db_List> nodes;
    auto names = platform::FileManager::contentsOfDirectory(folder);
    if (!names) {
        platform::logWarn("OVFrameworkFilePath", "{}", names.error());
        return nodes;
    }
    for (const auto& name : *names) {
        Model_db_List node;
        node.fileName = name;
        node.path = (fs::path(folder) / name).string();
        std::error_code ec;
        if (fs::exists(node.path, ec)) {
            node.isDir = fs::is_directory(node.path, ec);
            if (node.isDir) {
                std::string real = fs::canonical(node.path, ec).string();
                // Canonical paths make a link and its target compare equal, whatever route led
                // there.
                if (!ec && ancestors.insert(real).second) {
                    node.subPaths = walk(node.path, ancestors);
                    // Taken out again so that another link to the same folder, outside this
                    // branch, still gets its children.
                    ancestors.erase(real);
                } else {
                    node.subPaths.emplace();  // a link back into the walk: no children
                }
            }
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

}  // namespace

std::vector<Model_db_List> OVFrameworkFilePath::filePathArray(const std::string& folder) {
    std::set<std::string> ancestors;
    std::error_code ec;
    std::string real = fs::canonical(folder, ec).string();
    if (!ec) ancestors.insert(real);
    return walk(folder, ancestors);
}
