// The folder tree: the sub-folders of a node, listed when the node is
// expanded, and where to go when the current folder disappears.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumora {

struct SubFolder {
    std::string name;
    bool hasChildren = false; // shown with an expander until listed
    int64_t mtimeSeconds = 0;
};

// The sub-folders of folder, sorted by name in the user's collation order.
// Hidden folders, links and anything that is not a folder are left out.
// Returns false when the folder cannot be read.
bool ListSubFolders(const std::string& folder, std::vector<SubFolder>& out);

// Where to go when folder has disappeared: its previous sibling in the tree,
// else its parent; when that is gone too, one more step of the same kind from
// it; else home. Every folder returned ends with "/".
std::string NeighbourFolder(const std::string& folder, const std::string& home,
                            const std::function<bool(const std::string&)>& exists);

bool FolderExistsAt(const std::string& path);

} // namespace lumora
