#pragma once

namespace zentavo {

/// The numbers of the library's progress and debugging messages, in blocks of 0x100 by component.
/// Write them as members of the logging base: `zv_log::LOGMSG_RESFILE_APPEND`.
struct zv_log_numbers {
    // Processor detection (debugging)
    static constexpr int LOGMSG_DBG1_NUM_PROCESSOR_GROUPS = 0x10160;
    static constexpr int LOGMSG_DBG3_HWLOC_TREE = 0x10161;
    static constexpr int LOGMSG_DBG3_HWLOC_GROUPS = 0x10162;
    static constexpr int LOGMSG_DBG3_CALL_GET_CHIP_MFCTR = 0x10164;
    static constexpr int LOGMSG_DBG3_PROCESSOR_NAME = 0x10165;
    static constexpr int LOGMSG_DBG3_BINDING_PROCESSORS = 0x10166;
    static constexpr int LOGMSG_DBG3_BINDING_THREAD = 0x10167;
    static constexpr int LOGMSG_DBG2_NUM_CONFIG_MISMATCH = 0x10168;
    static constexpr int LOGMSG_DBG2_NUM_ONLINE_MISMATCH = 0x10169;
    static constexpr int LOGMSG_DBG2_CPU_INF_NUM_ON_SYS = 0x10170;
    static constexpr int LOGMSG_DBG2_CPU_INF_NUM_AVAIL = 0x10171;
    static constexpr int LOGMSG_DBG2_CPU_INF_NUM_GROUPS = 0x10172;
    static constexpr int LOGMSG_DBG2_CPU_INF_NAME = 0x10173;
    static constexpr int LOGMSG_DBG2_CPU_INF_PROC_AFFINITY = 0x10174;
    static constexpr int LOGMSG_DBG2_CPU_INF_USE_PROCESSES = 0x10175;
    static constexpr int LOGMSG_DBG2_CPU_INF_NUM_PHYSICAL = 0x10176;
    static constexpr int LOGMSG_DBG2_CPU_INF_LOGI_PER_PHYS = 0x10177;
    static constexpr int LOGMSG_DBG2_CPU_INF_CORE_PER_PHYS = 0x10178;
    static constexpr int LOGMSG_DBG2_CPU_INF_GETAUTODETECT = 0x10179;
    static constexpr int LOGMSG_DBG2_CPU_INF_MT_NAME = 0x1017a;
    static constexpr int LOGMSG_DBG2_CPU_INF_MT_STATUS = 0x1017b;
    static constexpr int LOGMSG_DBG2_CPU_INF_TABLE_TITLE = 0x1017c;
    static constexpr int LOGMSG_DBG2_CPU_INF_TABLE_LINE = 0x1017d;

    // Installer updates of the main server configuration file
    static constexpr int LOGMSG_INST_LOGICALPERPHYSICALCPU = 0x10200;
    static constexpr int LOGMSG_INST_NUMTHREADS = 0x10201;
    static constexpr int LOGMSG_INST_NOTVORLEXDATOK = 0x10202;
    static constexpr int LOGMSG_INST_VORLEXDATOK = 0x10203;
    static constexpr int LOGMSG_INST_APPENDTAXONOMY = 0x10204;
    static constexpr int LOGMSG_INST_ADDINGDATABASE = 0x10205;
    static constexpr int LOGMSG_INST_CHANGEDBTAXONOMY = 0x10206;
    static constexpr int LOGMSG_INST_APPENDZAROVEULE = 0x10207;
    static constexpr int LOGMSG_INST_ADDOPTIONSSECTION = 0x10208;
    static constexpr int LOGMSG_INST_SETOPTIONSSECTION = 0x10209;
    static constexpr int LOGMSG_INST_CLUSTERSECTION = 0x1020a;
    static constexpr int LOGMSG_INST_NOSUBCLUSTERSET = 0x1020b;
    static constexpr int LOGMSG_INST_CHANGEZAROVEULE = 0x1020c;
    static constexpr int LOGMSG_INST_SAVEDPOSTINSTALLFILE = 0x1020d;
    static constexpr int LOGMSG_INST_FAILSAVEPOSTINSTALLFILE = 0x1020e;
    static constexpr int LOGMSG_INST_REMOVEOPTIONSSECTION = 0x1020f;
    static constexpr int LOGMSG_INST_CHANGEPERCOLATORFEATS = 0x10210;
    static constexpr int LOGMSG_INST_CHANGEPROTFAMILYSWITCH = 0x10211;
    static constexpr int LOGMSG_INST_CHANGEPERCOLATORUSERT = 0x10212;
    static constexpr int LOGMSG_INST_CHANGESPLITNUMOFQUERIES = 0x10213;
    static constexpr int LOGMSG_INST_CHANGESPLITDATAFILESIZE = 0x10214;
    static constexpr int LOGMSG_INST_CHANGERESULTSCACHE = 0x10215;

    // HTTP
    static constexpr int LOGMSG_HTTP_URLSTRING = 0x10300;
    static constexpr int LOGMSG_HTTP_QUERYSTATUSRESULT = 0x10301;
    static constexpr int LOGMSG_HTTP_MAXCONECTIONSFAILED = 0x10302;
    static constexpr int LOGMSG_HTTP_MAXCONECTIONS10FAILED = 0x10303;
    static constexpr int LOGMSG_HTTP_GETRETURNSTRING = 0x10304;

    // Quantitation
    static constexpr int LOGMSG_CUSTQUANT_ADD_QUANT_KEY = 0x10400;
    static constexpr int LOGMSG_CUSTQUANT_REMOVE_ALL_KEY = 0x10401;
    static constexpr int LOGMSG_CUSTQUANT_REMOVE_KEY = 0x10402;
    static constexpr int LOGMSG_QUANT_START_UPDATE_PROT_MATCHES = 0x10403;
    static constexpr int LOGMSG_QUANT_FINISH_UPDATE_PROT_MATCHES = 0x10404;
    static constexpr int LOGMSG_QUANT_START_CALC_COMPLETE = 0x10405;
    static constexpr int LOGMSG_QUANT_FINISH_CALC_COMPLETE = 0x10406;
    static constexpr int LOGMSG_QUANT_START_LOAD_CDB = 0x10408;
    static constexpr int LOGMSG_QUANT_FINISH_LOAD_CDB = 0x10409;
    static constexpr int LOGMSG_QUANT_LOAD_PEP_STATUS_MATCHES = 0x1040a;
    static constexpr int LOGMSG_QUANT_LOADING_MATCHES = 0x1040b;
    static constexpr int LOGMSG_QUANT_UPDATING_PEP_EVIDENCE = 0x1040c;
    static constexpr int LOGMSG_QUANT_REAPPLY_THRESHOLDS = 0x1040d;
    static constexpr int LOGMSG_QUANT_UPDATE_EXCLUDED_MATCHES = 0x1040e;
    static constexpr int LOGMSG_QUANT_CALC_COMPLETE_ON_MERGED = 0x1040f;
    static constexpr int LOGMSG_QUANT_REMATCHING_INFERRED = 0x10410;
    static constexpr int LOGMSG_QUANT_EXCLUDING_PEPTIDE = 0x10411;
    static constexpr int LOGMSG_QUANT_EXCLUDING_PEPTIDE_LESSTHAN = 0x10412;
    static constexpr int LOGMSG_QUANT_EXCLUDING_PEPTIDE_GREATHAN = 0x10413;
    static constexpr int LOGMSG_QUANT_REMOVE_MATCH_NO_EVIDENCE = 0x10414;
    static constexpr int LOGMSG_QUANT_REMOVE_INFERRED_MATCH = 0x10415;
    static constexpr int LOGMSG_QUANT_ADDING_PROTEIN_HIT = 0x10416;
    static constexpr int LOGMSG_QUANT_ADDED_PROTEIN_HIT = 0x10417;
    static constexpr int LOGMSG_QUANT_OPENING_CACHE_FILE = 0x10418;
    static constexpr int LOGMSG_QUANT_CLOSING_CACHE_FILE = 0x10419;
    static constexpr int LOGMSG_QUANT_START_REORDER_AFTER_MERGE = 0x1041a;
    static constexpr int LOGMSG_QUANT_FINISH_REORDER_AFTER_MERGE = 0x1041b;
    static constexpr int LOGMSG_QUANT_MERGE_COMPONENT_INCONSIST = 0x1041c;
    static constexpr int LOGMSG_QUANT_MERGE_COMPONENT_DUPE_FI = 0x1041d;
    static constexpr int LOGMSG_QUANT_MERGE_COMPONENT_SUCCESS = 0x1041e;
    static constexpr int LOGMSG_QUANT_TIME_ALIGN_INDEX_MZ_RANGE = 0x1041f;
    static constexpr int LOGMSG_QUANT_RT_OFFSET_LOOKUP = 0x10420;
    static constexpr int LOGMSG_QUANT_TIME_ALIGN_INDEX_MZ_RANGE1 = 0x10421;

    // Matrix dumps
    static constexpr int LOGMSG_MATRIX_OUTPUT_VALS = 0x10500;

    // Fragment mass calculation
    static constexpr int LOGMSG_AAHELPER_CFR_NUM_FRAGMENTS = 0x10600;
    static constexpr int LOGMSG_AAHELPER_REGULAR_ION_REJECT = 0x10601;
    static constexpr int LOGMSG_AAHELPER_REGULAR_ION_ADD = 0x10602;
    static constexpr int LOGMSG_AAHELPER_REGULAR_PRIME_ION_REJECT = 0x10603;
    static constexpr int LOGMSG_AAHELPER_REGULAR_PRIME_ION_ADD = 0x10604;
    static constexpr int LOGMSG_AAHELPER_IMMONIUM_ION_REJECT = 0x10605;
    static constexpr int LOGMSG_AAHELPER_IMMONIUM_ION_ADD = 0x10606;
    static constexpr int LOGMSG_AAHELPER_INTERNAL_ION_REJECT = 0x10607;
    static constexpr int LOGMSG_AAHELPER_INTERNAL_ION_ADD = 0x10608;
    static constexpr int LOGMSG_AAHELPER_CROSSLINKED_START = 0x10609;
    static constexpr int LOGMSG_AAHELPER_MULTINL_INDICES = 0x1060a;
    static constexpr int LOGMSG_AAHELPER_MASTER_NL_VALS = 0x1060b;
    static constexpr int LOGMSG_AAHELPER_TOTAL_NL_VALS = 0x1060c;
    static constexpr int LOGMSG_AAHELPER_CUMULATIVE_MASS_NL = 0x1060d;
    static constexpr int LOGMSG_AAHELPER_SERIES_PARAMS = 0x1060e;
    static constexpr int LOGMSG_AAHELPER_CALC_MASS_MAX_REACHED = 0x1060f;
    static constexpr int LOGMSG_AAHELPER_CALC_MASS_SKIP_D_PRIME_RES = 0x10610;
    static constexpr int LOGMSG_AAHELPER_CALC_MASS_SKIP_D_RESIDUE = 0x10611;
    static constexpr int LOGMSG_AAHELPER_CALC_MASS_SKIP_V_RESIDUE = 0x10612;
    static constexpr int LOGMSG_AAHELPER_CALC_MASS_SKIP_W_PRIME_RES = 0x10613;
    static constexpr int LOGMSG_AAHELPER_CALC_MASS_SKIP_W_RESIDUE = 0x10614;
    static constexpr int LOGMSG_AAHELPER_ETMOD_LOOKUP = 0x10615;
    static constexpr int LOGMSG_AAHELPER_SETUP_FROM_PRE2_2_INIT = 0x10616;
    static constexpr int LOGMSG_AAHELPER_SETUP_FROM_PRE2_2_ANYCHNG = 0x10617;
    static constexpr int LOGMSG_AAHELPER_CFR_START_FRAGMENTS = 0x10618;
    static constexpr int LOGMSG_AAHELPER_CROSSLINKED_END = 0x10619;
    static constexpr int LOGMSG_AAHELPER_CFR_SET_QUANT_COMPONENT = 0x1061a;
    static constexpr int LOGMSG_AAHELPER_CFR_MASSES_VALUE = 0x1061b;
    static constexpr int LOGMSG_AAHELPER_CFR_MOD_DELTA_AT_SITE = 0x1061c;
    static constexpr int LOGMSG_AAHELPER_CFR_INIT_VARMOD_IS_LINKER = 0x1061d;
    static constexpr int LOGMSG_AAHELPER_CFR_INIT_VARMOD_IS_MONOLINK = 0x1061e;
    static constexpr int LOGMSG_AAHELPER_CFR_LOOPLINKING_MASK = 0x1061f;

    // Protein inference and summaries
    static constexpr int LOGMSG_PROTINFER_FIND_FAMILY_START = 0x10700;
    static constexpr int LOGMSG_PROTINFER_FIND_FAMILY_QUEUE = 0x10701;
    static constexpr int LOGMSG_PROTINFER_FIND_FAMILY_REP_SEQS = 0x10702;
    static constexpr int LOGMSG_PROTINFER_PEPTIDE_MATRIX = 0x10703;
    static constexpr int LOGMSG_PROTINFER_FIND_FAMILY_END = 0x10704;
    static constexpr int LOGMSG_PROTINFER_GROUP_FAMILY_START = 0x10705;
    static constexpr int LOGMSG_PROTINFER_GROUP_FAMILY_SAMESET_PARENT_LIST = 0x10706;
    static constexpr int LOGMSG_PROTINFER_GROUP_FAMILY_SAMESET_LEAD_LIST = 0x10707;
    static constexpr int LOGMSG_PROTINFER_GROUP_FAMILY_DISCARDED_SL_LIST = 0x10708;
    static constexpr int LOGMSG_PROTINFER_GROUP_FAMILY_ELIMINATION = 0x10709;
    static constexpr int LOGMSG_PROTINFER_GROUP_FAMILY_ELIMINATION_MEMBER_LIST = 0x1070a;
    static constexpr int LOGMSG_PROTINFER_GROUP_FAMILY_ELIMINATION_LEAD_LIST = 0x1070b;
    static constexpr int LOGMSG_PROTINFER_GROUP_FAMILY_ELIMINATION_SUBSET_LIST = 0x1070c;
    static constexpr int LOGMSG_PROTINFER_ELIMINATE_INTERSECTIONS_FREE_COUNT_ZERO = 0x1070d;
    static constexpr int LOGMSG_PROTINFER_ELIMINATE_INTERSECTIONS_NEXT = 0x1070e;
    static constexpr int LOGMSG_PROTINFER_ELIMINATE_INTERSECTIONS_SUPERSET_LIST = 0x1070f;
    static constexpr int LOGMSG_PROTINFER_CHOOSE_NEXT_START = 0x10710;
    static constexpr int LOGMSG_PROTINFER_CHOOSE_NEXT_SUPERSET_EMPTY = 0x10711;
    static constexpr int LOGMSG_PROTINFER_CHOOSE_NEXT_SUPERSET_LIST = 0x10712;
    static constexpr int LOGMSG_PROTINFER_CHOOSE_NEXT_KEEP = 0x10713;
    static constexpr int LOGMSG_PROTINFER_REMOVE_CONFLICTING_START = 0x10714;
    static constexpr int LOGMSG_PROTINFER_REMOVE_CONFLICTING_KEEP = 0x10715;
    static constexpr int LOGMSG_PROTINFER_REMOVE_CONFLICTING_DISCARD = 0x10716;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_START = 0x10717;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_CREATE = 0x10718;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_CREATED = 0x10719;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_NO_PROTEINS = 0x1071a;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_REMOVE_MINPROTEINSCORE = 0x1071b;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_REMOVE_MAXHITS = 0x1071c;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_REMOVE_LONGESTPEPLEN = 0x1071d;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_REMOVE_LONGESTSIGPEPLEN = 0x1071e;
    static constexpr int LOGMSG_PROTINFER_SUBSET_STARTS_NEW_HIT = 0x1071f;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_REMOVE_CHECKBOLD = 0x10720;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_NEXT_PROTEIN = 0x10721;
    static constexpr int LOGMSG_PROTINFER_SORT_BY_SCORE_DONE = 0x10722;
    static constexpr int LOGMSG_PROTINFER_FIND_MATCHES_PROTEIN_START = 0x10723;
    static constexpr int LOGMSG_PROTINFER_FIND_MATCHES_SUBSET_START = 0x10724;
    static constexpr int LOGMSG_PROTINFER_FIND_MATCHES_PROTEIN_END = 0x10725;
    static constexpr int LOGMSG_PROTINFER_CLUSTER_FROM_ACC = 0x10726;
    static constexpr int LOGMSG_PROTINFER_GROUP_FROM_ACC = 0x10727;
    static constexpr int LOGMSG_PROTINFER_SINGLETON_FROM_ACC = 0x10728;
    static constexpr int LOGMSG_PEPSUM_GETHIT = 0x10729;
    static constexpr int LOGMSG_PROTINFER_NUM_PEPTIDES_IN_FAMILY = 0x1072a;
    static constexpr int LOGMSG_PROTINFER_GROUP_FAMILY_PULL_IN = 0x1072b;

    // Quantitation helper
    static constexpr int LOGMSG_QUANT_HELPER_TEST_REQUIRED = 0x10800;

    // Function entry and exit traces
    static constexpr int LOGMSG_REPORT_FUNCTION_CALLED_BY = 0x10900;
    static constexpr int LOGMSG_REPORT_FUNCTION_ENTRY = 0x10901;
    static constexpr int LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1 = 0x10902;
    static constexpr int LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS2 = 0x10903;
    static constexpr int LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS3 = 0x10904;
    static constexpr int LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS4 = 0x10905;
    static constexpr int LOGMSG_REPORT_FUNCTION_EXIT = 0x10910;
    static constexpr int LOGMSG_REPORT_FUNCTION_EXIT_WITH = 0x10911;

    // Results files and thresholds
    static constexpr int LOGMSG_RESFILE_APPEND = 0x10a00;
    static constexpr int LOGMSG_GET_THRESHOLD_FOR_FIRST_PASS_FDR = 0x10a01;
    static constexpr int LOGMSG_GET_THRESHOLD_FOR_FDR_FOR_ET = 0x10a02;
    static constexpr int LOGMSG_GET_THR_LOOP_BODY_START = 0x10a03;
    static constexpr int LOGMSG_GET_THR_LOOP_BODY_ZERO_COUNT = 0x10a04;
    static constexpr int LOGMSG_GET_THR_LOOP_BODY_MIN_FOUND = 0x10a05;
    static constexpr int LOGMSG_GET_THR_REACH_COND = 0x10a06;
    static constexpr int LOGMSG_NON_DEFAULT_HOMOLOGY_THRESHOLD = 0x10a07;

    // Results database conversion
    static constexpr int LOGMSG_VXQ2DAT28_SQL_TRACING = 0x10b00;
};

} // namespace zentavo
