#pragma once

#include <memory>

#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

/// A match of a text results file.
///
/// One that does not keep its reloadable part, or keeps it but has been placed in a summary, has
/// the engine parse it from its lines in the results file again whenever it is needed.
class zv_peptide_impl_dat final : public zv_peptide_implbase {
public:
    zv_peptide_impl_dat() = default;
    zv_peptide_impl_dat(const peptide_impl_args& args,
                        const zentavo::zv_linker_site_vector& loopLinks,
                        const zv_vorlexresultsbase* engine, bool keep);
    zv_peptide_impl_dat(const peptide_impl_args& args, const linearPeptideData_t& complete,
                        const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
                        const zentavo::zv_linker_site& link, const zv_vorlexresultsbase* engine,
                        bool keep);

    std::unique_ptr<zv_peptide_implbase> clone() const override;
    void allowReloading(bool keep) override;

private:
    bool loadReloadableInfo() const override;
};

} // namespace kestrix_internal
