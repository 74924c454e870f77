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
