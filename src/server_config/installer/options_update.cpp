// The installer's update of the Options section.

#include "logging/log_macros.hpp"
#include "platform/file.hpp"
#include "server_config/installer/installation.hpp"
#include "server_config/line_text.hpp"
#include "server_config/options/option_table.hpp"
#include "server_config/section_source.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

namespace kestrix_internal {

using namespace zentavo;

namespace {

using enum zv_datfile::INSTALL_FLAGS;

constexpr std::string_view kPercolatorInputCommand =
    "../bin/zv-createpip.exe -i %resultfilepath -o %percolator_pip";
constexpr std::string_view kPercolatorCommand = "../bin/percolator.exe $PercolatorExeFlags";
constexpr std::string_view kWaitItem = "waitfor:";
constexpr int kHighestRemovedCommand = 98;
constexpr std::string_view kNcbiSiteByHttp = "http://www.ncbi.nlm.nih.gov";

/// An ExecAfterSearch line, which may be one that the reader refused.
struct CommandLine {
    std::string value;
    std::string command;
    int waitFor = 0;
};

int requireInteger(std::string_view text) {
    const auto number = readInteger(text);
    if (!number)
        throw std::invalid_argument(concat("ExecAfterSearch: expected a number at '", text, "'"));
    if (number.outOfRange)
        throw std::out_of_range(concat("ExecAfterSearch: number out of range at '", text, "'"));
    return number.value;
}

int waitNumberOf(std::string_view options) {
    if (const std::size_t item = options.find(kWaitItem); item != std::string_view::npos)
        options.remove_prefix(item);
    const std::string_view item = takeField(options, ';');
    return contains(item, ':') ? requireInteger(item.substr(item.find(':') + 1)) : 0;
}

std::map<int, CommandLine> commandLinesOf(const zv_customproperty& options) {
    std::map<int, CommandLine> lines;
    for (int i = 0; i < options.getNumberOfProperties(); ++i) {
        const std::string key = options.getPropertyName(i);
        if (!key.starts_with(kExecAfterSearchPrefix))
            continue;
        const int n = requireInteger(skip(key, kExecAfterSearchPrefix.size()));
        const std::string value = options.getPropValStringByName(key.c_str());
        std::string_view fields = value;
        const int waitFor = waitNumberOf(takeField(fields, ','));
        takeField(fields, ',');
        lines.try_emplace(n,
                          CommandLine{value, std::string(trim(takeField(fields, ','))), waitFor});
    }
    return lines;
}

std::string keyOfCommand(long long n) {
    return concat(kExecAfterSearchPrefix, std::to_string(n));
}

struct ManagerProxy {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    std::optional<bool> alsoForFtp;
};

/// The proxy settings in the Database Manager's settings file.
ManagerProxy readManagerProxy(zv_filesource& source) {
    static constexpr std::pair<std::string_view, std::string ManagerProxy::*> kHttpKeys[] = {
        {"host=", &ManagerProxy::host},
        {"port=", &ManagerProxy::port},
        {"user=", &ManagerProxy::user},
        {"password=", &ManagerProxy::password},
    };

    ManagerProxy proxy;
    std::string_view section;
    while (const auto rawLine = source.getLine(SectionSource::kLineLimit)) {
        std::string_view line = trimRight(*rawLine);
        if (line.starts_with('[')) {
            section = line;
        } else if (section == "[http proxy]") {
            for (const auto& [key, member] : kHttpKeys) {
                if (line.starts_with(key))
                    proxy.*member = line.substr(key.size());
            }
        } else if (section == "[ftp proxy]" && consumePrefix(line, "use http proxy=")) {
            proxy.alsoForFtp = line.starts_with("yes");
        }
    }
    return proxy;
}

class OptionsUpdater {
public:
    OptionsUpdater(zv_vorlexoptions& options, const Installation& installation)
        : options_(options), installation_(installation),
          model_(*installation.templateFile.getVorlexOptions()), errors_(installation.errors) {}

    void run() {
        setSiteValues();
        if (wants(IFLG_ADDMISSINGOPTIONS))
            addMissingLines();
        if (wants(IFLG_UPDATEEXECAFTERSEARCH))
            updateForInstaller_ExecAfterSearch();
        if (wants(IFLG_ADDREPORTAUTO))
            offerAutomaticReportSize();
        if (wants(IFLG_ADDPERCOLATOROPT))
            addPercolatorSwitch();
        adoptReportSettings();
        if (wants(IFLG_UPDATENCBIHTTPS))
            browseTaxonomyByHttps();
        if (wants(IFLG_UPDATEMSPEPSEARCHOPTS))
            updateLibrarySearch();
        adoptPerformanceSettings();
        if (wants(IFLG_ADDMISSINGOPTIONS) && installation_.isUpgrade)
            importProxy();
        installation_.replaceHashes(options_);
    }

private:
    bool wants(zv_datfile::INSTALL_FLAGS step) const { return installation_.wants(step); }

    void logSetting(std::string_view key, std::string_view value) {
        KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_SETOPTIONSSECTION, key, value);
    }

    void setLine(const std::string& key, const std::string& value) {
        options_.setPropValStringByName(key.c_str(), value.c_str());
        logSetting(key, value);
    }

    void setSiteValues() {
        if (wants(IFLG_UPDATEAPACHEFORKOPT)) {
            options_.setForkForUnixApache(installation_.webServer == zv_datfile::WST_APACHE);
            logSetting("ForkForUnixApache", options_.isForkForUnixApache() ? "1" : "0");
        }
        if (!installation_.webUserGroup.empty()) {
            options_.setNTIUserGroup(installation_.webUserGroup.c_str());
            logSetting("NTIUserGroup", options_.getNTIUserGroup());
        }
        if (!installation_.monitorGroup.empty()) {
            options_.setNTMonitorGroup(installation_.monitorGroup.c_str());
            logSetting("NTMonitorGroup", options_.getNTMonitorGroup());
        }
        if (!installation_.serverUrl.empty())
            options_.setResultsFullURL(
                (installation_.serverUrl + "/cgi/master_results.pl").c_str());
    }

    void addMissingLines() {
        for (int i = 0; i < model_.getNumberOfProperties(); ++i) {
            const std::string key = model_.getPropertyName(i);
            const std::string value = model_.getPropValStringByNumber(i);
            if (contains(value, kPercolatorInputCommand)) {
                percolatorInputLine_ = value;
            } else if (options_.findProperty(key.c_str()) < 0) {
                options_.appendProperty(key.c_str(), value.c_str(), " ");
                KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_ADDOPTIONSSECTION, key,
                            isPasswordKey(key) ? "" : withoutPassword(value));
            }
        }
    }

    /// Makes writing Percolator's input the first command, and renumbers the others.
    void updateForInstaller_ExecAfterSearch() {
        const std::map<int, CommandLine> lines = commandLinesOf(options_);
        if (std::ranges::any_of(lines, [](const auto& line) {
                return line.second.command == kPercolatorInputCommand;
            }))
            return;

        for (int n = 0; n <= kHighestRemovedCommand; ++n) {
            if (const std::string key = keyOfCommand(n); options_.findProperty(key.c_str()) >= 0) {
                options_.delProp(key.c_str());
                KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_REMOVEOPTIONSSECTION, key, "");
            }
        }

        setLine(keyOfCommand(1), percolatorInputLine_);
        const long long shift = lines.contains(1) ? 1 : 0;
        for (const auto& [n, line] : lines) {
            const long long shifted = line.waitFor > 0 ? line.waitFor + shift : line.waitFor;
            const long long waitFor = line.command == kPercolatorCommand ? 1 : shifted;
            setLine(keyOfCommand(n + shift),
                    replaceAll(line.value, concat(kWaitItem, std::to_string(line.waitFor)),
                               concat(kWaitItem, std::to_string(waitFor))));
        }
    }

    void offerAutomaticReportSize() {
        const std::string choices = options_.getPropValStringByName(kReportNumberChoicesKey);
        if (options_.findProperty(kReportNumberChoicesKey) >= 0 && !contains(choices, "AUTO"))
            setLine(kReportNumberChoicesKey, "AUTO," + choices);
    }

    void addPercolatorSwitch() {
        if (const std::string flags = options_.getPercolatorExeFlags();
            !flags.empty() && !contains(flags, "-U"))
            options_.setPercolatorExeFlags((flags + " -U").c_str());
    }

    void adoptReportSettings() {
        if (const auto old = options_.getPercolatorFeatures();
            wants(IFLG_UPDATEPERCOLATORFEATS) && old != model_.getPercolatorFeatures()) {
            options_.setPercolatorFeatures(model_.getPercolatorFeatures());
            KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_CHANGEPERCOLATORFEATS, old,
                        model_.getPercolatorFeatures());
        }
        if (const int old = options_.getProteinFamilySwitch();
            wants(IFLG_UPDATEPROTFAMILYSWITCH) && old != model_.getProteinFamilySwitch()) {
            options_.setProteinFamilySwitch(model_.getProteinFamilySwitch());
            KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_CHANGEPROTFAMILYSWITCH, old,
                        model_.getProteinFamilySwitch());
        }
        if (const bool old = options_.isPercolatorUseRT();
            wants(IFLG_UPDATEPERCOLATORUSERT) && old != model_.isPercolatorUseRT()) {
            options_.setPercolatorUseRT(!old);
            KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_CHANGEPERCOLATORUSERT, old, !old);
        }
    }

    void browseTaxonomyByHttps() {
        if (std::string url = options_.getTaxBrowserUrl();
            url.starts_with(kNcbiSiteByHttp) && replaceFirst(url, "http", "https"))
            options_.setTaxBrowserUrl(url);
    }

    void updateLibrarySearch() {
        std::string command = options_.getPepSearchTool();
        replaceFirst(command, " m G ", " m a P ");
        replaceFirst(command, " /HITS 100 ", " /HITS 10 ");
        if (command != options_.getPepSearchTool())
            options_.setPepSearchTool(command);
    }

    /// Half the template's size is the old default; any other size is the site's own choice.
    void adoptPerformanceSettings() {
        if (const int old = options_.getSplitNumberOfQueries();
            wants(IFLG_UPDATESPLITNUMOFQUERIES) && old == model_.getSplitNumberOfQueries() / 2) {
            options_.setSplitNumberOfQueries(model_.getSplitNumberOfQueries());
            KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_CHANGESPLITNUMOFQUERIES, old,
                        model_.getSplitNumberOfQueries());
        }
        if (const int old = options_.getSplitDataFileSize();
            wants(IFLG_UPDATESPLITDATAFILESIZE) && old == model_.getSplitDataFileSize() / 2) {
            options_.setSplitDataFileSize(model_.getSplitDataFileSize());
            KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_CHANGESPLITDATAFILESIZE, old,
                        model_.getSplitDataFileSize());
        }
        if (const auto old = options_.getResultsCache();
            wants(IFLG_UPDATERESULTSCACHE) && old != model_.getResultsCache()) {
            options_.setResultsCache(model_.getResultsCache().c_str());
            KESTRIX_LOG(errors_, zv_log::LOGMSG_INST_CHANGERESULTSCACHE, old,
                        model_.getResultsCache());
        }
    }

    void importProxy() {
        const bool hasProxy = !options_.getProxyServer().empty() ||
                              !options_.getProxyUsername().empty() ||
                              !options_.getProxyPassword().empty();
        const std::string path = installation_.rootFolder + "/config/db_manager/global.conf";
        zv_filesource source(&errors_, nullptr);
        if (hasProxy || installation_.rootFolder.empty() || !pathExists(path) ||
            !source.open(path.c_str(), ServerFile::VorlexDat))
            return;

        const ManagerProxy proxy = readManagerProxy(source);
        if (!proxy.host.empty())
            options_.setProxyServer(
                concat("http://", proxy.host, proxy.port.empty() ? "" : ":", proxy.port).c_str());
        if (!proxy.user.empty())
            options_.setProxyUsername(proxy.user.c_str());
        if (!proxy.password.empty())
            options_.setProxyPassword(proxy.password.c_str());
        if (proxy.alsoForFtp)
            options_.setUseHTTPProxyForFTP(*proxy.alsoForFtp);
    }

    zv_vorlexoptions& options_;
    const Installation& installation_;
    const zv_vorlexoptions& model_;
    zv_errs& errors_;
    /// The template's ExecAfterSearch value for kPercolatorInputCommand, once it has been met.
    std::string percolatorInputLine_;
};

} // namespace

void updateOptionsForInstaller(zv_vorlexoptions& options, const Installation& installation) {
    OptionsUpdater(options, installation).run();
}

} // namespace kestrix_internal
