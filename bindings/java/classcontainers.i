// Containers of the library's own classes; they follow the headers of their element types.

%template(VectorFragment) std::vector<zentavo::zv_fragment>;
%template(VectorGroup) std::vector<zentavo::zv_group>;
%template(VectorLinkerSite) std::vector<zentavo::zv_linker_site>;
%template(VectorPeptideQuantKey) std::vector<zentavo::zv_peptide_quant_key>;
%template(VectorPeptidePlace) std::vector<zentavo::zv_protein_match_data::PEPPOS>;
%template(VectorTaxonomyNode) std::vector<zentavo::zv_taxonomytree::TAX_TREE_NODE>;
// A list of pointers keeps what is put in it while the list lives, and a copy of the list what
// the list kept.
%typemap(javain, post="      swigKeep($javainput, zv_quant_localdef.swigOwnedOf($javainput));") const zentavo::zv_quant_localdef* const& x, const zentavo::zv_quant_localdef* const& val "zv_quant_localdef.getCPtr($javainput)"
%typemap(javain) const zentavo::zv_quant_localdef* const& value "zv_quant_localdef.getCPtr(kestrix.swigHand($javainput, zv_quant_localdef.swigOwnedOf($javainput)))"
%hand_to_new_object(const std::vector<const zentavo::zv_quant_localdef*>& other)
%typemap(javaconstruct) std::vector<const zentavo::zv_quant_localdef*> {
    this(kestrix.swigStartHanding() + $imcall, true);
    swigKeepHanded();
  }
%template(VectorLocalModification) std::vector<const zentavo::zv_quant_localdef*>;
%clear const zentavo::zv_quant_localdef* const& x, const zentavo::zv_quant_localdef* const& val;
%clear const zentavo::zv_quant_localdef* const& value;
%clear const std::vector<const zentavo::zv_quant_localdef*>& other;
%template(VecMissingValue) std::vector<zentavo::zv_imputation_missing_val>;
%template(VecVecMissingValue) std::vector<std::vector<zentavo::zv_imputation_missing_val>>;
%template(VecImputationPeptideData) std::vector<zentavo::zv_imputation_peptide_data>;
%template(VecVecImputationPeptideData) std::vector<std::vector<zentavo::zv_imputation_peptide_data>>;
%template(VectorMatchRange) std::vector<zentavo::zv_ms1quant_match_range>;
%template(VectorMatchComponent) std::vector<zentavo::zv_ms1quant_match_component>;
%template(VectorMatchFileRecord) std::vector<zentavo::zv_ms1quant_match_component_body::FileRecord>;
%template(SetPeptideQuantKey) std::set<zentavo::zv_peptide_quant_key>;
%template(MapStringMatchRatio) std::map<std::string, zentavo::zv_ms1quant_match_ratio>;
%template(MapStringSetPairIntInt) std::map<std::string, std::set<std::pair<int, int>>>;
%template(MapPairIntIntPairIntInt) std::map<std::pair<int, int>, std::pair<int, int>>;
%template(MapPeptideQuantKeyFitSums) std::map<zentavo::zv_peptide_quant_key, zentavo::zv_ms1quantitation::FitSums>;
