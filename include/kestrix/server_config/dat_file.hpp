#pragma once

#include "kestrix/config/partial_read.hpp"
#include "kestrix/http/connection_settings.hpp"
#include "kestrix/logging/errors.hpp"
#include "kestrix/server_config/cluster_params.hpp"
#include "kestrix/server_config/cron_options.hpp"
#include "kestrix/server_config/databases.hpp"
#include "kestrix/server_config/library_options.hpp"
#include "kestrix/server_config/options.hpp"
#include "kestrix/server_config/parse_rules.hpp"
#include "kestrix/server_config/processor_options.hpp"
#include "kestrix/server_config/taxonomy_rules.hpp"
#include "kestrix/server_config/unigene_options.hpp"
#include "kestrix/server_config/vorlex_files.hpp"
#include "kestrix/server_config/www_options.hpp"

#include <map>
#include <string>
#include <string_view>

namespace kestrix_internal {
class SectionSource;
class SectionWriter;
class zv_filesource;
} // namespace kestrix_internal

namespace zentavo {

/// The server's main configuration file, "vorlex.dat".
///
/// The file is a series of sections, each from a line with its name to a line "end". Each has an
/// object that keeps its lines, so a file that is read and saved keeps its comments, its spacing
/// and the keys that this library does not know. To edit a section, copy it and put it back:
///
///     zv_datfile file("../config/vorlex.dat");
///     if (!file.isValid())
///         return report(file.getLastErrorString());
///     zv_vorlexoptions options = *file.getVorlexOptions();
///     options.setMaxQueries(50000);
///     file.setVorlexOptions(&options);
///     file.save_file();
///     if (!file.isValid())
///         return report(file.getLastErrorString());
///
/// A bad line or a missing section is a warning: a default takes its place and reading goes on. The
/// object is not valid if the file could not be had, or if a line of more than 998 characters ended
/// the reading.
///
/// A save never puts part of a file in the place of the whole. After a reading that failed (the
/// file could not be found or read, a line too long or the server's status page ended the reading,
/// or a Taxonomy section was skipped because its number was bad or taken), save_file() writes
/// nothing: the errors of the reading stay and ERR_KTX_FAILED_TO_WRITE_FILE is added. To save
/// such an object after mending it, call clearAllErrors() first. Reading again, or
/// defaultValues(), lifts the refusal too. A single stray line between sections is only a
/// warning, and a save leaves it out.
///
/// The sections stay this object's own, and the setters copy their argument. Const members may be
/// called from several threads.
class zv_datfile : public zv_errors {
public:
    zv_datfile() = default;

    /// Reads the file; see read_file().
    explicit zv_datfile(const char* fileName, int timeoutInSeconds = 0,
                        const zv_connection_settings* settings = nullptr);

    /// Resets the sections, comments and errors; keeps the file name, timeout and settings.
    void defaultValues();
    void copyFrom(const zv_datfile* right);

    /// Reads a local file or, if the name is the URL of a server's cgi folder, that server's file.
    /// An empty name means the standard places. If a local file does not appear within the timeout,
    /// the name becomes empty.
    ///
    /// Only a local file may take lines of its Cluster section from another with "@include path";
    /// saving writes them into the main file. On a node of a cluster, which "../config/iam.dat"
    /// tells, the option VorlexControlFile reads as the node's control file.
    void read_file();
    void read_buffer(const char* text);

    /// Clears the errors and replaces the local file, "../config/vorlex.dat" if the name is empty.
    /// The available sections are written in a fixed order. A failure is recorded and leaves the
    /// old file as it was; so does a reading that failed, as said above. It is a failure too if an
    /// edit has made a line longer than 998 characters or has put a line break into one, for such a
    /// file would not be read back.
    void save_file();

    std::string getFileName() const { return fileName_; }
    void setFileName(const char* fileName);

    /// How long read_file() waits for a local file to appear, in seconds.
    int getFindFileTimeout() const { return findFileTimeout_; }
    void setFindFileTimeout(int seconds) { findFileTimeout_ = seconds; }

    zv_connection_settings getConnectionSettings() const { return settings_; }
    void setConnectionSettings(const zv_connection_settings& settings) { settings_ = settings; }

    /// The comment lines before the Databases section, each with its "#" and its LF.
    std::string getHeaderComments() const { return headerComments_; }
    void setHeaderComments(const std::string& comments) { headerComments_ = comments; }

    /// Whether the header says that the server's Database Manager looks after this file.
    bool editedByDatabaseManager() const;

    const zv_databases* getDatabases() const { return &databases_; }
    void setDatabases(const zv_databases* value) { databases_.copyFrom(value); }

    const zv_libraryoptions* getLibraryOptions() const { return &libraryOptions_; }
    void setLibraryOptions(const zv_libraryoptions* value) { libraryOptions_.copyFrom(value); }

    const zv_parseoptions* getParseOptions() const { return &parseOptions_; }
    void setParseOptions(const zv_parseoptions* value) { parseOptions_.copyFrom(value); }

    const zv_wwwoptions* getWWWOptions() const { return &wwwOptions_; }
    void setWWWOptions(const zv_wwwoptions* value) { wwwOptions_.copyFrom(value); }

    const zv_processoroptions* getProcessors() const { return &processors_; }
    void setProcessors(const zv_processoroptions* value) { processors_.copyFrom(value); }

    const zv_clusterparams* getClusterParams() const { return &cluster_; }
    void setClusterParams(const zv_clusterparams* value) { cluster_.copyFrom(value); }

    const zv_unigeneoptions* getUniGeneOptions() const { return &uniGeneOptions_; }
    void setUniGeneOptions(const zv_unigeneoptions* value) { uniGeneOptions_.copyFrom(value); }

    const zv_vorlexoptions* getVorlexOptions() const { return &options_; }
    void setVorlexOptions(const zv_vorlexoptions* value) { options_.copyFrom(value); }

    const zv_cronoptions* getCronOptions() const { return &cron_; }
    void setCronOptions(const zv_cronoptions* value) { cron_.copyFrom(value); }

    const zv_vorlexfiles* getVorlexFiles() const { return &files_; }
    void setVorlexFiles(const zv_vorlexfiles* value) { files_.copyFrom(value); }

    /// The section Taxonomy_n, with n from 0 to getMaxTaxonomyRules(); null if there is none.
    /// Setting null deletes it.
    const zv_taxonomyrules* getTaxonomyRules(int n) const;
    void setTaxonomyRules(int n, const zv_taxonomyrules* rules);
    int getMaxTaxonomyRules() const { return kMaxTaxonomyRules; }

    /// @name For the server's installer
    /// @{

    /// The findings of checkSeqDBInstallRequest(), to be combined with `|`.
    enum SEQDB_INSTALL : unsigned int {
        SEQDB_INSTALL_INVALID_DBNAME = 0,       ///< Not a database that the installer offers.
        SEQDB_INSTALL_CUSTOMISED = 0x1,         ///< A parse rule or the file pattern is hand-made.
        SEQDB_INSTALL_INACTIVE = 0x2,           ///< The entry is commented out.
        SEQDB_INSTALL_INVALID_CONFIG = 0x4,     ///< A rule or the path is missing or contradictory.
        SEQDB_INSTALL_EXISTING_LARGER = 0x10,   ///< A file in place is larger than the new one.
        SEQDB_INSTALL_MISSING_CONFIG = 0x10000, ///< There is no entry.
        SEQDB_INSTALL_OLD_RULES = 0x20000,      ///< The accession rule is of an older form.
        SEQDB_INSTALL_WRONG_WILDCARD = 0x40000, ///< The file pattern is not a standard one.
        SEQDB_INSTALL_CURRENT_RULES = 0x1000000,  ///< The entry is as it should be.
        SEQDB_INSTALL_MUST_UPDATE_CFG = 0xf000f,  ///< Mask: the entry must be rewritten.
        SEQDB_INSTALL_SHOULD_QUERY_USER = 0xffff, ///< Mask: the user should be asked first.
    };

    /// The steps of updateForInstaller(), to be combined with `|`.
    enum INSTALL_FLAGS : unsigned int {
        IFLG_UPDATETAXONOMY = 0x1,       ///< Add the taxonomy sections that the file lacks.
        IFLG_UPDATEZAROVEULES = 0x2,     ///< Add the parse rules whose numbers are free.
        IFLG_UPDATESWISSPROT = 0x4,      ///< Create or repair the database "SwissProt".
        IFLG_UPDATECLUSTER = 0x8,        ///< Set up a Windows cluster.
        IFLG_UPDATEESTTAX = 0x10,        ///< Give the EST databases newly added taxonomy rules.
        IFLG_ADDMISSINGOPTIONS = 0x20,   ///< Add missing options, and import proxy settings.
        IFLG_ADDREPORTAUTO = 0x40,       ///< Offer "AUTO" as a number of hits.
        IFLG_UPDATEAPACHEFORKOPT = 0x80, ///< Switch ForkForUnixApache on for Apache, else off.
        IFLG_ADDPERCOLATOROPT = 0x100,   ///< Add "-U" to Percolator's options.
        IFLG_UPDATENCBIHTTPS = 0x200,    ///< Reach NCBI's servers by HTTPS.
        IFLG_UPDATEPRIDECONTAMINANTS = 0x400,   ///< Create or repair "PRIDE_Contaminants".
        IFLG_UPDATEDBMANAGERPERLPATH = 0x800,   ///< Run the Database Manager with the bundled Perl.
        IFLG_UPDATEMSPEPSEARCHOPTS = 0x1000,    ///< Update the options of the library search.
        IFLG_UPDATEEXECAFTERSEARCH = 0x2000,    ///< Write Percolator's input first after a search.
        IFLG_UPDATEPERCOLATORFEATS = 0x4000,    ///< Take the template's PercolatorFeatures.
        IFLG_UPDATEPROTFAMILYSWITCH = 0x8000,   ///< Take the template's ProteinFamilySwitch.
        IFLG_UPDATEPERCOLATORUSERT = 0x10000,   ///< Take the template's PercolatorUseRT.
        IFLG_UPDATESPLITNUMOFQUERIES = 0x20000, ///< Raise it, if it is half the template's.
        IFLG_UPDATESPLITDATAFILESIZE = 0x40000, ///< Raise it, if it is half the template's.
        IFLG_UPDATERESULTSCACHE = 0x80000,      ///< Take the template's ResultsCache.

        IFLG_DEFAULTNEWINSTALL = IFLG_UPDATECLUSTER | IFLG_UPDATEAPACHEFORKOPT,
        IFLG_DEFAULTUPGRADE =
            0xfffff & ~(IFLG_UPDATESWISSPROT | IFLG_UPDATECLUSTER | IFLG_UPDATEPRIDECONTAMINANTS),
    };

    /// The web server in use.
    enum WST : int { WST_APACHE = 0, WST_IIS = 1 };

    /// How the entry for "SwissProt" or "PRIDE_Contaminants" stands to a new download of that
    /// database, as SEQDB_INSTALL bits.
    unsigned int checkSeqDBInstallRequest(const std::string& databaseName,
                                          double sizeInBytes) const;

    /// Makes this object the configuration of a new or an upgraded installation; the caller saves
    /// it. For a new installation the object takes the name of the template, so call
    /// setFileName() before saving.
    ///
    /// Starts from the existing file or, if `existingFile` is null or empty, from the template
    /// ("not.vorlex.dat"); takes the steps in `flags`; and fills in the placeholders ###ROOT###,
    /// ###HOSTNAME### and ###URL###. Some steps edit only lines, so read the saved file again
    /// before using its settings. The groups may be null.
    ///
    /// In a file that the Database Manager looks after, only the Options, Cron, Cluster and
    /// taxonomy sections change. New databases are then requested in
    /// config/db_manager/postinstall.conf below `rootFolder`, which is written at once.
    ///
    /// Errors and a log of the changes go to `errors`. False if the computer's name, the template
    /// or the existing file cannot be had. Throws std::invalid_argument or std::out_of_range if an
    /// ExecAfterSearch line that must be renumbered lacks a usable number.
    bool updateForInstaller(zv_errs& errors, const char* templateFile, const char* existingFile,
                            const char* unused, const char* rootFolder, const char* serverUrl,
                            const char* sequenceFolder, bool clusterEnabled, WST webServer,
                            const char* ntIUserGroup, const char* ntMonitorGroup,
                            unsigned int flags);

    /// @}

private:
    using SectionSource = kestrix_internal::SectionSource;

    static constexpr int kMaxTaxonomyRules = 64;

    void read_filesource(kestrix_internal::zv_filesource& source, bool isLocalFile);
    bool readSection(std::string_view header, SectionSource& source, const std::string& comments);
    void get_taxonomy_rules(SectionSource& source, std::string_view header,
                            const std::string& comments);
    void checkRequiredSections();
    void checkAndCompileZarovEules();
    void useNodeControlFileOnNode();
    void save_db_info(kestrix_internal::SectionWriter& writer) const;

    std::string fileName_;
    int findFileTimeout_ = 0;
    zv_connection_settings settings_;
    std::string headerComments_;
    std::string trailingComments_;

    zv_databases databases_;
    zv_libraryoptions libraryOptions_;
    zv_parseoptions parseOptions_;
    zv_wwwoptions wwwOptions_;
    zv_processoroptions processors_;
    std::map<int, zv_taxonomyrules> taxonomyRules_;
    zv_clusterparams cluster_;
    zv_unigeneoptions uniGeneOptions_;
    zv_vorlexoptions options_;
    zv_cronoptions cron_;
    zv_vorlexfiles files_;
    kestrix_internal::PartialRead partialRead_;
};

} // namespace zentavo
