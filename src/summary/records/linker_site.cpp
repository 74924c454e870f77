/*
 * Keeps links between two sites as plain values, and lists of them along with the lengths of the
 * alpha and beta peptides. The lengths serve only to turn a position in the two peptides laid end
 * to end into one within a single peptide. Indexes outside a list are tolerated: reading gives a
 * default site, writing does nothing. The text of a list comes from a sorted copy, so it follows
 * the order of operator< and not that of insertion.
 */
#include "kestrix/summary/linker_site.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace zentavo {

using namespace kestrix_internal;

zv_linker_site::zv_linker_site(zv_peptide::PSM linkFrom, zv_peptide::PSM linkTo, int siteFrom,
                               int siteTo, int varModIdxFrom, int varModIdxTo, double linkerMass)
    : linkFrom_(linkFrom), linkTo_(linkTo), siteFrom_(siteFrom), siteTo_(siteTo),
      varModIdxFrom_(varModIdxFrom), varModIdxTo_(varModIdxTo), linkerMass_(linkerMass) {}

void zv_linker_site::copyFrom(const zv_linker_site* other) {
    if (other)
        *this = *other;
}

// The linker mass is compared ahead of the modification indexes, unlike in stringify(), where it
// comes last. Changing this order changes the text of a list.
bool zv_linker_site::operator<(const zv_linker_site& other) const {
    const auto key = [](const zv_linker_site& site) {
        return std::tie(site.linkFrom_, site.linkTo_, site.siteFrom_, site.siteTo_,
                        site.linkerMass_, site.varModIdxFrom_, site.varModIdxTo_);
    };
    return key(*this) < key(other);
}

std::string zv_linker_site::stringify() const {
    return formatText("%d:%d:%d:%d:%d:%d:", linkFrom_, linkTo_, siteFrom_, siteTo_, varModIdxFrom_,
                      varModIdxTo_) +
           formatGeneral(linkerMass_);
}

zv_linker_site_vector::zv_linker_site_vector(const std::list<zv_linker_site>& sites,
                                             int alphaLength, int betaLength)
    : sites_(sites.begin(), sites.end()) {
    setVarModsStrLengths(alphaLength, betaLength);
}

zv_linker_site_vector::zv_linker_site_vector(const std::vector<zv_linker_site>& sites,
                                             int alphaLength, int betaLength)
    : sites_(sites) {
    setVarModsStrLengths(alphaLength, betaLength);
}

void zv_linker_site_vector::copyFrom(const zv_linker_site_vector* other) {
    if (other)
        *this = *other;
}

zv_linker_site zv_linker_site_vector::get(int index) const {
    return index >= 0 && index < size() ? sites_[index] : zv_linker_site();
}

void zv_linker_site_vector::set(int index, const zv_linker_site& site) {
    if (index >= 0 && index < size())
        sites_[index] = site;
}

void zv_linker_site_vector::push(const zv_linker_site& site) {
    sites_.push_back(site);
}

zv_linker_site zv_linker_site_vector::pop() {
    // On an empty list the index is -1, for which get() answers a default site. The copy is taken
    // before pop_back() destroys the element.
    const zv_linker_site last = get(size() - 1);
    if (!empty())
        sites_.pop_back();
    return last;
}

void zv_linker_site_vector::append(const zv_linker_site_vector& other) {
    // By index, because `other` may be this very list.
    for (int i = 0, count = other.size(); i < count; ++i)
        push(other.get(i));
}

void zv_linker_site_vector::clear() {
    sites_.clear();
    setVarModsStrLengths(0, 0);
}

void zv_linker_site_vector::swap(zv_linker_site_vector& other) {
    std::swap(*this, other);
}

// Negative lengths become 0, which getVarModIdxOfLinkedSite() relies on when it subtracts them
// from a position.
void zv_linker_site_vector::setVarModsStrLengths(int alphaLength, int betaLength) {
    alphaLength_ = std::max(alphaLength, 0);
    betaLength_ = std::max(betaLength, 0);
}

bool zv_linker_site_vector::containsVarModIdx(int varModIdx) const {
    return std::ranges::any_of(sites_, [&](const zv_linker_site& site) {
        return site.getVarModIdxFrom() == varModIdx || site.getVarModIdxTo() == varModIdx;
    });
}

int zv_linker_site_vector::getVarModIdxOfLinkedSite(zv_peptide::PSM part, int position) const {
    if (part == zv_peptide::PSM_COMPLETE) {
        // Positions count from 0, alpha first. With lengths 7 and 5, position 6 is the last of
        // alpha, 7 is position 0 of beta, and 12 is outside, as 12 - 7 = 5. While both lengths are
        // 0, no complete position finds a link.
        if (position < 0 || position - alphaLength_ >= betaLength_)
            return 0;
        return position < alphaLength_
                   ? getVarModIdxOfLinkedSite(zv_peptide::PSM_CROSSLINK_ALPHA, position)
                   : getVarModIdxOfLinkedSite(zv_peptide::PSM_CROSSLINK_BETA,
                                              position - alphaLength_);
    }
    // The first site in list order that touches the position wins, and its "from" end is tried
    // before its "to" end.
    for (const zv_linker_site& site : sites_) {
        if (site.getLinkFrom() == part && site.getSiteFrom() == position)
            return site.getVarModIdxFrom();
        if (site.getLinkTo() == part && site.getSiteTo() == position)
            return site.getVarModIdxTo();
    }
    return 0;
}

std::string zv_linker_site_vector::stringify() const {
    std::vector<zv_linker_site> sorted = sites_;
    std::stable_sort(sorted.begin(), sorted.end());
    return join(sorted, ",", [](const zv_linker_site& site) { return site.stringify(); });
}

} // namespace zentavo
