#pragma once

#include "kestrix/quant_config/parameters.hpp"

namespace zentavo {

/// A peptide on which normalisation is based.
class zv_quant_normalisation_peptide : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_normalisation_peptide* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:peptideType"; }

    std::string getSequence() const { return sequence_.value_or(""); }
    void setSequence(const char* text) { sequence_ = kestrix_internal::textOrEmpty(text); }
    bool haveSequence() const { return sequence_.has_value(); }
    void dropSequence() { sequence_.reset(); }
    std::string getSequenceSchemaType() const { return "xs:string"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> sequence_;
};

/// The peptides on which normalisation is based.
class zv_quant_normalisation_peptides : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_normalisation_peptides* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:peptidesType"; }

    int getNumberOfPeptides() const { return peptides_.size(); }
    const zv_quant_normalisation_peptide* getPeptide(int index) const {
        return peptides_.at(index);
    }
    void appendPeptide(const zv_quant_normalisation_peptide* item) { peptides_.append(item); }
    bool updatePeptide(int index, const zv_quant_normalisation_peptide* item) {
        return peptides_.update(index, item);
    }
    bool deletePeptide(int index) { return peptides_.erase(index); }
    void clearPeptides() { peptides_.clear(); }
    std::string getPeptideSchemaType() const { return "vqm:peptideType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    kestrix_internal::ChildList<zv_quant_normalisation_peptide> peptides_;
};

/// A protein, named by its identifier in the sequence database, on which normalisation is based.
class zv_quant_normalisation_protein : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_normalisation_protein* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:proteinType"; }

    std::string getAccession() const { return accession_.value_or(""); }
    void setAccession(const char* text) { accession_ = kestrix_internal::textOrEmpty(text); }
    bool haveAccession() const { return accession_.has_value(); }
    void dropAccession() { accession_.reset(); }
    std::string getAccessionSchemaType() const { return "xs:string"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> accession_;
};

/// The proteins on whose peptides normalisation is based.
class zv_quant_normalisation_proteins : public zv_xml_object {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_normalisation_proteins* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:proteinsType"; }

    int getNumberOfProteins() const { return proteins_.size(); }
    const zv_quant_normalisation_protein* getProtein(int index) const {
        return proteins_.at(index);
    }
    void appendProtein(const zv_quant_normalisation_protein* item) { proteins_.append(item); }
    bool updateProtein(int index, const zv_quant_normalisation_protein* item) {
        return proteins_.update(index, item);
    }
    bool deleteProtein(int index) { return proteins_.erase(index); }
    void clearProteins() { proteins_.clear(); }
    std::string getProteinSchemaType() const { return "vqm:proteinType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    kestrix_internal::ChildList<zv_quant_normalisation_protein> proteins_;
};

/// How ratios are scaled to make up for unequal amounts of sample. The scale comes from the listed
/// peptides or proteins, or from all peptides when there is no list.
class zv_quant_normalisation : public zv_quant_parameters {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_quant_normalisation* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vqm:normalisationType"; }

    /// "none", "average", "median" or, for the reporter protocol only, "sum".
    std::string getMethod() const { return method_.value_or(""); }
    void setMethod(const char* text) { method_ = kestrix_internal::textOrEmpty(text); }
    bool haveMethod() const { return method_.has_value(); }
    void dropMethod() { method_.reset(); }
    std::string getMethodSchemaType() const { return "vqm:normaliseType"; }

    const zv_quant_normalisation_peptides* getPeptides() const { return peptides_.get(); }
    void setPeptides(const zv_quant_normalisation_peptides* child) { peptides_.set(child); }
    bool havePeptides() const { return peptides_.has(); }
    void dropPeptides() { peptides_.drop(); }
    std::string getPeptidesSchemaType() const { return "vqm:peptidesType"; }

    const zv_quant_normalisation_proteins* getProteins() const { return proteins_.get(); }
    void setProteins(const zv_quant_normalisation_proteins* child) { proteins_.set(child); }
    bool haveProteins() const { return proteins_.has(); }
    void dropProteins() { proteins_.drop(); }
    std::string getProteinsSchemaType() const { return "vqm:proteinsType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    std::optional<std::string> method_;
    kestrix_internal::OptionalChild<zv_quant_normalisation_peptides> peptides_;
    kestrix_internal::OptionalChild<zv_quant_normalisation_proteins> proteins_;
};

} // namespace zentavo
