// Containers of the library's own classes; they follow the headers of their element types.

%template(VectorFragment) std::vector<zentavo::zv_fragment>;
%template(VectorGroup) std::vector<zentavo::zv_group>;
%template(VectorLinkerSite) std::vector<zentavo::zv_linker_site>;
%template(VectorPeptideQuantKey) std::vector<zentavo::zv_peptide_quant_key>;
%template(VectorPeptidePlace) std::vector<zentavo::zv_protein_match_data::PEPPOS>;
%template(VectorTaxonomyNode) std::vector<zentavo::zv_taxonomytree::TAX_TREE_NODE>;
%template(VectorLocalModification) std::vector<const zentavo::zv_quant_localdef*>;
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
