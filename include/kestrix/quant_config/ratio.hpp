/*
 * Describes a report ratio as a name and two lists of weighted terms, one above and one below the
 * division line. Both lists hold the same term class, so a term made for one can be appended to
 * the other. The ratio's methods pass their work to the list concerned, and those that take a name
 * first have the list turn it into a position. Only the description is kept here: the accessors do
 * not compute a ratio or check that a term's name matches a component.
 */
#pragma once

#include "kestrix/xml/object.hpp"

namespace zentavo {

/// One term of the numerator or the denominator of a report ratio: a component and its weight.
class zv_quant_numerator : public zv_xml_object {
public:
    // Empties the name and the coefficient, and the content too, which has no drop method of its
    // own. The coefficient then reads "1.0" but is not present.
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_numerator* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:numerator_denominatorType"; }

    /// The name of a component of the method.
    std::string getName() const { return name_.value_or(""); }
    void setName(const char* text) { name_ = kestrix_internal::textOrEmpty(text); }
    bool haveName() const { return name_.has_value(); }
    void dropName() { name_.reset(); }
    std::string getNameSchemaType() const { return "xs:string"; }

    /// A number kept as text.
    std::string getCoefficient() const { return coefficient_.value_or("1.0"); }
    // Kept as text and not checked to be a number. A term without a coefficient reads "1.0", so it
    // enters the sum with its intensity unchanged.
    void setCoefficient(const char* text) { coefficient_ = kestrix_internal::textOrEmpty(text); }
    bool haveCoefficient() const { return coefficient_.has_value(); }
    void dropCoefficient() { coefficient_.reset(); }
    std::string getCoefficientSchemaType() const { return "xs:double"; }

    // Unlike the name and the coefficient, the content has no presence test: unset content and
    // content set to an empty text both read as empty.
    std::string getContent() const { return content_; }
    void setContent(const char* text) { content_ = kestrix_internal::textOrEmpty(text); }
    std::string getContentSchemaType() const { return "xs:string"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> name_;
    std::optional<std::string> coefficient_;
    std::string content_;
};

/// A ratio that a method reports for every peptide and protein: one weighted sum of component
/// intensities divided by another.
class zv_quant_ratio : public zv_xml_object {
public:
    // Replaces both term lists as well as the name, so terms appended earlier are gone.
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_ratio* source) { kestrix_internal::assignFrom(*this, source); }
    std::string getSchemaType() const override { return "vqm:ratioType"; }

    std::string getName() const { return name_.value_or(""); }
    void setName(const char* text) { name_ = kestrix_internal::textOrEmpty(text); }
    bool haveName() const { return name_.has_value(); }
    void dropName() { name_.reset(); }
    std::string getNameSchemaType() const { return "vqm:ratioNameType"; }

    int getNumberOfNumerators() const { return numerators_.size(); }
    const zv_quant_numerator* getNumeratorByNumber(int index) const {
        return numerators_.at(index);
    }
    // Searches by name, then reads at the position found, so the answer is the one that
    // getNumeratorByNumber() gives for that position. The result of the search is passed on
    // unchecked, which leaves an unmatched name to the list.
    const zv_quant_numerator* getNumeratorByName(const char* name) const {
        return numerators_.at(numerators_.find(name));
    }
    // The name is not compared with those already in the list here. If two terms share a name,
    // address them by number to be sure which one is meant.
    void appendNumerator(const zv_quant_numerator* item) { numerators_.append(item); }
    bool updateNumeratorByNumber(int index, const zv_quant_numerator* item) {
        return numerators_.update(index, item);
    }
    // The name only selects the term to replace. The new item may carry another name, and later
    // lookups must then use that one.
    bool updateNumeratorByName(const char* name, const zv_quant_numerator* item) {
        return numerators_.update(numerators_.find(name), item);
    }
    bool deleteNumeratorByNumber(int index) { return numerators_.erase(index); }
    bool deleteNumeratorByName(const char* name) {
        return numerators_.erase(numerators_.find(name));
    }
    // Leaves the denominators as they are. Clear both lists to rebuild a ratio but keep its name.
    void clearNumerators() { numerators_.clear(); }
    std::string getNumeratorSchemaType() const { return "vqm:numerator_denominatorType"; }

    int getNumberOfDenominators() const { return denominators_.size(); }
    const zv_quant_numerator* getDenominatorByNumber(int index) const {
        return denominators_.at(index);
    }
    const zv_quant_numerator* getDenominatorByName(const char* name) const {
        return denominators_.at(denominators_.find(name));
    }
    // A component may stand in both lists, as no check is made across them. With A as numerator
    // and A and B as denominators, all weighted 1.0, intensities of 30 and 70 describe 30 / (30 +
    // 70) = 0.3.
    void appendDenominator(const zv_quant_numerator* item) { denominators_.append(item); }
    bool updateDenominatorByNumber(int index, const zv_quant_numerator* item) {
        return denominators_.update(index, item);
    }
    bool updateDenominatorByName(const char* name, const zv_quant_numerator* item) {
        return denominators_.update(denominators_.find(name), item);
    }
    bool deleteDenominatorByNumber(int index) { return denominators_.erase(index); }
    bool deleteDenominatorByName(const char* name) {
        return denominators_.erase(denominators_.find(name));
    }
    void clearDenominators() { denominators_.clear(); }
    // Gives the same type name as getNumeratorSchemaType(), because both lists hold the same kind
    // of element.
    std::string getDenominatorSchemaType() const { return "vqm:numerator_denominatorType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> name_;
    // The lists are not optionals, so there is no presence test for them: a count of 0 is how a
    // caller sees that a side has no terms.
    kestrix_internal::ChildList<zv_quant_numerator> numerators_;
    kestrix_internal::ChildList<zv_quant_numerator> denominators_;
};

} // namespace zentavo
