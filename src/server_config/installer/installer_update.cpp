// The installer's update of every section but Options. Each is edited in a copy and put back.

#include "logging/log_macros.hpp"
#include "platform/file_replacement.hpp"
#include "platform/paths.hpp"
#include "platform/system_messages.hpp"
#include "server_config/database_types.hpp"
#include "server_config/installer/installable_databases.hpp"
#include "server_config/installer/installation.hpp"
#include "server_config/line_text.hpp"

#include <cstdio>
#include <set>

namespace kestrix_internal {

using namespace zentavo;

namespace {

using enum zv_datfile::INSTALL_FLAGS;

constexpr int kAutomaticThreads = zv_databaseoptions::NUM_THREADS_AUTO_DETECT;
constexpr std::string_view kNcbiUtilitiesHost = "eutils.ncbi";
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;

/// The databases of one species each, and the taxonomy sections that name it.
constexpr std::pair<std::string_view, int> kEstTaxonomyRules[] = {{"EST_human", 10},
                                                                  {"EST_mouse", 11}};

// Makes "C:\Vorlex\" into "C:/Vorlex", so that callers can append "/" and a name without doubling
// the slash.
std::string normalisedFolder(const char* folder) {
    return std::string(trimRight(withForwardSlashes(viewOf(folder)), "/"));
}

/// A command that runs the Database Manager's script, with `perl` as the program that runs it.
std::string withPerl(std::string_view command, std::string_view perl) {
    const std::size_t script = command.find("dbman_process_tasks.pl");
    if (script == std::string_view::npos)
        return std::string(command);
    // The last blank before the script's name separates the program from the script. Without one,
    // the command starts with the script itself, and `perl` is simply put in front.
    const std::size_t blank = command.rfind(' ', script);
    if (blank == std::string_view::npos)
        return concat(perl, ' ', command);

    // Trailing blanks are cut so that the comparison with `perl` holds however many separate
    // program and script. A command that already uses `perl` comes back unchanged, which tells
    // updateCron() that there is nothing to store.
    const std::string_view program = trimRight(command.substr(0, blank), " ");
    if (program.empty() || program == perl)
        return concat(perl, command.substr(program.size()));
    return concat(perl, ' ', command.substr(program.size()));
}

// Carries out one installer run on `file_`. The two sets of additions link the steps: what an
// earlier step added decides what later ones do. Both `file_` and the installation are held by
// reference and must outlive the object.
class Updater {
public:
    Updater(zv_datfile& file, const Installation& installation)
        : file_(file), installation_(installation), model_(installation.templateFile),
          errors_(installation.errors), isManaged_(file.editedByDatabaseManager()) {}

    // The order matters. adapted() gives a database a taxonomy only if addTaxonomySections() has
    // just added it, and updateWww() adds the SwissProt lines only if updateDatabasesAndRules()
    // has just added that database.
    void run() {
        KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_NUMTHREADS, kAutomaticThreads);
        if (installation_.wants(IFLG_UPDATETAXONOMY))
            addTaxonomySections();
        updateDatabasesAndRules();
        if (!isManaged_) {
            updateWww();
            updateUniGene();
        }
        updateOptions();
        updateCron();
        updateCluster();
    }

private:
    void addTaxonomySections() {
        for (int n = 1; n <= file_.getMaxTaxonomyRules(); ++n) {
            // Fills gaps only: a section number that the site already uses keeps its content,
            // whatever the template has there.
            if (file_.getTaxonomyRules(n) == nullptr && model_.getTaxonomyRules(n) != nullptr) {
                file_.setTaxonomyRules(n, model_.getTaxonomyRules(n));
                addedTaxonomies_.insert(n);
                KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_APPENDTAXONOMY, n);
            }
        }
    }

    /// For a managed file the copies only serve to find out what to ask the Database Manager for.
    void updateDatabasesAndRules() {
        // Database entries refer to these rules by number, so both copies are edited together and
        // put back together.
        zv_parseoptions rules = *file_.getParseOptions();
        if (installation_.wants(IFLG_UPDATEZAROVEULES) && !isManaged_)
            addParseRules(rules);

        zv_databases databases = *file_.getDatabases();
        // The need for an update is judged from `file_`, which still has its old databases and
        // rules at this point, while the changes go into the copies. The check for the second
        // database therefore does not see what the first one changed.
        const auto install = [&](const InstallableDatabase& wanted) {
            if (updateForInstallerDatabase(errors_, wanted, file_, model_, databases, rules))
                addedDatabases_.insert(wanted.name);
        };
        if (installation_.wants(IFLG_UPDATESWISSPROT))
            install(kSwissProt);
        if (installation_.wants(IFLG_UPDATEPRIDECONTAMINANTS))
            install(kContaminants);
        // Runs after the installs, so that entries just taken from the template get their
        // placeholder replaced as well.
        for (int i = 0; i < databases.getNumberOfDatabases(); ++i)
            databases.updateDatabaseByNumber(i, adapted(*databases.getDatabase(i)));

        // Nothing is put back into a managed file. The copies have shown which databases are new,
        // and those become requests.
        if (isManaged_)
            return writePostInstallFile(databases);
        file_.setParseOptions(&rules);
        file_.setDatabases(&databases);
        // A library section that the site already has is left as it is, even if the database is
        // new.
        if (addedDatabases_.contains(kContaminants.name) &&
            !file_.getLibraryOptions()->isSectionAvailable())
            addLibraryOptions(kContaminants.name);
    }

    void addParseRules(zv_parseoptions& rules) {
        for (int n = 1; n < rules.getNumberOfZarovEules(); ++n) {
            const zv_zaroveule* rule = model_.getParseOptions()->getZarovEule(n);
            // Rules are matched by number here, not by text as in useRule(). Only a free number is
            // filled, since databases of the site may refer to the ones in use.
            if (rule->isAvailable() && !rules.getZarovEule(n)->isAvailable()) {
                rules.setZarovEule(n, rule);
                KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_APPENDZAROVEULE, n);
            }
        }
    }

    zv_databaseoptions adapted(zv_databaseoptions database) {
        // With the sequence folder "D:/seq", "###ROOT###/sequence/SwissProt" becomes
        // "D:/seq/SwissProt". The placeholder is replaced together with "/sequence" because the
        // sequence folder need not lie below the root folder. Paths without this text stay
        // unchanged.
        if (std::string path = database.getPath();
            replaceFirst(path, "###ROOT###/sequence", installation_.sequenceFolder))
            database.setPath(path.c_str());
        // An upgrade keeps the thread numbers that the site has chosen.
        if (!installation_.isUpgrade)
            database.setNumberOfThreads(kAutomaticThreads);

        for (const auto& [name, rule] : kEstTaxonomyRules) {
            // A taxonomy is assigned only where the database has none (0) and the section was
            // added in this run. If the number was in use before, its section may describe
            // something else, so it is not assigned.
            if (installation_.wants(IFLG_UPDATEESTTAX) && database.getName() == name &&
                database.getTaxonomyZarovEuleIndex() == 0 && addedTaxonomies_.contains(rule)) {
                database.setTaxonomyZarovEuleIndex(rule);
                KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_CHANGEDBTAXONOMY, name);
            }
        }
        return database;
    }

    void addLibraryOptions(const char* name) {
        const zv_libraryoptions& model = *model_.getLibraryOptions();
        zv_libraryoptions options = *file_.getLibraryOptions();
        // Tolerances and the reference are set for this database alone; the comments in front
        // belong to the section as a whole.
        options.setToleranceInDa(name, model.getToleranceInDa(name));
        options.setToleranceInPPM(name, model.getToleranceInPPM(name));
        options.setReferenceFasta(name, model.getReferenceFasta(name).c_str(),
                                  model.getReferenceFastaTaxonomyTitle(name).c_str());
        options.setPreceedingComments(model.getPreceedingComments().c_str());
        options.setSectionAvailable(true);
        file_.setLibraryOptions(&options);
    }

    // Writes one request for each newly added database, such as "Enable type=AA name=SwissProt
    // directory=D:/seq/SwissProt". Databases that were merely repaired are not in
    // `addedDatabases_` and cause no request.
    void writePostInstallFile(const zv_databases& databases) {
        std::vector<std::string> lines;
        for (const std::string& name : addedDatabases_) {
            if (const auto* database =
                    databases.getDatabase(databases.findDatabase(name.c_str()))) {
                // The database type is used as an index, so it must be 0, 1 or 2, in the order of
                // kDatabaseTypeWords.
                lines.push_back(concat("Enable type=", kDatabaseTypeWords[database->getDBType()],
                                       " name=", name, " directory=", installation_.sequenceFolder,
                                       '/', name));
            }
        }
        if (lines.empty())
            return;

        const std::string path = installation_.rootFolder + "/config/db_manager/postinstall.conf";
        std::remove(path.c_str()); // The requests of an earlier run must not outlive a failure.
        if (const SaveResult result = saveWholeFile(path, join(lines, "\n") + '\n'); !result) {
            KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_FAILSAVEPOSTINSTALLFILE, path,
                        result.errorNumber);
            return;
        }
        // Logged only after the file has been saved, so the log names no request that was not
        // written.
        for (const std::string& line : lines)
            KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_SAVEDPOSTINSTALLFILE, line, path);
    }

    void updateWww() {
        zv_wwwoptions www = *file_.getWWWOptions();
        const zv_wwwoptions& model = *model_.getWWWOptions();
        for (const char* key : {"SwissProt_SEQ", "SwissProt_REP"}) {
            // A line is added only if SwissProt is new in this run, the site has no line of that
            // name and the template has one. A line of the site is never overwritten.
            if (addedDatabases_.contains(kSwissProt.name) && www.findProperty(key) < 0 &&
                model.findProperty(key) >= 0)
                www.appendProperty(key, model.getPropValStringByName(key).c_str(), " ");
        }
        for (int i = 0; installation_.wants(IFLG_UPDATENCBIHTTPS) && i < www.getNumberOfEntries();
             ++i) {
            zv_wwwentry entry = *www.getEntry(i);
            // Both conditions must hold, so an entry for this host on another port, such as 8080,
            // keeps its port.
            if (contains(entry.getHostName(), kNcbiUtilitiesHost) &&
                entry.getPortNumber() == kHttpPort) {
                entry.setPortNumber(kHttpsPort);
                www.setEntry(i, &entry);
            }
        }
        installation_.replaceHashes(www); // Last, since setEntry() rewrites a line from its entry.
        file_.setWWWOptions(&www);
    }

    void updateUniGene() {
        zv_unigeneoptions options = *file_.getUniGeneOptions();
        installation_.replaceHashes(options);
        file_.setUniGeneOptions(&options);
    }

    void updateOptions() {
        zv_vorlexoptions options = *file_.getVorlexOptions();
        updateOptionsForInstaller(options, installation_);
        file_.setVorlexOptions(&options);
    }

    void updateCron() {
        zv_cronoptions cron = *file_.getCronOptions();
        installation_.replaceHashes(cron);

        // This path must use forward slashes and match character by character, because withPerl()
        // compares it with the program in the command.
        const std::string perl = installation_.rootFolder + "/perl64/bin/perl.exe";
        for (int i = 0;
             installation_.wants(IFLG_UPDATEDBMANAGERPERLPATH) && i < cron.getNumberOfCronJobs();
             ++i) {
            zv_cronjob job = cron.getCronJob(i);
            // Jobs whose command comes back unchanged, among them those that do not run the
            // script, are not written back.
            if (const std::string command = withPerl(job.getCommandStr(), perl);
                command != job.getCommandStr()) {
                job.setCommandStr(command.c_str());
                cron.setCronJob(i, job);
            }
        }
        file_.setCronOptions(&cron);
    }

    void updateCluster() {
        zv_clusterparams cluster = *file_.getClusterParams();
        installation_.replaceHashes(cluster);
        if (installation_.wants(IFLG_UPDATECLUSTER))
            setUpWindowsCluster(cluster);
        file_.setClusterParams(&cluster);
    }

    // Prepares the cluster section for Windows nodes and logs the settings it makes. What the site
    // has already set is largely kept: SubClusterSet is added only if missing.
    void setUpWindowsCluster(zv_clusterparams& cluster) {
        const auto logSetting = [&](const char* key, std::string_view value) {
            KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_CLUSTERSECTION, key, value);
        };
        logSetting("Enabled", installation_.clusterEnabled ? "1" : "0");

        if (const char* key = "SubClusterSet"; cluster.findProperty(key) < 0) {
            KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_NOSUBCLUSTERSET);
            const std::string value = "0 " + std::to_string(kAutomaticThreads);
            cluster.appendProperty(key, value.c_str(), " ");
            logSetting(key, value);
        }
        // The home folder is reset only together with the operating system, since a folder for
        // another system would not fit. A section already set to Windows keeps its own folder.
        if (cluster.getDefaultNodeOS() != OS_WINDOWS_NT) {
            cluster.setDefaultNodeOS(OS_WINDOWS_NT);
            logSetting("DefaultNodeOS", "Windows_NT");
            cluster.setDefaultNodeHomeDir("C:/VorlexNode");
            logSetting("DefaultNodeHomeDir", cluster.getDefaultNodeHomeDir());
        }

        for (int i = 0; i < cluster.getNumberOfProperties(); ++i) {
            const std::string value = cluster.getPropValStringByNumber(i);
            // Lines that mention DefaultNodeHomeDirFromMaster are made active. A VorlexNodeScript
            // line is switched off by renaming it with "# " in front, unless its value contains
            // that word itself.
            if (contains(value, "DefaultNodeHomeDirFromMaster"))
                cluster.uncommentProp(i, " ");
            else if (cluster.getPropertyName(i) == "VorlexNodeScript" &&
                     !contains(value, "VorlexNodeScript"))
                cluster.setPropertyName(i, "# VorlexNodeScript");
        }
        cluster.setEnabled(installation_.clusterEnabled);
    }

    zv_datfile& file_;
    const Installation& installation_;
    const zv_datfile& model_;
    zv_errs& errors_;
    /// The Database Manager owns the Databases, PARSE, LibraryOptions, WWW and UniGene sections.
    bool isManaged_;
    // Numbers of the sections that this run took from the template; adapted() assigns no others.
    std::set<int> addedTaxonomies_;
    // Names of the databases whose entries are new, not repaired. They decide on the library
    // options, the WWW lines and the requests to the Database Manager.
    std::set<std::string> addedDatabases_;
};

} // namespace

// The inserted text is not searched again, so `to` may contain `from` without causing a loop.
bool replaceFirst(std::string& text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return at != std::string::npos;
}

void Installation::replaceHashes(zv_customproperty& section) const {
    for (int i = 0; i < section.getNumberOfProperties(); ++i) {
        std::string value = section.getPropValStringByNumber(i);
        replaceFirst(value, "###ROOT###", rootFolder);
        replaceFirst(value, "###HOSTNAME###", computerName);
        // Without a server URL the placeholder stays in place, where it can still be recognised
        // and filled in later.
        if (!serverUrl.empty())
            replaceFirst(value, "###URL###", serverUrl);
        // A value with a line break is not stored, because it would run over into further lines of
        // the section.
        if (!hasLineBreak(value))
            section.setPropValStringByNumber(i, value.c_str());
    }
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

// Sets this object up from a template or from an existing file, then lets Updater adapt it. It
// returns false before any section is adapted if the computer name is unknown or a file is not
// valid. True means that the update ran to its end; problems met on the way are found in `errors`.
bool zv_datfile::updateForInstaller(zv_errs& errors, const char* templateFile,
                                    const char* existingFile, const char* /*unused*/,
                                    const char* rootFolder, const char* serverUrl,
                                    const char* sequenceFolder, bool clusterEnabled, WST webServer,
                                    const char* ntIUserGroup, const char* ntMonitorGroup,
                                    unsigned int flags) {
    errors.setCombineRepeats(false);
    const std::string computerName = getComputerName();
    if (computerName.empty()) {
        errors.setError(zv_errs::ERR_KTX_INST_CANTGETHOSTNAME);
        return false;
    }

    const zv_datfile model(templateFile);
    errors.appendErrors(*model.getErrorHandler());
    if (!model.isValid())
        return false;
    KESTRIX_LOG(errors, zv_log::LOGMSG_INST_NOTVORLEXDATOK, templateFile);

    // An existing file makes this an upgrade, which starts from the site's own settings and takes
    // from the template what is lacking. Without one, the object starts as a copy of the template.
    const bool isUpgrade = !viewOf(existingFile).empty();
    if (isUpgrade) {
        setFileName(existingFile);
        read_file();
        errors.appendErrors(*getErrorHandler());
        if (!isValid())
            return false;
        KESTRIX_LOG(errors, zv_log::LOGMSG_INST_VORLEXDATOK, existingFile);
    } else {
        copyFrom(&model);
    }

    // The installation keeps references to `errors` and `model`, so both must live until run() has
    // returned. The trailing "/" of the URL is cut because the text after the placeholder brings
    // its own.
    const Installation installation{
        .errors = errors,
        .templateFile = model,
        .flags = flags,
        .isUpgrade = isUpgrade,
        .rootFolder = normalisedFolder(rootFolder),
        .sequenceFolder = normalisedFolder(sequenceFolder),
        .serverUrl = std::string(trimRight(viewOf(serverUrl), "/")),
        .computerName = computerName,
        .webUserGroup = std::string(viewOf(ntIUserGroup)),
        .monitorGroup = std::string(viewOf(ntMonitorGroup)),
        .webServer = webServer,
        .clusterEnabled = clusterEnabled,
    };
    Updater(*this, installation).run();
    return true;
}

} // namespace zentavo
