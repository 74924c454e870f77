/*
 * Builds matches of a results database by passing all arguments on to the base class with keep set
 * to true, and duplicates them polymorphically.
 */
#include "summary/database/peptide_impl_vxq.hpp"

namespace kestrix_internal {

zv_peptide_impl_vxq::zv_peptide_impl_vxq(const peptide_impl_args& args,
                                         const zentavo::zv_linker_site_vector& loopLinks,
                                         const zv_vorlexresultsbase* engine)
    : zv_peptide_implbase(args, loopLinks, engine, /*keep=*/true) {}

// The three parts share one type, so the compiler won't catch a swapped order: whole match first,
// then its alpha and beta peptides.
zv_peptide_impl_vxq::zv_peptide_impl_vxq(const peptide_impl_args& args,
                                         const linearPeptideData_t& complete,
                                         const linearPeptideData_t& alpha,
                                         const linearPeptideData_t& beta,
                                         const zentavo::zv_linker_site& link,
                                         const zv_vorlexresultsbase* engine)
    : zv_peptide_implbase(args, complete, alpha, beta, link, engine, /*keep=*/true) {}

// Copying as the concrete class keeps the overrides when the caller holds only a base pointer.
std::unique_ptr<zv_peptide_implbase> zv_peptide_impl_vxq::clone() const {
    return std::make_unique<zv_peptide_impl_vxq>(*this);
}

} // namespace kestrix_internal
