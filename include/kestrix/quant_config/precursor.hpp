#pragma once

#include "kestrix/quant_config/integration.hpp"

#include <memory>

namespace zentavo {

/// The protocol that compares the intensities of differently labelled precursors (unfragmented
/// peptide ions) within one run.
class zv_quant_precursor : public zv_quant_parameters {
public:
    zv_quant_precursor() = default;
    zv_quant_precursor(const zv_quant_precursor& other);
    zv_quant_precursor& operator=(const zv_quant_precursor& other);

    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_precursor* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:precursorType"; }

    bool isAllowMassTimeMatch() const { return allowMassTimeMatch_.value_or(false); }
    void setAllowMassTimeMatch(bool value) { allowMassTimeMatch_ = value; }
    bool haveAllowMassTimeMatch() const { return allowMassTimeMatch_.has_value(); }
    void dropAllowMassTimeMatch() { allowMassTimeMatch_.reset(); }
    std::string getAllowMassTimeMatchSchemaType() const { return "xs:boolean"; }

    /// This setting and the next belong to the method's `zv_quant_integration`; version-1 files
    /// have them here. Inside a method that has integration settings they are read from, and
    /// dropped in, those. Otherwise, and in a copy, the object keeps its own values, which are
    /// never saved.
    bool isAllChargeStates() const { return allChargeStates().value_or(false); }
    bool haveAllChargeStates() const { return allChargeStates().has_value(); }
    void dropAllChargeStates() { storeAllChargeStates(std::nullopt); }
    std::string getAllChargeStatesSchemaType() const { return "xs:boolean"; }

    bool isAllowElutionShift() const { return allowElutionShift().value_or(false); }
    bool haveAllowElutionShift() const { return allowElutionShift().has_value(); }
    void dropAllowElutionShift() { storeAllowElutionShift(std::nullopt); }
    std::string getAllowElutionShiftSchemaType() const { return "xs:boolean"; }

    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element) override;

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    friend class zv_quant_protocol;

    /// Defers to `integration` from now on, and moves the values held so far into it.
    void setLink(const std::shared_ptr<zv_quant_integration>& integration);

    std::optional<bool> allChargeStates() const;
    std::optional<bool> allowElutionShift() const;
    void storeAllChargeStates(std::optional<bool> value);
    void storeAllowElutionShift(std::optional<bool> value);

    std::weak_ptr<zv_quant_integration> integration_;
    std::optional<bool> allowMassTimeMatch_;
    std::optional<bool> ownAllChargeStates_;
    std::optional<bool> ownAllowElutionShift_;
};

} // namespace zentavo
