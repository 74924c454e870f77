#pragma once

#include "kestrix/logging/errors.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kestrix_internal {
class TaxonomyTreeLoader;
}

namespace zentavo {

class zv_taxonomychoice;
class zv_taxonomyrules;
class zv_tinycdb;

/// The tree of species: the parent and the genetic code of each NCBI taxonomy ID. The root is 1.
///
/// The tree comes from the nodes files that a set of taxonomy rules names; where they disagree the
/// last one holds. As such a file has millions of lines, an index ("nodes.dmp.cdb") is written
/// beside it on first use and serves later processes. If any index cannot be used or written, the
/// tree works from memory. Problems are recorded in the object and never stop construction.
///
/// The tree does not change after construction, and may be asked from several threads.
class zv_taxonomytree : public zv_errors {
public:
    struct TAX_TREE_NODE {
        int parent = 0;      ///< 0 for an ID that no file mentions.
        int geneticCode = 1; ///< The number of the table that translates nucleic acid to protein.
    };

    /// Loads the tree. IDs above 100,000,000 are reported as invalid lines.
    ///
    /// This also installs updates. A nodes file that waits in `preparingFolder` is indexed and
    /// moved into `taxonomyFolder`, and the file it replaces goes to `oldFolder`. The other waiting
    /// files follow it, except the species files of `rules`. Either folder may be null.
    ///
    /// With `keepInMemory` getTaxIDArray() is filled even when the indexes are used.
    explicit zv_taxonomytree(const zv_taxonomyrules* rules,
                             const char* taxonomyFolder = "../taxonomy", bool useIndex = true,
                             bool keepInMemory = false,
                             const char* preparingFolder = "../taxonomy/preparing",
                             const char* oldFolder = "../taxonomy/old");

    /// A copy shares the open indexes.
    void copyFrom(const zv_taxonomytree* right);

    /// False, with parent 0 and code 1, for an unknown ID. The root is its own parent.
    bool getParent(int id, int& parent, int& geneticCode) const;

    /// Whether `parent` is `child` itself or any of its ancestors.
    bool isSpeciesDescendantOf(int parent, int child) const;

    /// Whether the ID descends from an ID that the choice includes and from none that it excludes.
    /// The IDs 0 (unknown) and 1 pass every choice, and every ID passes a null one.
    bool isIncludedIn(int id, const zv_taxonomychoice* choice) const;

    bool usingIndex() const { return usingIndex_; }

    /// The nodes in memory, indexed by taxonomy ID; null if there are none. Stays this object's
    /// own.
    const std::vector<TAX_TREE_NODE>* getTaxIDArray() const;

    /// The names of the nodes files and of their indexes, as a text for people.
    std::string getTaxonomyAndIndexFiles() const;

private:
    friend class kestrix_internal::TaxonomyTreeLoader;

    bool usingIndex_ = true;
    std::vector<TAX_TREE_NODE> nodes_;
    std::vector<std::string> paths_;
    std::vector<std::shared_ptr<zv_tinycdb>> indexes_;
};

} // namespace zentavo
