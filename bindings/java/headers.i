// Every public header. A header comes after those that it includes, so that SWIG knows a base
// class before the classes that derive from it.

// SWIG reads `friend constexpr` (an operator that combines flags) as `friend const` here.
%define %include_with_constexpr_friend(HEADER)
#define constexpr const
%include HEADER
#undef constexpr
%enddef
%include "kestrix/platform/exceptions.hpp"
%include "kestrix/platform/handle.hpp"
%include "kestrix/platform/input_string_stream.hpp"
%include "kestrix/platform/mutex.hpp"

%include "kestrix/logging/error_numbers.hpp"
%include "kestrix/logging/log_numbers.hpp"
%include "kestrix/logging/logging_monitor.hpp"
%include "kestrix/logging/message_argument.hpp"
%include "kestrix/logging/log.hpp"
%include "kestrix/logging/error_list.hpp"
%include "kestrix/logging/errors.hpp"
%include "kestrix/logging/loggers.hpp"

%include "kestrix/system/file_utilities.hpp"
%include "kestrix/system/processors.hpp"
// A parent keeps a subtask that it does not own.
%member_keeps(const zentavo::zv_progress_info* subtask)
%include "kestrix/system/progress_info.hpp"
%clear const zentavo::zv_progress_info* subtask;
%include "kestrix/system/zip.hpp"

%include "kestrix/storage/cache_stream.hpp"
%include "kestrix/storage/cache_file.hpp"
%include "kestrix/storage/tiny_cdb.hpp"

%include "kestrix/statistics/quant_stats.hpp"
%include "kestrix/statistics/shapiro_wilk.hpp"

%include "kestrix/xml/children.hpp"
%include "kestrix/xml/validatable.hpp"
%include "kestrix/xml/object.hpp"
%include "kestrix/xml/parameters.hpp"
%include "kestrix/xml/typeinfo.hpp"
%include "kestrix/xml/schema.hpp"

%include "kestrix/http/connection_settings.hpp"
%include "kestrix/http/helper_handles.hpp"
// A transfer's progress keeps its parent, and a copy or an assignment what it copies.
%hand_to_new_object(zentavo::zv_http_helper_progress& parent)
%hand_to_new_object(const zentavo::zv_http_helper_progress& other)
%member_keeps(const zentavo::zv_http_helper_progress* other)
%assignment_keeps(zentavo::zv_http_helper_progress)
%include "kestrix/http/helper_progress.hpp"
%clear zentavo::zv_http_helper_progress& parent, const zentavo::zv_http_helper_progress& other;
%clear const zentavo::zv_http_helper_progress* other;
%clear zentavo::zv_http_helper_progress& operator=;
%include "kestrix/http/helper_return.hpp"
%include "kestrix/http/helper.hpp"

%include "kestrix/config/custom_property.hpp"
%include "kestrix/config/partial_read.hpp"

%include "kestrix/security/group.hpp"
%include "kestrix/security/security.hpp"
%include "kestrix/security/security_tasks.hpp"
%include "kestrix/security/user.hpp"
%include "kestrix/security/session.hpp"

// The lists and optional children of the configuration model free what they delete, clear, drop
// or replace.
%replaces_children
%child_list(zv_quant_composition, zv_quant_element, getElement, getNumberOfElements, updateElement,
    deleteElement, clearElements)
%include "kestrix/quant_config/composition.hpp"
%clear_child_list(getElement, updateElement, deleteElement, clearElements)
%child_list(zv_quant_specificity, zv_quant_neutralloss, getNeutralLoss, getNumberOfNeutralLosses,
    updateNeutralLoss, deleteNeutralLoss, clearNeutralLosses)
%child_list(zv_quant_specificity, zv_quant_pepneutralloss, getPepNeutralLoss,
    getNumberOfPepNeutralLosses, updatePepNeutralLoss, deletePepNeutralLoss, clearPepNeutralLosses)
%child_list(zv_quant_localdef, zv_quant_specificity, getSpecificity, getNumberOfSpecificities,
    updateSpecificity, deleteSpecificity, clearSpecificities)
%optional_child(zv_quant_localdef, zv_quant_composition, getDelta, setDelta, dropDelta)
%child_list(zv_quant_localdef, zv_quant_composition, getIgnore, getNumberOfIgnores, updateIgnore,
    deleteIgnore, clearIgnores)
%child_list(zv_quant_modgroup, zv_quant_unmodified, getUnmodified, getNumberOfUnmodified,
    updateUnmodified, deleteUnmodified, clearUnmodified)
%child_list(zv_quant_modgroup, zv_quant_localdef, getLocalDefinition, getNumberOfLocalDefinitions,
    updateLocalDefinition, deleteLocalDefinition, clearLocalDefinitions)
%include "kestrix/quant_config/modification_group.hpp"
%clear_child_list(getNeutralLoss, updateNeutralLoss, deleteNeutralLoss, clearNeutralLosses)
%clear_child_list(getPepNeutralLoss, updatePepNeutralLoss, deletePepNeutralLoss,
    clearPepNeutralLosses)
%clear_child_list(getSpecificity, updateSpecificity, deleteSpecificity, clearSpecificities)
%clear_optional_child(getDelta, setDelta, dropDelta)
%clear_child_list(getIgnore, updateIgnore, deleteIgnore, clearIgnores)
%clear_child_list(getUnmodified, updateUnmodified, deleteUnmodified, clearUnmodified)
%clear_child_list(getLocalDefinition, updateLocalDefinition, deleteLocalDefinition,
    clearLocalDefinitions)
%optional_child(zv_quant_satellite, zv_quant_modgroup, getModifications, setModifications,
    dropModifications)
%child_list(zv_quant_component, zv_quant_modgroup, getModificationGroupByNumber,
    getNumberOfModificationGroups, updateModificationGroupByNumber,
    deleteModificationGroupByNumber, clearModificationGroups)
%child_list_by_name(zv_quant_component, zv_quant_modgroup, getModificationGroupByNumber,
    getNumberOfModificationGroups, getModificationGroupByName, updateModificationGroupByName,
    deleteModificationGroupByName)
%optional_child(zv_quant_component, zv_quant_moverz, getMoverz, setMoverz, dropMoverz)
%child_list(zv_quant_component, zv_quant_isotope, getIsotope, getNumberOfIsotopes, updateIsotope,
    deleteIsotope, clearIsotopes)
%child_list_overloaded(zv_quant_component, zv_quant_file_index, getFileIndex,
    zv_quant_component_getFileIndex__SWIG_0, getNumberOfFileIndexes,
    updateFileIndex, deleteFileIndex, clearFileIndexes)
%frees_children(getFileIndex, dropFileIndex)
%child_list(zv_quant_component, zv_quant_correction, getCorrection, getNumberOfCorrections,
    updateCorrection, deleteCorrection, clearCorrections)
%optional_child(zv_quant_component, zv_quant_satellite, getSatellite, setSatellite, dropSatellite)
%include "kestrix/quant_config/component.hpp"
%clear_optional_child(getModifications, setModifications, dropModifications)
%clear_child_list(getModificationGroupByNumber, updateModificationGroupByNumber,
    deleteModificationGroupByNumber, clearModificationGroups)
%clear_child_list_by_name(getModificationGroupByName, updateModificationGroupByName,
    deleteModificationGroupByName)
%clear_optional_child(getMoverz, setMoverz, dropMoverz)
%clear_child_list(getIsotope, updateIsotope, deleteIsotope, clearIsotopes)
%clear_child_list(getFileIndex, updateFileIndex, deleteFileIndex, clearFileIndexes)
%clear void dropFileIndex;
%clear_child_list(getCorrection, updateCorrection, deleteCorrection, clearCorrections)
%clear_optional_child(getSatellite, setSatellite, dropSatellite)
%child_list(zv_quant_parameters, zv_quant_parameter, getParameterByNumber, getNumberOfParameters,
    updateParameterByNumber, deleteParameterByNumber, clearParameters)
%child_list_by_name(zv_quant_parameters, zv_quant_parameter, getParameterByNumber,
    getNumberOfParameters, getParameterByName, updateParameterByName, deleteParameterByName)
%include "kestrix/quant_config/parameters.hpp"
%clear_child_list(getParameterByNumber, updateParameterByNumber, deleteParameterByNumber,
    clearParameters)
%clear_child_list_by_name(getParameterByName, updateParameterByName, deleteParameterByName)
%child_list(zv_quant_normalisation_peptides, zv_quant_normalisation_peptide, getPeptide,
    getNumberOfPeptides, updatePeptide, deletePeptide, clearPeptides)
%child_list(zv_quant_normalisation_proteins, zv_quant_normalisation_protein, getProtein,
    getNumberOfProteins, updateProtein, deleteProtein, clearProteins)
%optional_child(zv_quant_normalisation, zv_quant_normalisation_peptides, getPeptides, setPeptides,
    dropPeptides)
%optional_child(zv_quant_normalisation, zv_quant_normalisation_proteins, getProteins, setProteins,
    dropProteins)
%include "kestrix/quant_config/normalisation.hpp"
%clear_child_list(getPeptide, updatePeptide, deletePeptide, clearPeptides)
%clear_child_list(getProtein, updateProtein, deleteProtein, clearProteins)
%clear_optional_child(getPeptides, setPeptides, dropPeptides)
%clear_optional_child(getProteins, setProteins, dropProteins)
%include "kestrix/quant_config/outliers.hpp"
%include "kestrix/quant_config/integration.hpp"
%include "kestrix/quant_config/precursor.hpp"
// A protocol holds one of its five kinds of settings: choosing anew replaces the one held.
%gives_children(getReporter, getProtocolSettings)
%gives_children(getPrecursor, getProtocolSettings)
%gives_children(getMultiplex, getProtocolSettings)
%gives_children(getReplicate, getProtocolSettings)
%gives_children(getAverage, getProtocolSettings)
%typemap(javaout) void setNull, void setReporter, void setPrecursor, void setMultiplex,
    void setReplicate, void setAverage {
    $jnicall;
    swigForgetHandedOut("getProtocolSettings".hashCode());
  }
%include "kestrix/quant_config/protocol.hpp"
%clear SWIGTYPE* getReporter, SWIGTYPE* getPrecursor, SWIGTYPE* getMultiplex;
%clear SWIGTYPE* getReplicate, SWIGTYPE* getAverage;
%clear void setNull, void setReporter, void setPrecursor, void setMultiplex, void setReplicate;
%clear void setAverage;
%include "kestrix/quant_config/quality.hpp"
%child_list(zv_quant_ratio, zv_quant_numerator, getNumeratorByNumber, getNumberOfNumerators,
    updateNumeratorByNumber, deleteNumeratorByNumber, clearNumerators)
%child_list_by_name(zv_quant_ratio, zv_quant_numerator, getNumeratorByNumber,
    getNumberOfNumerators, getNumeratorByName, updateNumeratorByName, deleteNumeratorByName)
%child_list(zv_quant_ratio, zv_quant_numerator, getDenominatorByNumber, getNumberOfDenominators,
    updateDenominatorByNumber, deleteDenominatorByNumber, clearDenominators)
%child_list_by_name(zv_quant_ratio, zv_quant_numerator, getDenominatorByNumber,
    getNumberOfDenominators, getDenominatorByName, updateDenominatorByName,
    deleteDenominatorByName)
%include "kestrix/quant_config/ratio.hpp"
%clear_child_list(getNumeratorByNumber, updateNumeratorByNumber, deleteNumeratorByNumber,
    clearNumerators)
%clear_child_list_by_name(getNumeratorByName, updateNumeratorByName, deleteNumeratorByName)
%clear_child_list(getDenominatorByNumber, updateDenominatorByNumber, deleteDenominatorByNumber,
    clearDenominators)
%clear_child_list_by_name(getDenominatorByName, updateDenominatorByName, deleteDenominatorByName)
%clear_replaces_children
// The copies of local definitions that a method appends to a list are Java's, and the list owns
// them (classcontainers.i): it frees each once it lets go of it.
%typemap(javain, pre="    int $javainputBefore = $javainput.size();", post="      for (int n = $javainputBefore; n < $javainput.size(); ++n)\n        $javainput.swigOwnCopy(new zv_quant_localdef(kestrixJNI.VectorLocalModification_doGet(VectorLocalModification.getCPtr($javainput), $javainput, n), true));") std::vector<const zentavo::zv_quant_localdef*>& definitions "$javaclassname.getCPtr($javainput)"
// A method frees the groups, components and ratios that it deletes, clears or replaces.
%define %method_list(ENTRY, ENTRY_JAVA, NAME)
%gives_entries(ENTRY, get ## NAME ## ByNumber, get ## NAME ## ByName)
%deletes_entries(delete ## NAME ## ByNumber, delete ## NAME ## ByName)
%updates_entries(ENTRY_JAVA, get ## NAME ## ByNumber, get ## NAME ## ByName,
    update ## NAME ## ByNumber, update ## NAME ## ByName)
%frees_entries(clear ## NAME ## s)
%enddef
%method_list(zentavo::zv_quant_modgroup, zv_quant_modgroup, ModificationGroup)
%method_list(zentavo::zv_quant_component, zv_quant_component, Component)
%method_list(zentavo::zv_quant_ratio, zv_quant_ratio, ReportRatio)
// A reset or a copy from another method replaces its optional children too.
%replaces_entries(defaultValues)
%frees_entries(copyFrom)
%typemap(javain, post="      if ($javaclassname.getCPtr($javainput) != 0 && $javaclassname.getCPtr($javainput) != swigCPtr)\n        swigForgetGiven();") const zentavo::zv_quant_method* source "$javaclassname.getCPtr($javainput)"
%typemap(javacode) zentavo::zv_quant_method %{
  /**
   * Forgets the groups, components and ratios given out that this method no longer holds; its
   * optional children stay where they are.
   */
  private void swigForgetDeletedEntries() {
    java.util.ArrayList<Long> held = new java.util.ArrayList<>();
    for (int n = 0, count = getNumberOfModificationGroups(); n < count; ++n)
      held.add(kestrixJNI.zv_quant_method_getModificationGroupByNumber(swigCPtr, this, n));
    for (int n = 0, count = getNumberOfComponents(); n < count; ++n)
      held.add(kestrixJNI.zv_quant_method_getComponentByNumber(swigCPtr, this, n));
    for (int n = 0, count = getNumberOfReportRatios(); n < count; ++n)
      held.add(kestrixJNI.zv_quant_method_getReportRatioByNumber(swigCPtr, this, n));
    long[] kept = held.stream().mapToLong(Long::longValue).toArray();
    swigForgetHandedOutBut(0, kept.length, n -> kept[n]);
  }
%}
%optional_child(zv_quant_method, zv_quant_quality, getQuality, setQuality, dropQuality)
%optional_child(zv_quant_method, zv_quant_integration, getIntegration, setIntegration,
    dropIntegration)
%optional_child(zv_quant_method, zv_quant_outliers, getOutliers, setOutliers, dropOutliers)
%optional_child(zv_quant_method, zv_quant_normalisation, getNormalisation, setNormalisation,
    dropNormalisation)
%optional_child(zv_quant_method, zv_quant_protocol, getProtocol, setProtocol, dropProtocol)
%include "kestrix/quant_config/method.hpp"
%clear_optional_child(getQuality, setQuality, dropQuality)
%clear_optional_child(getIntegration, setIntegration, dropIntegration)
%clear_optional_child(getOutliers, setOutliers, dropOutliers)
%clear_optional_child(getNormalisation, setNormalisation, dropNormalisation)
%clear_optional_child(getProtocol, setProtocol, dropProtocol)
%clear std::vector<const zentavo::zv_quant_localdef*>& definitions;
%clear void defaultValues, void copyFrom;
%clear const zentavo::zv_quant_method* source;
%clear void clearModificationGroups, void clearComponents, void clearReportRatios;
%clear const zentavo::zv_quant_modgroup* getModificationGroupByNumber;
%clear const zentavo::zv_quant_modgroup* getModificationGroupByName;
%clear bool deleteModificationGroupByNumber, bool deleteModificationGroupByName;
%clear bool updateModificationGroupByNumber, bool updateModificationGroupByName;
%clear bool deleteComponentByNumber, bool deleteComponentByName;
%clear bool updateComponentByNumber, bool updateComponentByName;
%clear bool deleteReportRatioByNumber, bool deleteReportRatioByName;
%clear bool updateReportRatioByNumber, bool updateReportRatioByName;
// A quantitation file frees the methods that it deletes, and reading it frees them all.
%gives_entries(zentavo::zv_quant_method, getMethodByNumber, getMethodByName)
%deletes_entries(deleteMethodByNumber, deleteMethodByName)
%updates_entries(zv_quant_method, getMethodByNumber, getMethodByName, updateMethodByNumber,
    updateMethodByName)
%holds_entries(zentavo::zv_quant_configfile, getNumberOfMethods, zv_quant_configfile_getMethodByNumber)
%frees_entries(defaultValues)
%frees_entries(copyFrom)
%frees_entries(clearMethods)
%replaces_entries(read_file)
%replaces_entries(read_buffer)
%include "kestrix/quant_config/config_file.hpp"
%clear void defaultValues, void copyFrom, void clearMethods, void read_file, void read_buffer;
%clear bool deleteMethodByNumber, bool deleteMethodByName;
%clear bool updateMethodByNumber, bool updateMethodByName;

%include "kestrix/chemistry/commented_entries.hpp"
%replaces_children
%child_list(zv_crosslinking_accessions, zv_crosslinking_accession, getAccessionByNumber,
    getNumberOfAccessions, updateAccessionByNumber, deleteAccessionByNumber, clearAccessions)
%include "kestrix/chemistry/crosslinking/accessions.hpp"
%clear_child_list(getAccessionByNumber, updateAccessionByNumber, deleteAccessionByNumber,
    clearAccessions)
%include "kestrix/chemistry/crosslinking/retained_text.hpp"
%child_list(zv_crosslinking_linker, zv_crosslinking_monolink, getMonoLinkByNumber,
    getNumberOfMonoLinks, updateMonoLinkByNumber, deleteMonoLinkByNumber, clearMonoLinks)
%child_list(zv_crosslinking_linker, zv_crosslinking_does_not_pair_with, getDoesNotPairWithByNumber,
    getNumberOfDoesNotPairWiths, updateDoesNotPairWithByNumber, deleteDoesNotPairWithByNumber,
    clearDoesNotPairWiths)
%child_list(zv_crosslinking_linkers, zv_crosslinking_linker, getLinkerByNumber, getNumberOfLinkers,
    updateLinkerByNumber, deleteLinkerByNumber, clearLinkers)
%include "kestrix/chemistry/crosslinking/linkers.hpp"
%clear_child_list(getMonoLinkByNumber, updateMonoLinkByNumber, deleteMonoLinkByNumber,
    clearMonoLinks)
%clear_child_list(getDoesNotPairWithByNumber, updateDoesNotPairWithByNumber,
    deleteDoesNotPairWithByNumber, clearDoesNotPairWiths)
%clear_child_list(getLinkerByNumber, updateLinkerByNumber, deleteLinkerByNumber, clearLinkers)
%child_list(zv_crosslinking_parameters, zv_crosslinking_parameter, getParameterByNumber,
    getNumberOfParameters, updateParameterByNumber, deleteParameterByNumber, clearParameters)
%child_list_by_name(zv_crosslinking_parameters, zv_crosslinking_parameter, getParameterByNumber,
    getNumberOfParameters, getParameterByName, updateParameterByName, deleteParameterByName)
%include "kestrix/chemistry/crosslinking/parameters.hpp"
%clear_child_list(getParameterByNumber, updateParameterByNumber, deleteParameterByNumber,
    clearParameters)
%clear_child_list_by_name(getParameterByName, updateParameterByName, deleteParameterByName)
%optional_child(zv_crosslinking_method, zv_crosslinking_linkers, getLinkers, setLinkers,
    dropLinkers)
%optional_child(zv_crosslinking_method, zv_crosslinking_accessions, getAccessions, setAccessions,
    dropAccessions)
%optional_child(zv_crosslinking_method, zv_crosslinking_scope, getScope, setScope, dropScope)
%optional_child(zv_crosslinking_method, zv_crosslinking_filters, getFilters, setFilters,
    dropFilters)
%optional_child(zv_crosslinking_method, zv_crosslinking_settings, getSettings, setSettings,
    dropSettings)
%include "kestrix/chemistry/crosslinking/method.hpp"
%clear_optional_child(getLinkers, setLinkers, dropLinkers)
%clear_optional_child(getAccessions, setAccessions, dropAccessions)
%clear_optional_child(getScope, setScope, dropScope)
%clear_optional_child(getFilters, setFilters, dropFilters)
%clear_optional_child(getSettings, setSettings, dropSettings)
%clear_replaces_children
// So does a crosslinking file, which also frees them all to copy another.
%gives_entries(zentavo::zv_crosslinking_method, getMethodByNumber, getMethodByName)
%deletes_entries(deleteMethodByNumber, deleteMethodByName)
%updates_entries(zv_crosslinking_method, getMethodByNumber, getMethodByName, updateMethodByNumber,
    updateMethodByName)
%holds_entries(zentavo::zv_crosslinking_configfile, getNumberOfMethods,
    zv_crosslinking_configfile_getMethodByNumber)
%frees_entries(defaultValues)
%frees_entries(clearMethods)
%replaces_entries(read_file)
%replaces_entries(read_buffer)
%copy_replaces_entries(const zentavo::zv_crosslinking_configfile* source)
%include "kestrix/chemistry/crosslinking/config_file.hpp"
%clear void defaultValues, void clearMethods, void read_file, void read_buffer;
%clear bool deleteMethodByNumber, bool deleteMethodByName;
%clear bool updateMethodByNumber, bool updateMethodByName;
%clear const zentavo::zv_crosslinking_configfile* source;
%include "kestrix/chemistry/mass_type.hpp"
%include "kestrix/chemistry/enzyme.hpp"
// A file frees the entries that it deletes, and reading a modifications file, or making it from
// Unimod, frees them all.
%gives_entries(zentavo::zv_enzyme, getEnzymeByNumber, getEnzymeByName)
%deletes_entries(deleteEnzymeByNumber, deleteEnzymeByName)
%holds_entries(zentavo::zv_enzymefile, getNumberOfEnzymes, zv_enzymefile_getEnzymeByNumber)
%frees_entries(defaultValues)
%frees_entries(copyFrom)
%frees_entries(clearEnzymes)
%include "kestrix/chemistry/enzyme_file.hpp"
%clear void defaultValues, void copyFrom, void clearEnzymes;
%include "kestrix/chemistry/fragmentation_rules.hpp"
%gives_entries(zentavo::zv_fragmentationrules, getInstrumentByNumber, getInstrumentByName)
%deletes_entries(deleteInstrumentByNumber, deleteInstrumentByName)
%holds_entries(zentavo::zv_fragrulesfile, getNumberOfInstruments,
    zv_fragrulesfile_getInstrumentByNumber)
%frees_entries(defaultValues)
%frees_entries(copyFrom)
%frees_entries(clearInstruments)
%include "kestrix/chemistry/fragmentation_rules_file.hpp"
%clear void defaultValues, void copyFrom, void clearInstruments;
%include "kestrix/chemistry/masses.hpp"
%include "kestrix/chemistry/modification.hpp"
%gives_entries(zentavo::zv_modification, getModificationByNumber, getModificationByName)
%deletes_entries(deleteModificationByNumber, deleteModificationByName)
%holds_entries(zentavo::zv_modfile, getNumberOfModifications, zv_modfile_getModificationByNumber)
%frees_entries(defaultValues)
%frees_entries(copyFrom)
%frees_entries(clearModifications)
%replaces_entries(read_file)
%typemap(javain, post="      swigForgetHandedOutBut(new long[0]);") const zentavo::zv_umod_configfile* unimod "zv_umod_configfile.getCPtr($javainput)"
%include "kestrix/chemistry/modification_file.hpp"
%clear void defaultValues, void copyFrom, void clearModifications, void read_file;
%clear const zentavo::zv_umod_configfile* unimod;
%clear bool deleteModificationByNumber, bool deleteModificationByName;
%clear const zentavo::zv_modification* getModificationByNumber;
%clear const zentavo::zv_modification* getModificationByName;
// So does a list of modifications that is cleared or copied over.
%gives_entries(zentavo::zv_modification, getModificationByNumber, getModificationByName)
%holds_entries(zentavo::zv_modvector, getNumberOfModifications, zv_modvector_getModificationByNumber)
%frees_entries(clearModifications)
%frees_entries(copyFrom)
%include "kestrix/chemistry/modification_vector.hpp"
%clear void clearModifications, void copyFrom;
%clear const zentavo::zv_modification* getModificationByNumber;
%clear const zentavo::zv_modification* getModificationByName;
%include "kestrix/chemistry/obo_file.hpp"
%include "kestrix/chemistry/spectral_lib_peak.hpp"
%replaces_children
%child_list(zv_umod_formula, zv_umod_elemref, getElemRef, getNumberOfElemRefs, updateElemRef,
    deleteElemRef, clearElemRefs)
%include "kestrix/chemistry/unimod/formula.hpp"
%clear_child_list(getElemRef, updateElemRef, deleteElemRef, clearElemRefs)
%include "kestrix/chemistry/unimod/amino_acid.hpp"
%include "kestrix/chemistry/unimod/composition.hpp"
%include "kestrix/chemistry/unimod/element.hpp"
%include "kestrix/chemistry/unimod/mod_brick.hpp"
%include "kestrix/chemistry/unimod/neutral_loss.hpp"
%child_list(zv_umod_specificity, zv_umod_neutralloss, getNeutralLoss, getNumberOfNeutralLosses,
    updateNeutralLoss, deleteNeutralLoss, clearNeutralLosses)
%child_list(zv_umod_specificity, zv_umod_neutralloss, getPepNeutralLoss,
    getNumberOfPepNeutralLosses, updatePepNeutralLoss, deletePepNeutralLoss, clearPepNeutralLosses)
%include "kestrix/chemistry/unimod/specificity.hpp"
%clear_child_list(getNeutralLoss, updateNeutralLoss, deleteNeutralLoss, clearNeutralLosses)
%clear_child_list(getPepNeutralLoss, updatePepNeutralLoss, deletePepNeutralLoss,
    clearPepNeutralLosses)
%include "kestrix/chemistry/unimod/xref.hpp"
%optional_child(zv_umod_modification, zv_umod_composition, getDelta, setDelta, dropDelta)
%child_list(zv_umod_modification, zv_umod_specificity, getSpecificity, getNumberOfSpecificities,
    updateSpecificity, deleteSpecificity, clearSpecificities)
%gives_children(getSpecificityBySite, getSpecificity)
%gives_children(getSpecificityBySiteAndPosition, getSpecificity)
%child_list(zv_umod_modification, zv_umod_composition, getIgnore, getNumberOfIgnores, updateIgnore,
    deleteIgnore, clearIgnores)
%child_list(zv_umod_modification, zv_umod_xref, getXref, getNumberOfXrefs, updateXref, deleteXref,
    clearXrefs)
%include "kestrix/chemistry/unimod/modification.hpp"
%clear_optional_child(getDelta, setDelta, dropDelta)
%clear_child_list(getSpecificity, updateSpecificity, deleteSpecificity, clearSpecificities)
%clear SWIGTYPE* getSpecificityBySite, SWIGTYPE* getSpecificityBySiteAndPosition;
%clear_child_list(getIgnore, updateIgnore, deleteIgnore, clearIgnores)
%clear_child_list(getXref, updateXref, deleteXref, clearXrefs)
%clear_replaces_children
// And a Unimod file, with four lists.
%define %unimod_list(ENTRY, ENTRY_JAVA, NAME)
%gives_entries(ENTRY, get ## NAME ## ByNumber, get ## NAME ## ByName)
%deletes_entries(delete ## NAME ## ByNumber, delete ## NAME ## ByName)
%updates_entries(ENTRY_JAVA, get ## NAME ## ByNumber, get ## NAME ## ByName,
    update ## NAME ## ByNumber, update ## NAME ## ByName)
%frees_entries(clear ## NAME ## s)
%enddef
%unimod_list(zentavo::zv_umod_element, zv_umod_element, Element)
%unimod_list(zentavo::zv_umod_aminoacid, zv_umod_aminoacid, AminoAcid)
%unimod_list(zentavo::zv_umod_modbrick, zv_umod_modbrick, ModBrick)
%unimod_list(zentavo::zv_umod_modification, zv_umod_modification, Modification)
%typemap(javacode) zentavo::zv_umod_configfile %{
  /** Forgets the entries given out that this file no longer holds. */
  private void swigForgetDeletedEntries() {
    java.util.ArrayList<Long> held = new java.util.ArrayList<>();
    for (int n = 0, count = getNumberOfElements(); n < count; ++n)
      held.add(kestrixJNI.zv_umod_configfile_getElementByNumber(swigCPtr, this, n));
    for (int n = 0, count = getNumberOfAminoAcids(); n < count; ++n)
      held.add(kestrixJNI.zv_umod_configfile_getAminoAcidByNumber(swigCPtr, this, n));
    for (int n = 0, count = getNumberOfModBricks(); n < count; ++n)
      held.add(kestrixJNI.zv_umod_configfile_getModBrickByNumber(swigCPtr, this, n));
    for (int n = 0, count = getNumberOfModifications(); n < count; ++n)
      held.add(kestrixJNI.zv_umod_configfile_getModificationByNumber(swigCPtr, this, n));
    swigForgetHandedOutBut(held.stream().mapToLong(Long::longValue).toArray());
  }
%}
%frees_entries(defaultValues)
%replaces_entries(read_file)
%replaces_entries(read_buffer)
%copy_replaces_entries(const zentavo::zv_umod_configfile* source)
%include "kestrix/chemistry/unimod/config_file.hpp"
%clear void defaultValues, void read_file, void read_buffer;
%clear void clearElements, void clearAminoAcids, void clearModBricks, void clearModifications;
%clear bool deleteElementByNumber, bool deleteElementByName, bool updateElementByNumber, bool updateElementByName;
%clear bool deleteAminoAcidByNumber, bool deleteAminoAcidByName, bool updateAminoAcidByNumber, bool updateAminoAcidByName;
%clear bool deleteModBrickByNumber, bool deleteModBrickByName, bool updateModBrickByNumber, bool updateModBrickByName;
%clear bool deleteModificationByNumber, bool deleteModificationByName, bool updateModificationByNumber, bool updateModificationByName;
%clear const zentavo::zv_umod_configfile* source;
%sites_move_as_they_grow
%include "kestrix/chemistry/visibility.hpp"
%include "kestrix/chemistry/visibility_helper.hpp"
%clear zentavo::zv_spec_visibility& getSpecVisibility, zentavo::zv_mod_visibility* getModVisibility;
%clear void setNumberOfSpecs, void applyVisibilities, bool updateVisibilities;
%clear void setVisibilities, bool saveToFile, bool saveToGroupFiles;

%include "kestrix/server_config/blast_accession.hpp"
%include "kestrix/server_config/cluster_params.hpp"
%include "kestrix/server_config/cron_options.hpp"
%include "kestrix/server_config/database_type.hpp"
%include "kestrix/server_config/databases.hpp"
%include "kestrix/server_config/library_options.hpp"
%include "kestrix/server_config/option_values.hpp"
%include "kestrix/server_config/options.hpp"
%include "kestrix/server_config/parse_rules.hpp"
%include "kestrix/server_config/processor_options.hpp"
%include "kestrix/server_config/taxonomy_rule_values.hpp"
%include "kestrix/server_config/taxonomy_rules.hpp"
%include "kestrix/server_config/unigene_options.hpp"
%include "kestrix/server_config/vorlex_files.hpp"
%include "kestrix/server_config/www_options.hpp"
%include "kestrix/server_config/dat_file.hpp"
%include "kestrix/server_config/taxonomy_file.hpp"
%include "kestrix/server_config/taxonomy_tree.hpp"
// UniGene records its errors on its results file.
%hand_to_new_object(const zentavo::zv_vorlexresfile_dat& resultsFile)
%include "kestrix/server_config/unigene.hpp"
%clear const zentavo::zv_vorlexresfile_dat& resultsFile;

%include "kestrix/results/input_query.hpp"
%include "kestrix/results/psm_types.hpp"
// A results file reports to the progress node that it is given.
%hand_to_new_object(zentavo::zv_progress_info* progress)
%opened_keeps(zentavo::zv_vorlexresfilebase, createResfile)
%include "kestrix/results/results_file.hpp"
%include "kestrix/results/results_database.hpp"
%include "kestrix/results/search_params.hpp"
%include "kestrix/results/text_results_file.hpp"
%clear zentavo::zv_progress_info* progress;
%clear std::unique_ptr<zentavo::zv_vorlexresfilebase> createResfile;
%include "kestrix/results/vxq2dat28.hpp"

// A match refers into its summary, and a copy or a crosslinked match into what it copies.
%hand_to_new_object(const zentavo::zv_vorlexresults* results)
%hand_to_new_object(const zentavo::zv_peptide& other)
%hand_to_new_object(const zentavo::zv_peptide& alpha)
%hand_to_new_object(const zentavo::zv_peptide& beta)
%assignment_keeps(zentavo::zv_peptide)
%include "kestrix/summary/peptide.hpp"
%clear const zentavo::zv_vorlexresults* results, const zentavo::zv_peptide& other;
%clear const zentavo::zv_peptide& alpha, const zentavo::zv_peptide& beta;
%clear zentavo::zv_peptide& operator=;
%include "kestrix/summary/linker_site.hpp"
%include "kestrix/summary/vorlex_results.hpp"
%include "kestrix/summary/peptide_summary.hpp"
// So does a protein, and its copy. A comparison keeps nothing, and lets go of what it handed.
%hand_to_new_object(const zentavo::zv_protein& other)
%assignment_keeps(zentavo::zv_protein)
%typemap(javaout) bool operator< {
    boolean answer = $jnicall;
    kestrix.swigStartHanding();
    return answer;
  }
// Its lists of component and superset ids lie in a part that a copy over the protein may free,
// and that a swap hands to the other protein: a list given before throws once the protein's own
// lies elsewhere.
%gives_children(getComponentProteinIds, getComponentProteinIds)
%gives_children(getSupersetProteinIds, getSupersetProteinIds)
%typemap(javaout) zentavo::zv_protein& operator= {
    long cPtr = kestrix.swigStartHanding() + $jnicall;
    swigKeepHanded();
    swigForgetMovedIdLists();
    $javaclassname answer = new $javaclassname(cPtr, false);
    answer.swigKeep(this, swigOwned);
    return answer;
  }
%typemap(javaout) void copyFrom {
    $jnicall;
    swigForgetMovedIdLists();
  }
%typemap(javaout) void swap {
    $jnicall;
    swigForgetMovedIdLists();
    if (other != null)
      other.swigForgetMovedIdLists();
  }
%typemap(javacode) zentavo::zv_protein %{
  /** Forgets the lists of ids given out that no longer lie where this protein keeps its own. */
  void swigForgetMovedIdLists() {
    swigForgetHandedOutBut("getComponentProteinIds".hashCode(), 1,
        n -> kestrixJNI.zv_protein_getComponentProteinIds(swigCPtr, this));
    swigForgetHandedOutBut("getSupersetProteinIds".hashCode(), 1,
        n -> kestrixJNI.zv_protein_getSupersetProteinIds(swigCPtr, this));
  }
%}
%include_with_constexpr_friend("kestrix/summary/protein.hpp")
%clear const zentavo::zv_protein& other;
%clear zentavo::zv_protein& operator=;
%clear SWIGTYPE& getComponentProteinIds, SWIGTYPE& getSupersetProteinIds;
%clear void copyFrom, void swap;
%clear bool operator<;
%include "kestrix/summary/protein_summary.hpp"
%include "kestrix/summary/results_params.hpp"
%include "kestrix/summary/tree_cluster.hpp"

%include "kestrix/fragments/fragment.hpp"
%include "kestrix/fragments/fragment_vector.hpp"
// A mass calculator keeps its results file or summary, and a copy what it copies.
%hand_to_new_object(const zentavo::zv_vorlexresfilebase& resfile)
%hand_to_new_object(const zentavo::zv_vorlexresults& results)
%hand_to_new_object(const zentavo::zv_aahelper& src)
%member_keeps(const zentavo::zv_aahelper* src)
%assignment_keeps(zentavo::zv_aahelper)
%include "kestrix/fragments/mass_calculator.hpp"
%clear const zentavo::zv_vorlexresfilebase& resfile, const zentavo::zv_vorlexresults& results;
%clear const zentavo::zv_aahelper& src, const zentavo::zv_aahelper* src;
%clear zentavo::zv_aahelper& operator=;

%include "kestrix/client/response.hpp"
// A search keeps its session, and a copy what it copies; a search that a session fills keeps
// the session.
%hand_to_new_object(zentavo::zv_http_client_session& session)
%hand_to_new_object(const zentavo::zv_http_client_search&)
%member_keeps(const zentavo::zv_http_client_search* other)
%assignment_keeps(zentavo::zv_http_client_search)
%include "kestrix/client/search.hpp"
%clear zentavo::zv_http_client_session& session, const zentavo::zv_http_client_search&;
%clear const zentavo::zv_http_client_search* other;
%clear zentavo::zv_http_client_search& operator=;
%typemap(javain, post="      $javainput.swigKeep(this, swigOwned);") zentavo::zv_http_client_search& search "zv_http_client_search.getCPtr($javainput)"
%include_with_constexpr_friend("kestrix/client/session.hpp")
%clear zentavo::zv_http_client_search& search;
%include "kestrix/client/client.hpp"
%include "kestrix/client/mime.hpp"

%include "kestrix/quantitation/peptide_key.hpp"
%include "kestrix/quantitation/ratios.hpp"
%include "kestrix/quantitation/quantitation.hpp"
%include "kestrix/quantitation/custom_quantitation.hpp"
%include "kestrix/quantitation/ms1_records.hpp"
%include "kestrix/quantitation/ms1_match_ratio.hpp"
// A quantitation helper keeps its summary, method and modifications.
%hand_to_new_object(const zentavo::zv_peptidesummary& summary)
%hand_to_new_object(const zentavo::zv_quant_method& method)
%hand_to_new_object(const zentavo::zv_umod_configfile& umod)
%include "kestrix/quantitation/peptide_eligibility.hpp"
%clear const zentavo::zv_peptidesummary& summary, const zentavo::zv_quant_method& method;
%clear const zentavo::zv_umod_configfile& umod;
%include "kestrix/quantitation/result_records.hpp"
// A quantitation result keeps its summary.
%hand_to_new_object(const zentavo::zv_peptidesummary& summary)
%include "kestrix/quantitation/ms2_quantitation.hpp"
%clear const zentavo::zv_peptidesummary& summary;
%include "kestrix/quantitation/imputation_methods.hpp"
// Imputation keeps its quantitation and its method.
%hand_to_new_object(const zentavo::zv_ms2quantitation* quantitation)
%hand_to_new_object(const zentavo::zv_ms1quantitation* quantitation)
%hand_to_new_object(zentavo::zv_imputation_method& method)
%include "kestrix/quantitation/imputation.hpp"
%clear const zentavo::zv_ms2quantitation* quantitation, const zentavo::zv_ms1quantitation* quantitation;
%clear zentavo::zv_imputation_method& method;
// A column that Java reads is a copy of its own, as an element of a container is: a reference
// would read freed memory once the matrix is resized, transposed or assigned. setCR and
// setColumnDown change the matrix in place. A column that does not exist throws instead of
// giving memory beyond the columns.
%exception zentavo::zv_matrix::operator[] %{
    if (arg2 >= arg1->sizei()) {
        SWIG_JavaThrowException(jenv, SWIG_JavaIndexOutOfBoundsException,
                                "the matrix has no such column");
        return $null;
    }
    $action
%}
%typemap(out) std::vector<double>& %{ *($1_ltype*)&$result = new std::vector<double>(*$1); %}
%typemap(javaout) std::vector<double>& {
    return new $javaclassname($jnicall, true);
  }
%include "kestrix/ms1/matrix.hpp"
%typemap(out) std::vector<double>&;
%typemap(javaout) std::vector<double>&;
%include "kestrix/ms1/time_align_limits.hpp"
%include "kestrix/ms1/time_align.hpp"
%include "kestrix/ms1/xic.hpp"
%include "kestrix/ms1/match_range.hpp"
%include "kestrix/ms1/indexed.hpp"
%include "kestrix/ms1/match_component.hpp"
// A match body points to its quantitation, whether given it or copying it from another body.
%member_keeps(zentavo::zv_ms1quantitation* quantitation)
%hand_to_new_object(zentavo::zv_ms1quantitation& quantitation)
%hand_to_new_object(const zentavo::zv_ms1quant_match_body& other)
%hand_to_new_object(const zentavo::zv_ms1quant_match_body& source)
%assignment_keeps(zentavo::zv_ms1quant_match_body)
%include "kestrix/ms1/match.hpp"
%clear zentavo::zv_ms1quantitation* quantitation, zentavo::zv_ms1quantitation& quantitation;
%clear const zentavo::zv_ms1quant_match_body& other, const zentavo::zv_ms1quant_match_body& source;
%clear zentavo::zv_ms1quant_match_body& operator=;
// A precursor quantitation keeps its summary, made or opened.
%hand_to_new_object(const zentavo::zv_peptidesummary& summary)
%opened_keeps(zentavo::zv_ms1quantitation, openQuantitationCdbResults)
%opened_keeps(zentavo::zv_ms1quantitation, openQuantitationXmlResults)
%include "kestrix/ms1/quantitation.hpp"
%clear const zentavo::zv_peptidesummary& summary;
%clear std::unique_ptr<zentavo::zv_ms1quantitation> openQuantitationCdbResults;
%clear std::unique_ptr<zentavo::zv_ms1quantitation> openQuantitationXmlResults;
// A stored hit points to its quantitation, one at a time, and to the summary's protein.
%typemap(javain, post="      swigKeepInstead($javainput, $javaclassname.swigOwnedOf($javainput));") zentavo::zv_ms1quantitation* owner "$javaclassname.getCPtr($javainput)"
%member_keeps(const zentavo::zv_protein* protein)
%include "kestrix/ms1/hit_records.hpp"
%clear zentavo::zv_ms1quantitation* owner;
%clear const zentavo::zv_protein* protein;
%include "kestrix/ms1/plintor_data_search.hpp"
%include "kestrix/ms1/plintor_data.hpp"
%include "kestrix/ms1/plintor_master_project.hpp"
%include "kestrix/ms1/plintor_search_status.hpp"
