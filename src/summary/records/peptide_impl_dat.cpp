#include "summary/records/peptide_impl_dat.hpp"

namespace kestrix_internal {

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
    allowReloadingThroughEngine(keep);
}

bool zv_peptide_impl_dat::loadReloadableInfo() const {
    return reloadThroughEngine();
}

} // namespace kestrix_internal
