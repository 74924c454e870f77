#pragma once

namespace zentavo {

/// The numbers of the library's errors and warnings, in blocks of 0x100 by component.
/// Write them as members of the error list: `zv_errs::ERR_NOSUCHFILE`.
struct zv_error_numbers {
    // Text results files, their summaries, index and cache files
    static constexpr int ERR_NO_ERROR = 0x0000;
    static constexpr int ERR_NOMEM = 0x0001;
    static constexpr int ERR_NOSUCHFILE = 0x0002;
    static constexpr int ERR_READINGFILE = 0x0003;
    static constexpr int ERR_QUERYOUTOFRANGE = 0x0004;
    static constexpr int ERR_MISSINGENTRY = 0x0005;
    static constexpr int ERR_PEPSUMMPEPGET = 0x0006;
    static constexpr int ERR_PEPTIDESTR = 0x0007;
    static constexpr int ERR_ACCINPEPTIDESTR = 0x0008;
    static constexpr int ERR_PROTSUMM = 0x0009;
    static constexpr int ERR_PROTSUMMPEP = 0x000a;
    static constexpr int ERR_ADDPEPTIDES = 0x000b;
    static constexpr int ERR_MISSINGHIT = 0x000c;
    static constexpr int ERR_MISSINGSECTION = 0x000d;
    static constexpr int ERR_MISSINGSECTIONEND = 0x000e;
    static constexpr int ERR_MALFORMED_ERR_TOL = 0x000f;
    static constexpr int ERR_NO_ERR_TOL_PARENT = 0x0010;
    static constexpr int ERR_NULL_ACC_PEP_SUM = 0x0011;
    static constexpr int ERR_NULL_ACC_PROT_SUM = 0x0012;
    static constexpr int ERR_DUPE_ACCESSION = 0x0013;
    static constexpr int ERR_UNASSIGNED_PROG = 0x0014;
    static constexpr int ERR_UNASSIGNED_RANGE = 0x0015;
    static constexpr int ERR_UNASSIGNED_UNK = 0x0016;
    static constexpr int ERR_NO_UNIGENE_FILE = 0x0017;
    static constexpr int ERR_DUPLICATE_KEY = 0x0018;
    static constexpr int ERR_OLDRESULTSFILE = 0x0019;
    static constexpr int ERR_MALFORMED_TAG = 0x001a;
    static constexpr int ERR_MALFORMED_DRANGE = 0x001b;
    static constexpr int ERR_INVALID_NUMQUERIES = 0x001c;
    static constexpr int ERR_MALFORMED_TERMS = 0x001d;
    static constexpr int ERR_INVALID_RESFILE = 0x001e;
    static constexpr int ERR_INVALID_PROTDB = 0x001f;
    static constexpr int ERR_UNIGENE_MULTIDB = 0x0020;
    static constexpr int ERR_INVALID_CACHE_DIR = 0x0021;
    static constexpr int ERR_FAIL_OPEN_DAT_FILE = 0x0022;
    static constexpr int ERR_MISSING_CDB_FILE = 0x0023;
    static constexpr int ERR_FAIL_MK_CACHE_DIR = 0x0024;
    static constexpr int ERR_FAIL_MK_CDB_FILE = 0x0025;
    static constexpr int ERR_FAIL_CLOSE_FILE = 0x0026;
    static constexpr int ERR_FAIL_CDB_INIT = 0x0027;
    static constexpr int ERR_INVALID_CDB_FILE = 0x0028;
    static constexpr int ERR_WRITE_CDB_FILE = 0x0029;
    static constexpr int ERR_CDB_TOO_LARGE = 0x002a;
    static constexpr int ERR_NEED_64_BIT = 0x002b;
    static constexpr int ERR_CDB_64_BIT_REMAKE = 0x002c;
    static constexpr int ERR_CDB_OLD_VER_RETRY = 0x002d;
    static constexpr int ERR_CDB_OLD_VER_NO_RETRY = 0x002e;
    static constexpr int ERR_CDB_INCOMPLETE_RETRY = 0x002f;
    static constexpr int ERR_CDB_INCOMPLETE_NO_RETRY = 0x0030;
    static constexpr int ERR_CDB_BEING_CREATED = 0x0031;
    static constexpr int ERR_CDB_FAIL_REMOVE = 0x0032;
    static constexpr int ERR_CDB_FAIL_LOCK = 0x0033;
    static constexpr int ERR_CDB_FAIL_UNLOCK = 0x0034;
    static constexpr int ERR_CDB_SOURCE_CHANGE_RETRY = 0x0035;
    static constexpr int ERR_CDB_SOURCE_CHANGE_NO_RETRY = 0x0036;
    static constexpr int ERR_MISSING_PERCOLATOR_FILE = 0x0037;
    static constexpr int ERR_CANNOT_APPEND_RESFILE = 0x0038;
    static constexpr int ERR_CANNOT_APPEND_RESFILE_NO_FNAMES = 0x0039;
    static constexpr int ERR_RESULTS_NOT_CREATED = 0x003a;

    // File and system operations
    static constexpr int ERR_KTX_FAILED_TO_OPEN_FILE = 0x0100;
    static constexpr int ERR_KTX_FAILED_TO_CLOSE_FILE = 0x0101;
    static constexpr int ERR_KTX_FAIL_STAT = 0x0102;
    static constexpr int ERR_KTX_GET_VOLUME_INFO = 0x0103;
    static constexpr int ERR_KTX_FILE_DOESNT_EXIST = 0x0104;
    static constexpr int ERR_KTX_FAIL_GET_PROCESS_AFFINITY = 0x0105;
    static constexpr int ERR_KTX_SYSMP_FAIL = 0x0106;
    static constexpr int ERR_KTX_FAIL_GET_SYSINFO = 0x0107;
    static constexpr int ERR_KTX_FAILED_TO_WRITE_FILE = 0x0108;
    static constexpr int ERR_KTX_FAIL_UTIME = 0x0109;
    static constexpr int ERR_KTX_FAILED_TO_READ_FILE = 0x010a;

    // Processor topology and binding
    static constexpr int ERR_KTX_FAIL_HWLOC_INIT = 0x0150;
    static constexpr int ERR_KTX_FAIL_HWLOC_LOAD = 0x0151;
    static constexpr int ERR_KTX_BIND_INVALID_CPU = 0x0152;
    static constexpr int ERR_KTX_FAIL_PROCESSOR_BIND = 0x0153;
    static constexpr int ERR_KTX_FAIL_THREAD_BIND = 0x0154;
    static constexpr int ERR_KTX_INVALID_LOGICAL_CPU_NUM = 0x0155;
    static constexpr int ERR_KTX_INVALID_CPU_PACKAGE_NUM = 0x0156;

    // Fragmentation rules file
    static constexpr int ERR_KTX_FRAGMENTATION_RULES = 0x0200;

    // Masses file
    static constexpr int ERR_KTX_IN_MASSES_FILE = 0x0300;
    static constexpr int ERR_KTX_INVALID_MASS_IN_MASSES_FILE = 0x0301;

    // Modification file
    static constexpr int ERR_KTX_DUPLICATE_MOD = 0x0400;
    static constexpr int ERR_KTX_RESIDUE_AND_TERMINUS_MOD = 0x0401;
    static constexpr int ERR_KTX_TOO_MANY_MODS_IN_MOD_FILE = 0x0402;
    static constexpr int ERR_KTX_NO_COMMAS_IN_MOD_NAME = 0x0403;
    static constexpr int ERR_KTX_IN_MODS_FILE = 0x0404;
    static constexpr int ERR_KTX_MISSING_DEFINITION_END = 0x0405;
    static constexpr int ERR_KTX_NO_SUCH_MOD = 0x0406;

    // Enzyme file
    static constexpr int ERR_KTX_ENZYME_FILE_FORMAT = 0x0500;
    static constexpr int ERR_KTX_MISSING_ENZYME_TITLE = 0x0501;
    static constexpr int ERR_KTX_ENZYME_DEFINITION_PROBLEM = 0x0502;
    static constexpr int ERR_KTX_ENZYME_TOO_MANY_RULES = 0x0503;

    // Main server configuration file
    static constexpr int ERR_KTX_MISSING_VORLEX_DAT = 0x0601;
    static constexpr int ERR_KTX_DB_USES_MISSING_RULE = 0x0602;
    static constexpr int ERR_KTX_COMPILE_PARSE_RULE = 0x0603;
    static constexpr int ERR_KTX_NEED_1_EXP_IN_PARSE_RULE = 0x0604;
    static constexpr int ERR_KTX_IN_VORLEX_DAT_DB_SECT = 0x0605;
    static constexpr int ERR_KTX_IN_OPTIONS_SECTION = 0x0606;
    static constexpr int ERR_KTX_IN_CLUSTER_SECTION = 0x0607;
    static constexpr int ERR_KTX_CRON_TOO_MANY_JOBS = 0x0609;
    static constexpr int ERR_KTX_INVALID_PARSE_RULE = 0x060a;
    static constexpr int ERR_KTX_INVALID_PARSE_RULE_NO = 0x060b;
    static constexpr int ERR_KTX_RULE_NO_ALREADY_DEFINED = 0x060c;
    static constexpr int ERR_KTX_MISSING_QUOTE_IN_PARSE_RULE = 0x060d;
    static constexpr int ERR_KTX_PARSE_LEN_EXCEED = 0x060e;
    static constexpr int ERR_KTX_IN_TAXONOMY_SECTION = 0x060f;
    static constexpr int ERR_KTX_INCOMPATIBLE_TAX_RULES = 0x0610;
    static constexpr int ERR_KTX_MAX_PREFIX_REMOVES = 0x0611;
    static constexpr int ERR_KTX_MAX_SUFFIX_REMOVES = 0x0612;
    static constexpr int ERR_KTX_MAX_TAX_NO_BREAKS = 0x0613;
    static constexpr int ERR_KTX_CRON_INVALID_CHAR = 0x0614;
    static constexpr int ERR_KTX_CRON_INVALID_NUMBER = 0x0615;
    static constexpr int ERR_KTX_CRON_INVALID_STAR = 0x0616;
    static constexpr int ERR_KTX_CRON_NO_NUM_BEFORE_COMMA = 0x0617;
    static constexpr int ERR_KTX_CRON_NO_NUM_BEFORE_MINUS = 0x0618;
    static constexpr int ERR_KTX_INVALID_PROCESSOR_LINE = 0x0619;
    static constexpr int ERR_KTX_PROCESSOR_NOT_IN_SET = 0x061a;
    static constexpr int ERR_KTX_SPECIFY_UNAVAILABLE_PROCESSOR = 0x061b;
    static constexpr int ERR_KTX_TOO_MANY_PROCESSORS = 0x061c;
    static constexpr int ERR_KTX_TOO_MANY_TH_PROCESSORS = 0x061d;
    static constexpr int ERR_KTX_WWW_SECTION = 0x061e;
    static constexpr int ERR_KTX_DUP_TAXONOMYRULE = 0x061f;
    static constexpr int ERR_KTX_WRONG_ICAT_FILTER = 0x0620;
    static constexpr int ERR_KTX_EXEC_AFTER_SEARCH_INVALID = 0x0621;
    static constexpr int ERR_KTX_EXEC_AFTER_SEARCH_DEPENDS = 0x0622;
    static constexpr int ERR_KTX_EXEC_AFTER_SEARCH_LOGGING = 0x0623;
    static constexpr int ERR_KTX_REPORTBUILDERCOLARR_INVALID = 0x0624;
    static constexpr int ERR_KTX_UNEXPECTED_LINE_OUT_OF_SECT = 0x0625;
    static constexpr int ERR_KTX_MISSING_SECTION = 0x0626;
    static constexpr int ERR_KTX_NO_REGEX_MATCH = 0x0627;
    static constexpr int ERR_KTX_REGEX_ERROR = 0x0628;
    static constexpr int ERR_KTX_COLOURSCHEME_INVALID = 0x0629;
    static constexpr int ERR_KTX_PERCOLATOR_USE_RT_OBSOLETE = 0x0630;

    // XML files
    static constexpr int ERR_KTX_XML_SYSTEM_FAILED = 0x0801;
    static constexpr int ERR_KTX_XML_NO_ROOT_ELEMENT = 0x0802;
    static constexpr int ERR_KTX_XML_TABLE_NOTFOUND = 0x0803;
    static constexpr int ERR_KTX_XML_FIELD_NOTFOUND = 0x0804;
    static constexpr int ERR_KTX_XML_INVALID_FIELD_FORMAT = 0x0805;
    static constexpr int ERR_KTX_XML_LOCAL_SCHEMA_NOT_STORED = 0x0806;
    static constexpr int ERR_KTX_XML_ELEMENT_NOT_FOUND = 0x0807;
    static constexpr int ERR_KTX_XML_MEMORY_ERROR = 0x0808;
    static constexpr int ERR_KTX_XML_FAILEDLOAD = 0x0809;
    static constexpr int ERR_KTX_XML_FAILEDSAVE = 0x0810;

    // Configuration files read from the server
    static constexpr int ERR_KTX_HTTP_TRANSMISSION_FAILED = 0x0901;
    static constexpr int ERR_KTX_HTTP_INVALID_URL = 0x0902;
    static constexpr int ERR_KTX_VORLEX_NOT_RUNNING = 0x0903;

    // Peptide and fragment mass calculation
    static constexpr int ERR_KTX_CONFLICT_BETWEEN_MODS = 0x0a01;
    static constexpr int ERR_KTX_WRONG_MOD_VECTOR = 0x0a02;
    static constexpr int ERR_KTX_MOD_MUST_BE_VAR = 0x0a03;
    static constexpr int ERR_KTX_MALFORMED_PEPTIDE = 0x0a04;
    static constexpr int ERR_KTX_DOUBLE_CHARGE_NOT_ALLOWED = 0x0a05;
    static constexpr int ERR_KTX_NO_ENZYME_SET = 0x0a06;
    static constexpr int ERR_KTX_EMPTY_MOD = 0x0a07;
    static constexpr int ERR_KTX_LOOPLINKING_NOT_IMPLEMENTED = 0x0a08;
    static constexpr int ERR_KTX_CROSSLINKING_MULTI_PEPTIDE = 0x0a09;
    static constexpr int ERR_KTX_CROSSLINKING_MULTI_LINKS = 0x0a10;
    static constexpr int ERR_KTX_CROSSLINKING_INVALID_LINK = 0x0a11;
    static constexpr int ERR_KTX_CROSSLINKING_VARMOD_CONFLICT = 0x0a12;
    static constexpr int ERR_KTX_MISSING_ET_MOD = 0x0a13;
    static constexpr int ERR_KTX_MISSING_SL_MOD = 0x0a14;
    static constexpr int ERR_KTX_MISSING_MONOLINK_MOD = 0x0a15;

    // Taxonomy files
    static constexpr int ERR_KTX_TAXONOMY_NO_TITLE = 0x0b01;
    static constexpr int ERR_KTX_TAXONOMY_NO_COMMAS = 0x0b02;
    static constexpr int ERR_KTX_TAXONOMY_WRONG_LINE = 0x0b03;
    static constexpr int ERR_KTX_TAXONOMY_DEFINITION_END = 0x0b04;
    static constexpr int ERR_KTX_TAXONOMY_CONFLICT_PARENTS = 0x0b05;
    static constexpr int ERR_KTX_TAXONOMY_INVALID_NODE_FILE = 0x0b06;
    static constexpr int ERR_KTX_TAXONOMY_MISSING_NODE_FILE = 0x0b07;

    // Results database: legacy data
    static constexpr int ERR_KTX_LEGACY_DATA_NOT_AVAILABLE = 0x0c01;
    static constexpr int ERR_KTX_LEGACY_DATA_WRONG_FORMAT = 0x0c02;
    static constexpr int ERR_KTX_LEGACY_DATA_SQL_ERROR = 0x0c03;
    static constexpr int ERR_KTX_LEGACY_DATA_READ_ERROR = 0x0c04;

    // Results database reading
    static constexpr int ERR_KTX_VXQ_READING_FILE = 0x0d01;
    static constexpr int ERR_KTX_VXQ_DAMAGED_FILE = 0x0d02;

    // Results database writing
    static constexpr int ERR_KTX_VXQ_CREATING_FILE = 0x0e01;
    static constexpr int ERR_KTX_VXQ_WRITING_FILE = 0x0e02;

    // Security administration
    static constexpr int ERR_KTX_SECURITY_INVALID_SESSION_ID = 0x1000;
    static constexpr int ERR_KTX_SECURITY_NOT_ADMIN_SESSION = 0x1001;
    static constexpr int ERR_KTX_SECURITY_DUPE_USER_ID = 0x1002;
    static constexpr int ERR_KTX_SECURITY_DUPE_USER_NAME = 0x1003;
    static constexpr int ERR_KTX_SECURITY_BAD_USER_NAME = 0x1004;
    static constexpr int ERR_KTX_SECURITY_USERNAME_NOT_FOUND = 0x1005;
    static constexpr int ERR_KTX_SECURITY_USERID_NOT_FOUND = 0x1006;
    static constexpr int ERR_KTX_SECURITY_DUPE_GROUP_ID = 0x1007;
    static constexpr int ERR_KTX_SECURITY_DUPE_GROUP_NAME = 0x1008;
    static constexpr int ERR_KTX_SECURITY_BAD_GROUP_NAME = 0x1009;
    static constexpr int ERR_KTX_SECURITY_GROUPNAME_NOT_FOUND = 0x100a;
    static constexpr int ERR_KTX_SECURITY_GROUPID_NOT_FOUND = 0x100b;
    static constexpr int ERR_KTX_SECURITY_FAIL_LOAD_SEC = 0x100c;
    static constexpr int ERR_KTX_SECURITY_FAIL_LOAD_USER = 0x100d;
    static constexpr int ERR_KTX_SECURITY_FAIL_LOAD_GROUP = 0x100e;
    static constexpr int ERR_KTX_SECURITY_DEL_SPECIAL_GROUP = 0x100f;
    static constexpr int ERR_KTX_SECURITY_DEL_SPECIAL_USER = 0x1010;
    static constexpr int ERR_KTX_SECURITY_DISABLE_ADMIN = 0x1011;
    static constexpr int ERR_KTX_SECURITY_DEL_ADMIN_RIGHTS = 0x1012;
    static constexpr int ERR_KTX_SECURITY_DEL_ADMIN_FROM_GP = 0x1013;
    static constexpr int ERR_KTX_SECURITY_DUPE_GROUP_NAME_U = 0x1014;
    static constexpr int ERR_KTX_SECURITY_DUPE_USER_NAME_U = 0x1015;
    static constexpr int ERR_KTX_SECURITY_OLD_PW_INVALID = 0x1016;
    static constexpr int ERR_KTX_SECURITY_NO_GUEST_PWD = 0x1017;
    static constexpr int ERR_KTX_SECURITY_PASSWORD_TOO_SHORT = 0x1018;
    static constexpr int ERR_KTX_SECURITY_FAIL_SAVE_SEC = 0x1019;
    static constexpr int ERR_KTX_SECURITY_NO_RIGHTS_UPD_USR = 0x101a;

    // Sessions and logins
    static constexpr int ERR_KTX_SECURITY_INVALIDUSER = 0x1101;
    static constexpr int ERR_KTX_SECURITY_INVALIDPASSWORD = 0x1102;
    static constexpr int ERR_KTX_SECURITY_MISSINGSESSIONFILE = 0x1103;
    static constexpr int ERR_KTX_SECURITY_SAVESESSIONFILE = 0x1104;
    static constexpr int ERR_KTX_SECURITY_TIMEDOUT = 0x1105;
    static constexpr int ERR_KTX_SECURITY_DIFFERENTIPADDR = 0x1106;
    static constexpr int ERR_KTX_SECURITY_PASSWORDEXPIRED = 0x1107;
    static constexpr int ERR_KTX_SECURITY_NOTLOGGEDIN = 0x1108;
    static constexpr int ERR_KTX_SECURITY_INVALIDSESSION = 0x1109;
    static constexpr int ERR_KTX_SECURITY_NOSAVEPARAMS = 0x110a;
    static constexpr int ERR_KTX_SECURITY_SESSIONDESTROYED = 0x110b;
    static constexpr int ERR_KTX_SECURITY_NOCREATEGUEST = 0x110c;
    static constexpr int ERR_KTX_SECURITY_UPDATESESS = 0x110d;
    static constexpr int ERR_KTX_SECURITY_ACCOUNT_DISABLED = 0x110e;
    static constexpr int ERR_KTX_SECURITY_NOTNORMALUSER = 0x110f;
    static constexpr int ERR_KTX_SECURITY_SAMEPASSWORD = 0x1110;
    static constexpr int ERR_KTX_SECURITY_SPOOFATTEMPT1 = 0x1111;
    static constexpr int ERR_KTX_SECURITY_SPOOFATTEMPT2 = 0x1112;
    static constexpr int ERR_KTX_SECURITY_SPOOFATTEMPT3 = 0x1113;
    static constexpr int ERR_KTX_SECURITY_SPOOFATTEMPT4 = 0x1114;
    static constexpr int ERR_KTX_SECURITY_FAILGETTESSIVOURL = 0x1115;
    static constexpr int ERR_KTX_SECURITY_FAILGETTESSIVO = 0x1116;
    static constexpr int ERR_KTX_SECURITY_TESSIVOCONNFORMAT = 0x1117;
    static constexpr int ERR_KTX_SECURITY_TESSIVOINVALIDPW = 0x1118;
    static constexpr int ERR_KTX_SECURITY_TESSIVOINVALIDCO = 0x1119;
    static constexpr int ERR_KTX_SECURITY_LOADSESSIONFILE = 0x111a;
    static constexpr int ERR_KTX_SECURITY_NOT_TESSIVO_USER = 0x111b;
    static constexpr int ERR_KTX_SECURITY_NOT_ENABLED = 0x111c;
    static constexpr int ERR_KTX_SECURITY_NO_TESSIVO_LOGIN = 0x111d;
    static constexpr int ERR_KTX_SESSION_UTIME_FAIL = 0x111e;
    static constexpr int ERR_KTX_SECURITY_CMDLINE_CGI = 0x111f;

    // Security audit records
    static constexpr int ERR_KTX_SECURITY_ADDUSER = 0x1200;
    static constexpr int ERR_KTX_SECURITY_DELUSER = 0x1201;
    static constexpr int ERR_KTX_SECURITY_UPDATEUSER = 0x1202;
    static constexpr int ERR_KTX_SECURITY_UPDATEPW = 0x1203;
    static constexpr int ERR_KTX_SECURITY_ADDGROUP = 0x1204;
    static constexpr int ERR_KTX_SECURITY_DELETEGROUP = 0x1205;
    static constexpr int ERR_KTX_SECURITY_UPDATEGROUP = 0x1206;

    // Security call traces
    static constexpr int ERR_KTX_SECURITY_GETALLGROUPIDS = 0x1300;
    static constexpr int ERR_KTX_SECURITY_GETGROUPOK = 0x1301;
    static constexpr int ERR_KTX_SECURITY_GETGROUPFAIL = 0x1302;
    static constexpr int ERR_KTX_SECURITY_GETUSEROK = 0x1303;
    static constexpr int ERR_KTX_SECURITY_GETUSERFAIL = 0x1304;
    static constexpr int ERR_KTX_SECURITY_GETUSERFROMIDOK = 0x1305;
    static constexpr int ERR_KTX_SECURITY_GETUSERFROMIDFAIL = 0x1306;
    static constexpr int ERR_KTX_SECURITY_GETALLUSERIDS = 0x1307;
    static constexpr int ERR_KTX_SECURITY_GETGROUPFROMIDOK = 0x1308;
    static constexpr int ERR_KTX_SECURITY_GETGROUPFROMIDFAIL = 0x1309;
    static constexpr int ERR_KTX_SECURITY_GETPERMTASKSOK = 0x130a;
    static constexpr int ERR_KTX_SECURITY_GETPERMTASKSFAIL = 0x130b;
    static constexpr int ERR_KTX_SECURITY_UPDATEALLSESSFILES = 0x130c;
    static constexpr int ERR_KTX_SECURITY_GETTESSIVOUSERS1 = 0x130d;
    static constexpr int ERR_KTX_SECURITY_GETTESSIVOUSERS2 = 0x130e;
    static constexpr int ERR_KTX_SECURITY_GETTESSIVOUSERS3 = 0x130f;
    static constexpr int ERR_KTX_SECURITY_VALIDATETESSIVOPW1 = 0x1310;
    static constexpr int ERR_KTX_SECURITY_VALIDATETESSIVOPW2 = 0x1311;
    static constexpr int ERR_KTX_SECURITY_VALIDATETESSIVOPW3 = 0x1312;
    static constexpr int ERR_KTX_SECURITY_VALIDATETESSIVOCO1 = 0x1313;
    static constexpr int ERR_KTX_SECURITY_VALIDATETESSIVOCO2 = 0x1314;
    static constexpr int ERR_KTX_SECURITY_ZVSESSIONCTOR = 0x1330;
    static constexpr int ERR_KTX_SECURITY_ZVSESSCOOKIE = 0x1331;
    static constexpr int ERR_KTX_SECURITY_LOADINGSESS = 0x1332;
    static constexpr int ERR_KTX_SECURITY_ZVSESSLOGIN = 0x1333;
    static constexpr int ERR_KTX_SECURITY_ZVSESSTESSIVO = 0x1334;
    static constexpr int ERR_KTX_SECURITY_ZVSESSRESULTSPERM = 0x1335;

    // Quantitation
    static constexpr int ERR_KTX_QUANT_FAILEDLOAD = 0x1400;
    static constexpr int ERR_KTX_QUANT_FAILEDSAVE = 0x1401;
    static constexpr int ERR_KTX_QUANT_HELPER_FAILEDINIT = 0x1410;
    static constexpr int ERR_KTX_QUANTITATION_FAILEDINIT = 0x1420;
    static constexpr int ERR_KTX_QUANTITATION_NOMETHOD = 0x1421;
    static constexpr int ERR_KTX_QUANTITATION_BADMETHOD = 0x1422;
    static constexpr int ERR_KTX_QUANTITATION_BADCOMPONENT = 0x1423;
    static constexpr int ERR_KTX_MS2QUANTITATION_FAILEDINIT = 0x1430;
    static constexpr int ERR_KTX_MS2QUANTITATION_NORM_NO_SUM = 0x1431;
    static constexpr int ERR_KTX_MS2QUANTITATION_NORM_UNIMP = 0x1432;
    static constexpr int ERR_KTX_MS2QUANTITATION_PROTWEIGH = 0x1433;
    static constexpr int ERR_KTX_MS2QUANTITATION_PROTR_UNIM = 0x1434;
    static constexpr int ERR_KTX_MS2QUANTITATION_COMPONENTS = 0x1435;
    static constexpr int ERR_KTX_MS2QUANTITATION_QUERY_SECS = 0x1436;
    static constexpr int ERR_KTX_MS2QUANTITATION_NORM_NO_DB = 0x1437;
    static constexpr int ERR_KTX_MS2QUANTITATION_PEAK_NOT_FINITE = 0x1438;
    static constexpr int ERR_KTX_CUSTQUANT_FAILEDINIT = 0x1450;
    static constexpr int ERR_KTX_CUSTQUANT_PROTR_UNIM = 0x1451;
    static constexpr int ERR_KTX_MS1QUANTITATION_NO_REF_DATABASE = 0x146a;
    static constexpr int ERR_KTX_MS1QUANTITATION_HITREF_NEW = 0x1470;
    static constexpr int ERR_KTX_MS1QUANTITATION_HITREF_DROP = 0x1471;
    static constexpr int ERR_KTX_MS1QUANTITATION_FAILEDINIT = 0x1472;
    static constexpr int ERR_KTX_MS1QUANT_GET_COMBINED_LIMITS = 0x1473;
    static constexpr int ERR_KTX_MS1QUANT_RTOFFSET_DIFF_FRACT = 0x1474;
    static constexpr int ERR_KTX_MS1QUANT_TIME_ALIGN_INDEX = 0x1475;
    static constexpr int ERR_KTX_MS1QUANT_INVALID_PROJECT_ID = 0x1476;
    static constexpr int ERR_KTX_MS1QUANT_XML_LOAD_PROJECT_ID = 0x1477;
    static constexpr int ERR_KTX_MS1QUANT_XML_INVALID_BIN1 = 0x1478;
    static constexpr int ERR_KTX_MS1QUANT_XML_INVALID_BIN2 = 0x1479;
    static constexpr int ERR_KTX_MS1QUANT_XML_INVALID_RT = 0x147a;
    static constexpr int ERR_KTX_MS1QUANT_XML_SAX_STATE = 0x147b;
    static constexpr int ERR_KTX_MS1QUANT_XML_SAX_ELEMENT = 0x147c;
    static constexpr int ERR_KTX_MS1QUANT_XML_PARSE = 0x147d;
    static constexpr int ERR_KTX_MS1QUANT_NO_EST_WIDTH = 0x147e;
    static constexpr int ERR_KTX_MS1QUANT_CDB_BYTES = 0x147f;
    static constexpr int ERR_KTX_MS1QUANT_CDB_VERSION = 0x1480;
    static constexpr int ERR_KTX_MS1QUANT_CDB_MISSING_KEY = 0x1481;
    static constexpr int ERR_KTX_MS1QUANT_TIME_ALIGIN_CALCFRM = 0x1482;

    // Unimod file
    static constexpr int ERR_KTX_UMOD_FAILEDLOAD = 0x1500;
    static constexpr int ERR_KTX_UMOD_FAILEDSAVE = 0x1501;

    // XML schema files
    static constexpr int ERR_KTX_XMLSCHEMA_FAILEDLOAD = 0x1600;
    static constexpr int ERR_KTX_XMLSCHEMA_FAILEDSAVE = 0x1601;

    // Compression
    static constexpr int ERR_KTX_ZIP_ENDIAN = 0x1700;
    static constexpr int ERR_KTX_ZIP_OUTOFMEMORY = 0x1701;
    static constexpr int ERR_KTX_ZIP_BUFTOOSMALL = 0x1702;
    static constexpr int ERR_KTX_ZIP_INVALIDDATA = 0x1703;
    static constexpr int ERR_KTX_ZIP_UNKNOWN = 0x1704;
    static constexpr int ERR_KTX_ZIP_LENGTHDIFFERS = 0x1705;
    static constexpr int ERR_KTX_ZIP_UNCOMPRESSEDDATATOOLONG = 0x1706;
    static constexpr int ERR_KTX_ZIP_ZEROLENGTH = 0x1707;
    static constexpr int ERR_KTX_ZIP_VERSIONERROR = 0x1708;
    static constexpr int ERR_KTX_ZIP_NOTSTREAMING = 0x1709;
    static constexpr int ERR_KTX_ZIP_STREAMERROR = 0x1710;
    static constexpr int ERR_KTX_ZIP_COMPRESSEDDATATOOLONG = 0x1711;
    static constexpr int ERR_KTX_ZIP_INVALID_STREAMING_MODE = 0x1712;

    // Installer updates
    static constexpr int ERR_KTX_INST_INVALIDCPUINFO = 0x1800;
    static constexpr int ERR_KTX_INST_MISSINGDATABASE = 0x1801;
    static constexpr int ERR_KTX_INST_FAILADDZAROVEULE = 0x1802;
    static constexpr int ERR_KTX_INST_CANTGETHOSTNAME = 0x1803;

    // Server logins over HTTP
    static constexpr int ERR_KTX_HTTP_WEBAUTHERROR = 0x1901;
    static constexpr int ERR_KTX_HTTP_VERSIONERROR = 0x1902;
    static constexpr int ERR_KTX_HTTP_MISSINGLOGINERROR = 0x1903;
    static constexpr int ERR_KTX_HTTP_MISSINGLOGININFO = 0x1904;
    static constexpr int ERR_KTX_HTTP_LOGINZAROVEERROR = 0x1905;
    static constexpr int ERR_KTX_HTTP_LOGINZAROVEERRORINT = 0x1906;
    static constexpr int ERR_KTX_HTTP_LOGINSERVERERROR = 0x1907;
    static constexpr int ERR_KTX_HTTP_LOGINSERVERERRORINT = 0x1908;
    static constexpr int ERR_KTX_HTTP_LOGINERROR = 0x1909;
    static constexpr int ERR_KTX_HTTP_LOGINERRORINT = 0x190a;
    static constexpr int ERR_KTX_HTTP_CHANGEPASSWORDDISABLED = 0x190b;
    static constexpr int ERR_KTX_HTTP_OPENOUTPUTFILEFAILED = 0x190c;
    static constexpr int ERR_KTX_HTTP_WRITEOUTPUTFILEFAILED = 0x190d;
    static constexpr int ERR_KTX_HTTP_RELOGINFAILED = 0x190e;

    // HTTP transport
    static constexpr int ERR_KTX_HTTP_SETPROXYFAILED = 0x1a01;
    static constexpr int ERR_KTX_HTTP_SETPROXYUSERNAMEFAILED = 0x1a02;
    static constexpr int ERR_KTX_HTTP_SETPROXYPASSWORDFAILED = 0x1a03;
    static constexpr int ERR_KTX_HTTP_SETHTTPUSERNAMEFAILED = 0x1a04;
    static constexpr int ERR_KTX_HTTP_SETHTTPPASSWORDFAILED = 0x1a05;
    static constexpr int ERR_KTX_HTTP_SETREDIRECTFAILED = 0x1a06;
    static constexpr int ERR_KTX_HTTP_NORESPONSE = 0x1a08;
    static constexpr int ERR_KTX_HTTP_QUERYSTATUSFAILED = 0x1a0a;
    static constexpr int ERR_KTX_HTTP_CLOSESESSIONFAILED = 0x1a0b;
    static constexpr int ERR_KTX_HTTP_OPENSESSIONFAILED = 0x1a0b;
    static constexpr int ERR_KTX_HTTP_CLOSECONNECTIONFAILED = 0x1a0c;
    static constexpr int ERR_KTX_HTTP_OPENCONNECTIONFAILED = 0x1a0c;
    static constexpr int ERR_KTX_HTTP_CLOSEREQUESTFAILED = 0x1a0d;
    static constexpr int ERR_KTX_HTTP_OPENREQUESTFAILED = 0x1a0d;
    static constexpr int ERR_KTX_HTTP_ABORTEDBYUSER = 0x1a0e;
    static constexpr int ERR_KTX_HTTP_MAXCONECTIONSFAILED = 0x1a0f;
    static constexpr int ERR_KTX_HTTP_MAXCONECTIONS10FAILED = 0x1a10;
    static constexpr int ERR_KTX_HTTP_READRESPONSEFAILED = 0x1a11;
    static constexpr int ERR_KTX_HTTP_SENDREQUESTFAILED = 0x1a12;
    static constexpr int ERR_KTX_HTTP_QUERYDATAFAILED = 0x1a13;
    static constexpr int ERR_KTX_HTTP_READDATAFAILED = 0x1a14;
    static constexpr int ERR_KTX_HTTP_GETPROXYFAILED = 0x1a15;
    static constexpr int ERR_KTX_HTTP_BADHTTPSTATUS = 0x1a16;
    static constexpr int ERR_KTX_HTTP_ERROR = 0x1a17;
    static constexpr int ERR_KTX_HTTP_SESSIONALREADYOPEN = 0x1a18;
    static constexpr int ERR_KTX_HTTP_GETRESULTSFILENAME = 0x1a1a;
    static constexpr int ERR_KTX_HTTP_DOWNLOADFAILED = 0x1a1b;
    static constexpr int ERR_KTX_HTTP_HEADERFAILED = 0x1a1c;
    static constexpr int ERR_KTX_HTTP_GETSEARCHSTAGE = 0x1a1d;

    // Cache files
    static constexpr int ERR_KTX_CACHE_OPENFAILED = 0x1b01;
    static constexpr int ERR_KTX_CACHE_READFAILED = 0x1b02;
    static constexpr int ERR_KTX_CACHE_INVALIDFORMAT = 0x1b03;
    static constexpr int ERR_KTX_CACHE_SIGNATUREINVALID = 0x1b04;
    static constexpr int ERR_KTX_CACHE_DATAOFFSETINVALID = 0x1b05;
    static constexpr int ERR_KTX_CACHE_FILESEEKFAILED = 0x1b06;
    static constexpr int ERR_KTX_CACHE_INVALIDVERSION = 0x1b07;
    static constexpr int ERR_KTX_CACHE_INVALIDSTREAMID = 0x1b08;
    static constexpr int ERR_KTX_CACHE_INVALIDSTREAMPOSITION = 0x1b09;
    static constexpr int ERR_KTX_CACHE_DUPLICATESTREAMID = 0x1b0a;
    static constexpr int ERR_KTX_CACHE_WRITEFAILED = 0x1b0b;
    static constexpr int ERR_KTX_CACHE_STREAMNOTFOUND = 0x1b0c;
    static constexpr int ERR_KTX_CACHE_WRITETRUNCATED = 0x1b0d;
    static constexpr int ERR_KTX_CACHE_MODIFYREADONLYMODE = 0x1b0e;
    static constexpr int ERR_KTX_CACHE_MODIFYCLOSED = 0x1b0f;
    static constexpr int ERR_KTX_CACHE_UNINITIALISEDSTREAM = 0x1b10;
    static constexpr int ERR_KTX_CACHE_SLREF_UPDATE = 0x1b11;
    static constexpr int ERR_KTX_CACHE_PROT_NUMPEPTIDES_RELOAD = 0x1b12;

    // XML upload
    static constexpr int ERR_KTX_HTTP_XMLUPLOADFAILED = 0x1c01;

    // Spectral libraries
    static constexpr int ERR_KTX_NIST_MSP_INVALID_LINE = 0x1d01;
    static constexpr int ERR_KTX_NIST_MSP_MISSING_PARAMETER = 0x1d02;
    static constexpr int ERR_KTX_NIST_MSP_NO_SPECTRA = 0x1d03;
    static constexpr int ERR_KTX_NIST_MSP_NO_CREATE_CDB = 0x1d04;
    static constexpr int ERR_KTX_NIST_MSP_INCONSISTENT_MODS = 0x1d05;
    static constexpr int ERR_KTX_NIST_FAILED_TO_LOAD_ENTRY = 0x1d06;
    static constexpr int ERR_KTX_NIST_SAVE_ZERO_SPECTRA = 0x1d07;
    static constexpr int ERR_KTX_NIST_NO_PEAKS_IN_SPECTRUM = 0x1d08;
    static constexpr int ERR_KTX_NIST_CANNOT_ANNOTATE_PEAK = 0x1d09;
    static constexpr int ERR_KTX_NIST_INDEX_OUT_OF_RANGE = 0x1d0a;
    static constexpr int ERR_KTX_NIST_NO_PRECURSOR_MZ_VALUE = 0x1d0b;
    static constexpr int ERR_KTX_NIST_MODIFICATION_NOT_FOUND = 0x1d0c;
    static constexpr int ERR_KTX_XHUNTER_WRONG_FORMAT = 0x1d20;

    // Results file values
    static constexpr int ERR_RESFILE_INVALID_DB_TYPE = 0x1e01;
    static constexpr int ERR_RESFILE_LINKED_SITES = 0x1e02;
    static constexpr int ERR_RESFILE_LOOPLINKED_SITES = 0x1e03;
    static constexpr int ERR_RESFILE_MISSING_QEXP = 0x1e04;
    static constexpr int ERR_RESFILE_FUTURE_VERSION = 0x1e05;

    // Thresholds and false discovery rate
    static constexpr int ERR_KTX_SL_SCORING_MODEL_FAIL = 0x1f01;
    static constexpr int ERR_KTX_SL_SCORING_MODEL_WARN = 0x1f02;
    static constexpr int ERR_KTX_TARGET_FDR_FAILED_FOR_ET = 0x1f03;
    static constexpr int ERR_KTX_CLOSEST_FDR_FOR_ET = 0x1f04;
    static constexpr int ERR_KTX_DIFFERENT_1ST_PASS_THR_ET = 0x1f05;
    static constexpr int ERR_KTX_TARGET_FDR_FAILED_FOR_FIRST_PASS = 0x1f06;
    static constexpr int ERR_KTX_CLOSEST_FDR_FOR_FIRST_PASS = 0x1f07;
    static constexpr int ERR_KTX_TARGET_FDR_OUT_OF_RANGE = 0x1f08;
    static constexpr int ERR_KTX_TARGET_FDR_OF_ONE = 0x1f09;

    // Quantitation results
    static constexpr int ERR_KTX_QUANT_CDB_MATCH_STREAM = 0x2000;
    static constexpr int ERR_KTX_QUANT_CDB_MISSING_KEY = 0x2001;
    static constexpr int ERR_KTX_QUANT_MISSING_COMPONENT = 0x2002;
    static constexpr int ERR_KTX_QUANT_FAIL_LOAD_PEPTIDE = 0x2003;
    static constexpr int ERR_KTX_QUANT_EMPTY_REF_ACCESSION = 0x2004;
    static constexpr int ERR_KTX_QUANT_ACCESSION_NOT_FOUND = 0x2005;
    static constexpr int ERR_KTX_QUANT_INVALID_REF_AMOUNT = 0x2006;
    static constexpr int ERR_KTX_QUANT_FAIL_LOAD_MATCH = 0x2007;

    // Crosslinking configuration file
    static constexpr int ERR_KTX_CROSSLINKING_FAILEDLOAD = 0x2100;
    static constexpr int ERR_KTX_CROSSLINKING_FAILEDSAVE = 0x2101;

    // Missing-value imputation
    static constexpr int ERR_KTX_IMPUTATION_FAIL = 0x2200;
    static constexpr int ERR_KTX_IMPUTATION_WARNING = 0x2201;
    static constexpr int ERR_KTX_IMPUTATION_DEBUG1 = 0x2202;
    static constexpr int ERR_KTX_IMPUTATION_DEBUG2 = 0x2203;
    static constexpr int ERR_KTX_IMPUTATION_DEBUG3 = 0x2204;
    static constexpr int ERR_KTX_IMPUTATION_CONSTRUCTOR = 0x2205;
    static constexpr int ERR_KTX_IMPUTATION_VARIABLE = 0x2206;
    static constexpr int ERR_KTX_IMPUTATION_NO_RATIOS_PROTEIN = 0x2207;
    static constexpr int ERR_KTX_IMPUTATION_NO_RATIOS_PEPTIDE = 0x2208;
    static constexpr int ERR_KTX_IMPUTATION_NO_TIMES = 0x2209;
    static constexpr int ERR_KTX_IMPUTATION_EMPTY_DATA = 0x220a;
    static constexpr int ERR_KTX_IMPUTATION_KNN_BLANK_ROW = 0x220b;
    static constexpr int ERR_KTX_IMPUTATION_FIXED_PROGRESS = 0x220c;
    static constexpr int ERR_KTX_IMPUTATION_AVERAGE_PROGRESS = 0x220d;
    static constexpr int ERR_KTX_IMPUTATION_KNN_PROGRESS = 0x220e;
    static constexpr int ERR_KTX_IMPUTATION_MISSFOR_PROGRESS = 0x220f;

    // End marker
    static constexpr int ERR_KTX_LASTONE = 0xffff;
};

} // namespace zentavo
