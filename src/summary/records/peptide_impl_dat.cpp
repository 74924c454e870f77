#include "summary/records/peptide_impl_dat.hpp"

#include "summary/engine/results_engine.hpp"

namespace kestrix_internal {

using zentavo::zv_peptide;

zv_peptide_impl_dat::zv_peptide_impl_dat(const peptide_impl_args& args,
                                         const zentavo::zv_linker_site_vector& loopLinks,
                                         const zv_vorlexresultsbase* engine, bool keep)
    : zv_peptide_implbase(args, loopLinks, engine, keep) {}

zv_peptide_impl_dat::zv_peptide_impl_dat(const peptide_impl_args& args,
                                         const linearPeptideData_t& complete,
                                         const linearPeptideData_t& alpha,
                                         const linearPeptideData_t& beta,
                                         const zentavo::zv_linker_site& link,
                                         const zv_vorlexresultsbase* engine, bool keep)
    : zv_peptide_implbase(args, complete, alpha, beta, link, engine, keep) {}

std::unique_ptr<zv_peptide_implbase> zv_peptide_impl_dat::clone() const {
    return std::make_unique<zv_peptide_impl_dat>(*this);
}

void zv_peptide_impl_dat::allowReloading(bool keep) {
    if (!engine_)
        return;
    setFlag(kReloadsUnchanged, true);
    if (keep)
        setFlag(kKeepReloadable, true);
}

bool zv_peptide_impl_dat::loadReloadableInfo() const {
    if (reloadable_)
        return true;
    if ((testFlag(kKeepReloadable) && !testFlag(kReloadsUnchanged)) || !engine_)
        return false;

    zv_peptide::PSM_TYPE type = zv_peptide::N_PSM_TYPES;
    bool dropped = false;
    const int sourceRank = engine_->getSrcRankProtected(query_, rank_, &type, &dropped);
    if (dropped)
        return false;

    reloadable_ = engine_->loadReloadablePart(type, query_, sourceRank, rank_);
    if (reloadable_)
        engine_->noteReloaded(query_);
    return reloadable_ != nullptr;
}

} // namespace kestrix_internal
