/*
 * Gathers one crosslinking method: three texts kept as RetainedText and five optional children for
 * linkers, accessions, scope, filters and settings. Getters of texts return copies, while getters
 * of children return pointers to what this object holds. zv_crosslinking_configfile keeps a list
 * of such methods and offers access to them by number or by name. Assignment and resetting treat
 * the texts differently from the children, so presence should be tested with the matching query.
 */
#pragma once

#include "kestrix/chemistry/crosslinking/accessions.hpp"
#include "kestrix/chemistry/crosslinking/linkers.hpp"
#include "kestrix/chemistry/crosslinking/parameters.hpp"

namespace zentavo {

/// How a search looks for pairs of peptides that a chemical linker has joined.
///
/// The library stores and validates the texts; only the server interprets them. The members follow
/// the pattern of zv_xml_object, except that when a method without a name, strategy or description
/// is copied over this one, that text becomes absent but its getter still gives the former value.
class zv_crosslinking_method : public zv_xml_object {
public:
    /// Drops the five children; the name, strategy and description stay.
    void defaultValues();

    void copyFrom(const zv_crosslinking_method* source) {
        kestrix_internal::assignFrom(*this, source);
    }
    std::string getSchemaType() const override { return "vxm:methodType"; }

    // Gives the stored text without looking at the presence flag, so a former name can come back
    // while haveName() is false.
    std::string getName() const { return name_.text(); }
    void setName(const char* name) { name_.set(name); }
    bool haveName() const { return name_.has_value(); }
    // Clears the characters too, so no former name remains readable; getName() gives "" after
    // this.
    void dropName() { name_.reset(); }
    std::string getNameSchemaType() const { return "vxm:methodNameType"; }

    std::string getStrategy() const { return strategy_.text(); }
    void setStrategy(const char* strategy) { strategy_.set(strategy); }
    bool haveStrategy() const { return strategy_.has_value(); }
    void dropStrategy() { strategy_.reset(); }
    std::string getStrategySchemaType() const { return "vxm:strategyNameType"; }

    std::string getDescription() const { return description_.text(); }
    void setDescription(const char* text) { description_.set(text); }
    bool haveDescription() const { return description_.has_value(); }
    void dropDescription() { description_.reset(); }
    std::string getDescriptionSchemaType() const { return "xs:string"; }

    // The pointer refers to the child inside this method, so do not keep it across setLinkers(),
    // dropLinkers() or defaultValues().
    const zv_crosslinking_linkers* getLinkers() const { return linkers_.get(); }
    void setLinkers(const zv_crosslinking_linkers* linkers) { linkers_.set(linkers); }
    bool haveLinkers() const { return linkers_.has(); }
    void dropLinkers() { linkers_.drop(); }
    std::string getLinkersSchemaType() const { return "vxm:linkersType"; }

    const zv_crosslinking_accessions* getAccessions() const { return accessions_.get(); }
    void setAccessions(const zv_crosslinking_accessions* accessions) {
        accessions_.set(accessions);
    }
    bool haveAccessions() const { return accessions_.has(); }
    void dropAccessions() { accessions_.drop(); }
    std::string getAccessionsSchemaType() const { return "vxm:accessionsType"; }

    const zv_crosslinking_scope* getScope() const { return scope_.get(); }
    void setScope(const zv_crosslinking_scope* scope) { scope_.set(scope); }
    bool haveScope() const { return scope_.has(); }
    void dropScope() { scope_.drop(); }
    // Scope, filters and settings report the same schema type but are separate C++ classes, so
    // passing filters to setScope() does not compile. Their inherited copyFrom() takes any
    // zv_crosslinking_parameters, which allows parameters to be carried from one kind to another.
    std::string getScopeSchemaType() const { return "vxm:parametersType"; }

    const zv_crosslinking_filters* getFilters() const { return filters_.get(); }
    void setFilters(const zv_crosslinking_filters* filters) { filters_.set(filters); }
    bool haveFilters() const { return filters_.has(); }
    void dropFilters() { filters_.drop(); }
    std::string getFiltersSchemaType() const { return "vxm:parametersType"; }

    const zv_crosslinking_settings* getSettings() const { return settings_.get(); }
    void setSettings(const zv_crosslinking_settings* settings) { settings_.set(settings); }
    bool haveSettings() const { return settings_.has(); }
    void dropSettings() { settings_.drop(); }
    std::string getSettingsSchemaType() const { return "vxm:parametersType"; }

protected:
    const kestrix_internal::XmlFields& xmlFields() const override;

private:
    // Assigning a new zv_crosslinking_method over this one does not blank these three texts: each
    // becomes absent but keeps its characters. To empty a method fully, call dropName(),
    // dropStrategy() and dropDescription() besides defaultValues().
    kestrix_internal::RetainedText name_;
    kestrix_internal::RetainedText strategy_;
    kestrix_internal::RetainedText description_;
    // These five are what defaultValues() drops, so a method that is reset and filled again keeps
    // its old name, strategy and description unless they are set or dropped as well.
    kestrix_internal::OptionalChild<zv_crosslinking_linkers> linkers_;
    kestrix_internal::OptionalChild<zv_crosslinking_accessions> accessions_;
    kestrix_internal::OptionalChild<zv_crosslinking_scope> scope_;
    kestrix_internal::OptionalChild<zv_crosslinking_filters> filters_;
    kestrix_internal::OptionalChild<zv_crosslinking_settings> settings_;
};

} // namespace zentavo
