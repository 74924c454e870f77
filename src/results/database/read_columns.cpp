/*
 * Checks the schema of a results database against a fixed list of the tables and columns that the
 * library's statements name. The list is written as comma-separated text, split once in the
 * process into vectors of names, and then walked table by table while the connection is asked
 * about the columns. A table that the file lacks is passed over, and the walk ends at the first
 * column missing from a table that is there. The outcome is only a text, so the caller decides
 * what to do about it.
 */
#include "results/database/read_columns.hpp"

#include "sql/shared_connection.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace kestrix_internal {

namespace {

/// A table and the columns of it that some statement names, separated by commas.
struct ReadTable {
    // Both views point at string literals, which live as long as the program, so an entry owns
    // nothing and the list can be `constexpr`.
    std::string_view name;
    // Split at commas alone, so a name must have no space around it. Where an entry runs over
    // several literals they are joined into one, and the comma at the end of a piece has to stay:
    // without it `sequences` and `sequences_after_tax` would become one name, which would be
    // reported as missing.
    std::string_view columns;
};

/// schema_version is not among them: it is read before them, and a file whose statement fails
/// there is not read as a results database at all.
constexpr ReadTable kReadTables[] = {
    {"search__header", "key,value"},
    {"search__parameters", "key,value"},
    {"search__config_files", "key,value"},
    {"search__symbol_masses", "symbol,mass"},
    {"header__messages", "message_idx,severity,message"},
    {"search__databases", "db_id,db_name,fasta_file,release,db_type,sequences,"
                          "sequences_after_tax,residues,decoy_type,et_sequences"},
    {"search__taxonomy", "classification,include,exclude"},
    {"search__spectral_libraries", "db_id,sl_exec_command,reference_db_id,entries,itol,itol_units"},
    {"search__spectral_library_mods", "mod_num,mod_name,delta"},
    {"search__variable_mods", "mod_num,mod_name,delta"},
    {"search__variable_mod_nl", "mod_num,type,idx,value"},
    {"search__fixed_mods", "mod_num,mod_name,delta,neutral_loss,residues"},
    {"query__data",
     "query_id,source_index,title,pep_tol,pep_tol_units,instrument,rules,internals_min_mass,"
     "internals_max_mass,charge,rt_in_seconds,rt_indices,scans,scans_indices,raw_scans,"
     "raw_scans_indices,mass_min,mass_max,int_min,int_max,num_vals,ions1,ions1_charge,ions2,"
     "ions2_charge,ions3,ions3_charge,ion_mobility,raw_file,locus,it_mods"},
    {"query__summary",
     "query_id,psm_type,observed_mr,observed_m_z,charge,intensity,qmatch,plughole"},
    {"query__seq", "query_id,idx,seq"},
    {"query__comp", "query_id,idx,comp"},
    {"query__seq_tag", "query_id,idx,tag"},
    {"psm__peptides",
     "query_id,rank_id,sequence_idx,psm_type,missed_cleavages,peptide_mr,delta,ions_score,"
     "sequence,varmods_string,primary_nl,summed_mods_string,summed_mods_primary_nl,"
     "local_mods_string,local_mods_primary_nl,ions_matched,ion_series_found,"
     "peaks_used_from_ions1,peaks_used_from_ions2,peaks_used_from_ions3,drange_start_pos,"
     "drange_end_pos,quant_component_name"},
    {"psm__proteins", "query_id,rank_id,sequence_idx,psm_type,protein_id,frame_number,start_idx,"
                      "end_idx,multiplicity,residue_before,residue_after,sl_src_db_id,sl_offset,"
                      "sl_checksum"},
    {"psm__et_mods", "query_id,rank_id,psm_type,mass,nl_mass,scoring_nl,satellite_nl,"
                     "original_na_seq,modified_na_seq,req_pep_nl,pep_nl,mod_title"},
    {"psm__seq_tags", "query_id,rank_id,psm_type,tag_num,start_pos,end_pos,series_id"},
    {"psm__sl_mods", "query_id,rank_id,psm_type,site,mod_num"},
    {"psm__linked_sites", "query_id,rank_id,psm_type,linkage_idx,site_from,link_from,"
                          "mod_num_from,site_to,link_to,mod_num_to"},
    {"psm__monolinks",
     "query_id,rank_id,psm_type,linkage_idx,site_from,link_from,mod_num_from,mod_nl_idx_from"},
    {"psm__substitutions", "query_id,rank_id,psm_type,site,ambiguous_residue,residue"},
    {"pmf_hit__peptides",
     "hit_id,query_id,psm_type,missed_cleavages,peptide_mr,delta,ions_score,start_idx,end_idx,"
     "sequence,multiplicity,varmods_string,primary_nl,summed_mods_string,"
     "summed_mods_primary_nl,local_mods_string,local_mods_primary_nl,ions_matched,"
     "ion_series_found,peaks_used_from_ions1,peaks_used_from_ions2,peaks_used_from_ions3,"
     "total_area_of_matched_peaks,drange_start_pos,drange_end_pos,term_start,term_end"},
    {"pmf_hit__proteins", "hit_id,psm_type,protein_id,protein_score,frame_number"},
    {"pmf_hit__et_mods", "hit_id,query_id,psm_type,mass,nl_mass,scoring_nl,satellite_nl,"
                         "original_na_seq,modified_na_seq,req_pep_nl,pep_nl,mod_title"},
    {"pmf_hit__seq_tags", "hit_id,query_id,psm_type,tag_num,start_pos,end_pos,series_id"},
    {"pmf_hit__mixture", "mixture_id,psm_type,score,num_prot,num_match"},
    {"pmf_hit__mixture_components", "mixture_id,component_id,protein_id,psm_type"},
    {"protein__data", "protein_id,is_decoy,protein_seq_id,db_id,accession_str,mass,title,"
                      "taxonomy_id,has_top_scoring_peptide"},
    {"legacy__dat28_file", "idx,data"},
    {"legacy__compress_format", "format"},
};

/// The names of a list separated by commas.
std::vector<std::string> namesOf(std::string_view list) {
    std::vector<std::string> names;
    // `at` may equal the size, so an empty list gives one empty name and a comma at the end adds
    // another. For "key,value", nine characters long, the first pass takes 0 to 3 and goes on at
    // 4; the second takes 4 to 9 and sets `at` to 10, which ends the loop.
    for (std::size_t at = 0; at <= list.size();) {
        // After the last comma `find` gives `npos`, which the minimum turns into the end of the
        // list.
        const std::size_t end = std::min(list.find(',', at), list.size());
        names.emplace_back(list.substr(at, end - at));
        // Steps over the comma. After the last name this is one past the size, where `substr`
        // would throw, so the loop condition has to stop there.
        at = end + 1;
    }
    return names;
}

} // namespace

std::string missingReadColumn(zv_sqlpp11_connection& connection) {
    // Asked of the schema that SQLite has read already, which costs far less than listing the
    // columns of each table through a statement.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> tables = [] {
        // Built by the first call alone, which the language guards when threads arrive together;
        // later calls only read it. The names become `std::string` because `hasColumn` is given a
        // pointer to one.
        std::vector<std::pair<std::string, std::vector<std::string>>> named;
        for (const ReadTable& table : kReadTables)
            named.emplace_back(std::string(table.name), namesOf(table.columns));
        return named;
    }();
    // An empty text from here does not show that the schema is complete; a caller that must tell
    // the two apart has to ask `ok()` itself.
    if (!connection.ok())
        return {};
    for (const auto& [table, columns] : tables) {
        // Asked without a column, this tests for the table itself. Without it, an absent table
        // would be reported through its first column.
        if (!connection.hasColumn(table))
            continue;
        for (const std::string& column : columns) {
            // With several columns missing, the order of `kReadTables` and of the names in its
            // entry decides which one is reported.
            if (!connection.hasColumn(table, &column))
                return "the table " + table + " has no column " + column;
        }
    }
    return {};
}

} // namespace kestrix_internal
