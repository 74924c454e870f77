#pragma once

#include <memory>

#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

/// A match of a results database. It keeps its reloadable part from construction on: there is
/// nothing to reload, and clearReloadableInfo() never drops it.
class zv_peptide_impl_vxq final : public zv_peptide_implbase {
public:
    zv_peptide_impl_vxq() = default;
    /// `engine` may be null.
    zv_peptide_impl_vxq(const peptide_impl_args& args,
                        const zentavo::zv_linker_site_vector& loopLinks,
                        const zv_vorlexresultsbase* engine);
    zv_peptide_impl_vxq(const peptide_impl_args& args, const linearPeptideData_t& complete,
                        const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
                        const zentavo::zv_linker_site& link, const zv_vorlexresultsbase* engine);

    std::unique_ptr<zv_peptide_implbase> clone() const override;

private:
    bool loadReloadableInfo() const override { return true; }
};

} // namespace kestrix_internal
