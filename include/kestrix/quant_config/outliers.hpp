#pragma once

#include "kestrix/quant_config/parameters.hpp"

namespace zentavo {

/// The test that removes stray peptide ratios before a protein's ratio is formed.
class zv_quant_outliers : public zv_quant_parameters {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_outliers* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:outliersType"; }

    /// "dixons", "grubbs", "rosners", "auto" (Rosner's test for more than 25 ratios, else Dixon's),
    /// or "none", which the empty text means too.
    std::string getMethod() const { return method_.value_or(""); }
    void setMethod(const char* text) { method_ = kestrix_internal::textOrEmpty(text); }
    bool haveMethod() const { return method_.has_value(); }
    void dropMethod() { method_.reset(); }
    std::string getMethodSchemaType() const { return "vqm:outlierType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> method_;
};

} // namespace zentavo
