#pragma once

#include <memory>

#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

/// A match of a results database.
///
/// One that does not keep its reloadable part, or keeps it but has been placed in a summary, has
/// the engine read it from the database again whenever it is needed.
class zv_peptide_impl_vxq final : public zv_peptide_implbase {
public:
    zv_peptide_impl_vxq() = default;
    /// `engine` may be null.
    zv_peptide_impl_vxq(const peptide_impl_args& args,
                        const zentavo::zv_linker_site_vector& loopLinks,
                        const zv_vorlexresultsbase* engine, bool keep = true);
    zv_peptide_impl_vxq(const peptide_impl_args& args, const linearPeptideData_t& complete,
                        const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
                        const zentavo::zv_linker_site& link, const zv_vorlexresultsbase* engine,
                        bool keep = true);

    std::unique_ptr<zv_peptide_implbase> clone() const override;
    void allowReloading(bool keep) override;

private:
    bool loadReloadableInfo() const override;
};

} // namespace kestrix_internal
