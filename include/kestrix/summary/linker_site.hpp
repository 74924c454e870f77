#pragma once

#include <list>
#include <string>
#include <vector>

#include "kestrix/summary/peptide.hpp"

namespace zentavo {

/// One link: a linker molecule attached to two sites, of one peptide or of two.
///
/// Each end names the part of the match it lies in, its site there (0 is the N terminus, 1 the
/// first residue) and the variable modification that stands for the linker at that site.
class zv_linker_site {
public:
    /// No link: both sites are -1.
    zv_linker_site() = default;
    zv_linker_site(zv_peptide::PSM linkFrom, zv_peptide::PSM linkTo, int siteFrom, int siteTo,
                   int varModIdxFrom, int varModIdxTo, double linkerMass);
    void copyFrom(const zv_linker_site* other);

    zv_peptide::PSM getLinkFrom() const { return linkFrom_; }
    zv_peptide::PSM getLinkTo() const { return linkTo_; }
    int getSiteFrom() const { return siteFrom_; }
    int getSiteTo() const { return siteTo_; }
    int getVarModIdxFrom() const { return varModIdxFrom_; }
    int getVarModIdxTo() const { return varModIdxTo_; }
    double getLinkerMass() const { return linkerMass_; }

    /// Orders by parts, then sites, then linker mass, then modifications.
    bool operator<(const zv_linker_site& other) const;

    /// The constructor's seven values, separated by ":".
    std::string stringify() const;

private:
    zv_peptide::PSM linkFrom_ = zv_peptide::PSM_COMPLETE;
    zv_peptide::PSM linkTo_ = zv_peptide::PSM_COMPLETE;
    int siteFrom_ = -1;
    int siteTo_ = -1;
    int varModIdxFrom_ = 0;
    int varModIdxTo_ = 0;
    double linkerMass_ = 0;
};

/// The links of a match, numbered from 0.
///
/// It also holds the lengths of the variable-modification strings of alpha and beta, with which a
/// position in the string of the whole match is traced to its peptide. A negative length is 0.
class zv_linker_site_vector {
public:
    zv_linker_site_vector() = default;
    zv_linker_site_vector(const std::list<zv_linker_site>& sites, int alphaLength, int betaLength);
    zv_linker_site_vector(const std::vector<zv_linker_site>& sites, int alphaLength,
                          int betaLength);
    void copyFrom(const zv_linker_site_vector* other);

    int size() const { return static_cast<int>(sites_.size()); }
    bool empty() const { return sites_.empty(); }
    const std::vector<zv_linker_site>& toVector() const { return sites_; }

    /// A default site when there is none at `index`.
    zv_linker_site get(int index) const;
    /// Does nothing when there is no site at `index`.
    void set(int index, const zv_linker_site& site);
    void push(const zv_linker_site& site);
    /// Removes and returns the last site; a default site when there is none.
    zv_linker_site pop();
    /// Adds the sites of `other`; the lengths stay.
    void append(const zv_linker_site_vector& other);
    /// Removes the sites and sets the lengths to 0.
    void clear();
    void swap(zv_linker_site_vector& other);

    void setVarModsStrLengths(int alphaLength, int betaLength);
    int getAlphaVarModsStrLength() const { return alphaLength_; }
    int getBetaVarModsStrLength() const { return betaLength_; }

    /// Whether either end of any link uses this variable modification.
    bool containsVarModIdx(int varModIdx) const;
    /// The variable modification of the first link that ends at `position` of `part`; 0 for none.
    int getVarModIdxOfLinkedSite(zv_peptide::PSM part, int position) const;

    /// The sites in sorted order, separated by ",": the same text for the same set of links.
    std::string stringify() const;

private:
    std::vector<zv_linker_site> sites_;
    int alphaLength_ = 0;
    int betaLength_ = 0;
};

} // namespace zentavo
