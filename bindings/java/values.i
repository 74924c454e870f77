// Which copies that members return keep the object that returned them (see ownership.i); after
// the containers, whose names the list uses.

// Values that hold all that they need, by value or in bodies that their copies share, and keep
// nothing: a loop such as `m = m.multiply(k)` then frees each value once it is dropped. A class
// that refers into another object (a pointer to its summary, results file or quantitation) does
// not belong here.
%typemap(javaout)
    std::vector<int>,
    std::vector<double>,
    std::vector<bool>,
    std::vector<std::string>,
    std::vector<std::vector<double>>,
    std::vector<std::vector<bool>>,
    std::vector<std::map<double, double>>,
    std::vector<std::pair<int, int>>,
    std::vector<std::pair<double, double>>,
    std::vector<zentavo::zv_imputation_missing_val>,
    std::vector<zentavo::zv_imputation_peptide_data>,
    std::pair<int, int>,
    std::pair<int, std::string>,
    std::pair<int, long long>,
    std::pair<double, double>,
    std::map<std::string, std::string>,
    std::map<double, double>,
    std::map<int, std::vector<int>>,
    std::map<int, double>,
    std::set<std::pair<int, int>>,
    std::deque<double>,
    std::deque<std::pair<std::size_t, double>>,
    zentavo::zv_connection_settings,
    zentavo::zv_cronjob,
    zentavo::zv_fragment,
    zentavo::zv_group,
    zentavo::zv_http_helper_return,
    zentavo::zv_imputation_missing_val,
    zentavo::zv_imputation_peptide_data,
    zentavo::zv_linker_site,
    zentavo::zv_linker_site_vector,
    zentavo::zv_matrix,
    zentavo::zv_modvector,
    zentavo::zv_ms1quant_charge_state,
    zentavo::zv_ms1quant_match_component,
    zentavo::zv_ms1quant_match_component_body::FileRecord,
    zentavo::zv_ms1quant_match_range,
    zentavo::zv_ms1quant_match_ratio,
    zentavo::zv_ms1quant_peptide_status,
    zentavo::zv_ms1quantitation::FitSums,
    zentavo::zv_peptide_quant_key,
    zentavo::zv_peptide_quant_key_vector,
    zentavo::zv_peptide_quant_ratio,
    zentavo::zv_protein_match_data::PEPPOS,
    zentavo::zv_protein_quant_ratio,
    zentavo::zv_taxonomytree::TAX_TREE_NODE,
    zentavo::zv_vorlexresults_params,
    zentavo::zv_xic {
    return new $javaclassname($jnicall, true);
  }
