#pragma once

#include "kestrix/xml/object.hpp"

namespace zentavo {

class zv_errs;

/// A chemical element or one isotope of it. The masses of everything else in Unimod derive from
/// these. For the pattern that the members follow, see zv_xml_object.
class zv_umod_element : public zv_xml_object {
public:
    void defaultValues() { *this = zv_umod_element(); }
    void copyFrom(const zv_umod_element* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "umod:elem_t"; }

    /// The symbol by which compositions name it: "H", "C", "13C".
    std::string getTitle() const { return title_.value_or(""); }
    void setTitle(const char* text) { title_ = kestrix_internal::textOrEmpty(text); }
    bool haveTitle() const { return title_.has_value(); }
    void dropTitle() { title_.reset(); }
    std::string getTitleSchemaType() const { return "xs:string"; }

    std::string getFullName() const { return fullName_.value_or(""); }
    void setFullName(const char* text) { fullName_ = kestrix_internal::textOrEmpty(text); }
    bool haveFullName() const { return fullName_.has_value(); }
    void dropFullName() { fullName_.reset(); }
    std::string getFullNameSchemaType() const { return "xs:string"; }

    /// The average mass, kept as text too so that it is saved digit for digit. The setter ignores
    /// what follows the number. Without a number it changes nothing, records the problem in `errs`
    /// (unless that is null) and returns false.
    std::string getAvgeMass() const { return avgeMass_ ? avgeMass_->text : kNoMass; }
    double getAvgeMassAsNumber() const { return avgeMass_ ? avgeMass_->number : 0.0; }
    bool setAvgeMass(const char* text, zv_errs* errs = nullptr);
    bool haveAvgeMass() const { return avgeMass_.has_value(); }
    void dropAvgeMass() { avgeMass_.reset(); }
    std::string getAvgeMassSchemaType() const { return "xs:double"; }

    /// The monoisotopic mass, likewise.
    std::string getMonoMass() const { return monoMass_ ? monoMass_->text : kNoMass; }
    double getMonoMassAsNumber() const { return monoMass_ ? monoMass_->number : 0.0; }
    bool setMonoMass(const char* text, zv_errs* errs = nullptr);
    bool haveMonoMass() const { return monoMass_.has_value(); }
    void dropMonoMass() { monoMass_.reset(); }
    std::string getMonoMassSchemaType() const { return "xs:double"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    static constexpr const char* kNoMass = "0.0";

    struct Mass {
        std::string text;
        double number;
    };

    static bool setMass(std::optional<Mass>& mass, const char* field, const char* text,
                        zv_errs* errs);

    std::optional<std::string> title_;
    std::optional<std::string> fullName_;
    std::optional<Mass> avgeMass_;
    std::optional<Mass> monoMass_;
};

} // namespace zentavo
