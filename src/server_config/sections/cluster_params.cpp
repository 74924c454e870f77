#include "kestrix/server_config/cluster_params.hpp"

#include "config/property_lines.hpp"
#include "platform/file.hpp"
#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/section_source.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kEnabledKey = "Enabled";
constexpr const char* kMasterComputerKey = "MasterComputerName";
constexpr const char* kNodeOSKey = "DefaultNodeOS";
constexpr const char* kHomeDirKey = "DefaultNodeHomeDir";
constexpr const char* kHomeDirFromMasterKey = "DefaultNodeHomeDirFromMaster";
constexpr const char* kPortKey = "DefaultPort";
constexpr const char* kNodeScriptKey = "VorlexNodeScript";
constexpr const char* kRebootScriptKey = "VorlexNodeRebootScript";
constexpr const char* kSubClusterKey = "SubClusterSet";
constexpr const char* kIpcTimeoutKey = "IPCTimeout";
constexpr const char* kIpcLoggingKey = "IPCLogging";
constexpr const char* kIpcLogfileKey = "IPCLogfile";
constexpr const char* kAliveFrequencyKey = "checkNodesAliveFreq";
constexpr const char* kStartupWaitKey = "SecsToWaitForNodeAtStartup";
constexpr const char* kSequenceDirKey = "NodeSequenceDatabaseDir";

/// By OPERATING_SYS.
constexpr std::array<const char*, 3> kSystemWords{"Unknown_OS", "Windows_NT", "Linux"};

constexpr std::size_t kMaxHostNameLength = 99;
constexpr std::size_t kMaxAddressLength = 19;
constexpr int kMaxSubClusterId = 49;
constexpr int kServerChoosesLimit = -1;
constexpr std::size_t kMaxIncludeDepth = 8;

/// Walks the lines of the section, with those of included files in place of their "@include" lines.
class IncludeExpander {
public:
    using LineHandler = std::function<void(std::string_view)>;

    IncludeExpander(SectionSource& main, LineHandler handleLine)
        : main_(main), handleLine_(std::move(handleLine)) {
        // A file that includes itself would have its first section read as part of this one.
        if (const auto status = fileStatus(main.fileName()); status && main.isLocalFile())
            openFiles_.push_back(*status);
    }

    void expand(SectionSource& source) {
        while (const auto rawLine = source.nextLine()) {
            const std::string_view line = trimLineEnd(*rawLine);
            if (line.starts_with(kDirective))
                include(line);
            else
                handleLine_(line);
        }
    }

private:
    static constexpr std::string_view kDirective = "@include";

    void include(std::string_view line) {
        const std::string path(trimLeft(skip(line, kDirective.size() + 1), kBlanks));
        const auto status = fileStatus(path);
        // A text from a server or from inside another file must not get at local files.
        if (!main_.isLocalFile() || openFiles_.size() > kMaxIncludeDepth ||
            (status && isOpen(*status)))
            return main_.report(zv_errs::ERR_KTX_IN_CLUSTER_SECTION, line);

        zv_errs& errors = main_.errors();
        if (zv_filesource::isServerUrl(path.c_str()) || !status)
            return errors.setError(zv_errs::ERR_KTX_FILE_DOESNT_EXIST, path);
        zv_filesource lines(&errors, nullptr);
        if (!lines.open(path.c_str(), ServerFile::VorlexDat))
            return errors.setError(zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE, path, "r");

        SectionSource included(lines, errors, path, /*isLocalFile=*/true);
        openFiles_.push_back(*status);
        expand(included);
        openFiles_.pop_back();
        reportOverlongLine(lines, SectionSource::kLineLimit, path, errors);
    }

    bool isOpen(const FileStatus& file) const {
        return std::ranges::any_of(openFiles_,
                                   [&](const FileStatus& open) { return open.isSameFileAs(file); });
    }

    SectionSource& main_;
    LineHandler handleLine_;
    std::vector<FileStatus> openFiles_; ///< the main file first, then those that it includes
};

} // namespace

void zv_computeraddress::copyFrom(const zv_computeraddress* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_computeraddress::setHostName(const char* hostName) {
    if (assignSingleLine(hostName_, hostName))
        rebuildText();
}

void zv_computeraddress::setInetAddress(const char* address) {
    if (assignSingleLine(inetAddress_, address))
        rebuildText();
}

void zv_computeraddress::setPort(unsigned int port) {
    port_ = static_cast<std::uint16_t>(port);
    rebuildText();
}

void zv_computeraddress::rebuildText() {
    text_ = hostName_;
    if (!inetAddress_.empty())
        text_ += concat(',', inetAddress_, ':', std::to_string(port_));
}

/// False if the address is malformed. The host name is taken even then.
bool zv_computeraddress::read(std::string_view text) {
    text_ = text;
    hostName_ = text.substr(0, std::min(kMaxHostNameLength, text.find_first_of(kListSeparators)));

    std::string_view rest = trimLeft(text.substr(hostName_.size()), kListSeparators);
    const std::string_view address =
        rest.substr(0, std::min(kMaxAddressLength, rest.find_first_not_of("0123456789.")));
    rest.remove_prefix(address.size());
    if (consumePrefix(rest, ":"))
        port_ = static_cast<std::uint16_t>(toInt(rest));
    else if (!rest.empty() && !rest.starts_with('#'))
        return false;
    inetAddress_ = address;
    return true;
}

void zv_clusterparams::copyFrom(const zv_clusterparams* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_clusterparams::setText(const char* key, std::string& field, const char* value) {
    if (assignSingleLine(field, value))
        setEveryValueByName(*this, key, value);
}

void zv_clusterparams::setNumber(const char* key, int& field, int value) {
    field = value;
    setPropValIntByName(key, value);
    copyFirstValueToLaterLines(*this, key);
}

void zv_clusterparams::setEnabled(bool value) {
    enabled_ = value;
    setPropValBoolByName(kEnabledKey, value);
    copyFirstValueToLaterLines(*this, kEnabledKey);
}

void zv_clusterparams::setMasterComputer(const zv_computeraddress* computer) {
    if (computer == nullptr)
        return;
    masterComputer_ = *computer;
    setEveryValueByName(*this, kMasterComputerKey, computer->text_.c_str());
}

void zv_clusterparams::setDefaultNodeOS(OPERATING_SYS value) {
    defaultNodeOS_ = value;
    if (hasIndex(kSystemWords, value))
        setEveryValueByName(*this, kNodeOSKey, kSystemWords[value]);
}

void zv_clusterparams::setDefaultNodeHomeDir(const char* value) {
    setText(kHomeDirKey, defaultNodeHomeDir_, value);
}

void zv_clusterparams::setDefaultNodeHomeDirFromMaster(const char* value) {
    setText(kHomeDirFromMasterKey, homeDirFromMaster_, value);
}

void zv_clusterparams::setDefaultPort(int value) {
    setNumber(kPortKey, defaultPort_, value);
}

void zv_clusterparams::setVorlexNodeScript(const char* value) {
    setText(kNodeScriptKey, nodeScript_, value);
}

void zv_clusterparams::setVorlexNodeRebootScript(const char* value) {
    setText(kRebootScriptKey, nodeRebootScript_, value);
}

void zv_clusterparams::setNodeSequenceDatabaseDir(const char* value) {
    setText(kSequenceDirKey, nodeSequenceDatabaseDir_, value);
}

void zv_clusterparams::setIPCTimeout(int value) {
    setNumber(kIpcTimeoutKey, ipcTimeout_, value);
}

void zv_clusterparams::setIPCLogging(int value) {
    setNumber(kIpcLoggingKey, ipcLogging_, value);
}

void zv_clusterparams::setIPCLogfile(const char* value) {
    setText(kIpcLogfileKey, ipcLogfile_, value);
}

void zv_clusterparams::setCheckNodesAliveFreq(int value) {
    setNumber(kAliveFrequencyKey, checkNodesAliveFreq_, value);
}

void zv_clusterparams::setSecsToWaitForNodeAtStartup(int value) {
    setNumber(kStartupWaitKey, secsToWaitForNode_, value);
}

int zv_clusterparams::getNumberOfSubClusters() const {
    return countOf(subClusters_);
}

int zv_clusterparams::getSubClusterID(int index) const {
    return valueAt(subClusters_, index).id;
}

int zv_clusterparams::getSubClusterMaxCPU(int index) const {
    return valueAt(subClusters_, index).maxCPU;
}

void zv_clusterparams::appendSubCluster(int id, int maxCPU) {
    addSubCluster({id, maxCPU});
    appendProperty(kSubClusterKey, joinIntegers(std::array{id, maxCPU}, " ").c_str(), " ");
}

void zv_clusterparams::clearSubClusters() {
    subClusters_.assign(1, {});
    subClustersSet_ = false;
    delProp(kSubClusterKey);
}

void zv_clusterparams::addSubCluster(SubCluster subCluster) {
    if (!subClustersSet_)
        subClusters_.clear();
    subClustersSet_ = true;
    subClusters_.push_back(subCluster);
}

void zv_clusterparams::read(SectionSource& source) {
    subClustersSet_ = false;
    IncludeExpander(source, [&](std::string_view line) {
        keepLine(*this, line);
        if (!readSetting(line))
            source.report(zv_errs::ERR_KTX_IN_CLUSTER_SECTION, line);
    }).expand(source);
}

/// False for a faulty value. A line with no known key, such as a comment, changes nothing.
bool zv_clusterparams::readSetting(std::string_view line) {
    using Self = zv_clusterparams;
    constexpr int kHighest = std::numeric_limits<int>::max();
    static constexpr struct {
        const char* key;
        int Self::*member;
        int lowest;
        int highest;
    } kNumbers[] = {
        {kPortKey, &Self::defaultPort_, std::numeric_limits<int>::min(), kHighest},
        {kIpcTimeoutKey, &Self::ipcTimeout_, 1, kHighest},
        {kIpcLoggingKey, &Self::ipcLogging_, 0, 2},
        {kAliveFrequencyKey, &Self::checkNodesAliveFreq_, 2, 300},
        {kStartupWaitKey, &Self::secsToWaitForNode_, 0, kHighest},
    };
    // Keys match by prefix, so the longer of the first two comes first.
    static constexpr std::pair<const char*, std::string Self::*> kWords[] = {
        {kHomeDirFromMasterKey, &Self::homeDirFromMaster_},
        {kHomeDirKey, &Self::defaultNodeHomeDir_},
        {kNodeScriptKey, &Self::nodeScript_},
        {kRebootScriptKey, &Self::nodeRebootScript_},
        {kIpcLogfileKey, &Self::ipcLogfile_},
        {kSequenceDirKey, &Self::nodeSequenceDatabaseDir_},
    };

    for (const auto& [key, member, lowest, highest] : kNumbers) {
        if (startsWithIgnoringCase(line, key)) {
            const int number = integerAfterKey(line, this->*member);
            const bool isInRange = number >= lowest && number <= highest;
            this->*member = isInRange ? number : Self().*member;
            return isInRange;
        }
    }
    for (const auto& [key, member] : kWords) {
        if (startsWithIgnoringCase(line, key)) {
            this->*member = wordAfterKey(line);
            return true;
        }
    }

    if (consumePrefixIgnoringCase(line, kMasterComputerKey))
        return masterComputer_.read(trimLeft(line, kBlanks));
    if (consumePrefixIgnoringCase(line, kSubClusterKey))
        return readSubCluster(trimLeft(line, kBlanks));
    if (startsWithIgnoringCase(line, kEnabledKey)) {
        enabled_ = integerAfterKey(line, 0) == 1;
    } else if (consumePrefixIgnoringCase(line, kNodeOSKey)) {
        if (const int system = indexIgnoringCase(kSystemWords, takeWord(line, kListSeparators));
            system >= 0)
            defaultNodeOS_ = static_cast<OPERATING_SYS>(system);
    }
    return true;
}

bool zv_clusterparams::readSubCluster(std::string_view value) {
    const int id = toInt(value);
    const std::string_view limitText = trimLeft(value, "0123456789");
    const int limit = contains(limitText, "###THREADS###") ? kServerChoosesLimit : toInt(limitText);
    if (id < 0 || id > kMaxSubClusterId || (limit <= 0 && limit != kServerChoosesLimit))
        return false;
    addSubCluster({id, limit});
    return true;
}

} // namespace zentavo
