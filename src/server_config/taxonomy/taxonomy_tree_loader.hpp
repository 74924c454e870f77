#pragma once

#include "kestrix/server_config/taxonomy_rules.hpp"
#include "server_config/taxonomy/taxonomy_index.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

struct TaxonomyFolders {
    std::string current;
    std::string preparing; ///< Where new versions of the files wait; may be empty.
    std::string old;       ///< Where the versions they replace go; may be empty.
};

/// Fills a new tree: installs waiting files, opens or writes the indexes, and reads the nodes into
/// memory where they are wanted there. No file is read twice.
class TaxonomyTreeLoader {
public:
    TaxonomyTreeLoader(zentavo::zv_taxonomytree& tree, const zentavo::zv_taxonomyrules& rules,
                       const TaxonomyFolders& folders)
        : tree_(tree), rules_(rules), folders_(folders) {}

    void load(bool useIndex, bool keepInMemory);

private:
    /// What one file says, by ID. An ID that it does not mention has the genetic code 0.
    struct FileNodes {
        std::vector<TaxonomyNode> nodes;
        bool isClean = true;
    };

    struct NodesFile {
        std::string name;
        std::string path;
        /// The path of a new version that waits to be installed; otherwise the same as `path`.
        std::string source;
        std::optional<FileNodes> content;
    };

    NodesFile locate(const std::string& name) const;
    bool addIndex(NodesFile& file);
    void moveIndex(zentavo::zv_tinycdb& index, const std::string& target);
    void install(const NodesFile& file);
    FileNodes readFile(const std::string& path);
    void store(std::vector<TaxonomyNode>& nodes, int id, TaxonomyNode node,
               const std::string& path);
    void mergeIntoTree(NodesFile& file);
    void reportFailedMove(const std::string& target, const std::string& reason);

    zentavo::zv_taxonomytree& tree_;
    const zentavo::zv_taxonomyrules& rules_;
    const TaxonomyFolders& folders_;
};

} // namespace kestrix_internal
