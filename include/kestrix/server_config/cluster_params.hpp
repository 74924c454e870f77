#pragma once

#include "kestrix/config/custom_property.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {
class SectionSource;
}

namespace zentavo {

/// The operating system of a cluster's nodes. The file says "Unknown_OS", "Windows_NT" or "Linux".
enum OPERATING_SYS : int {
    OS_UNKNOWN = 0,
    OS_WINDOWS_NT = 1,
    OS_LINUX = 2,
};

/// One computer of a cluster, written "host,address:port", or "host" if it has no address.
/// The setters ignore a text with a line break.
class zv_computeraddress {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_computeraddress* right);

    std::string getHostName() const { return hostName_; }
    void setHostName(const char* hostName);

    /// An IPv4 address in dotted form.
    std::string getInetAddress() const { return inetAddress_; }
    void setInetAddress(const char* address);

    /// Only the low 16 bits are kept.
    unsigned int getPort() const { return port_; }
    void setPort(unsigned int port);

private:
    friend class zv_clusterparams;

    bool read(std::string_view text);
    void rebuildText();

    std::string inetAddress_ = "127.0.0.1";
    std::string hostName_ = "localhost";
    std::uint16_t port_ = 0;
    std::string text_;
};

/// The Cluster section of the main configuration file: how a master computer shares searches among
/// its nodes. The library only stores these settings.
///
/// A setter rewrites the setting's line. It checks no range, though the reader does; it ignores a
/// text with a line break. A text must be one word to be read back.
class zv_clusterparams : public zv_customproperty {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_clusterparams* right);

    /// Whether the section is in the file. Only such a section is saved.
    bool isSectionAvailable() const { return sectionAvailable_; }
    void setSectionAvailable(bool value) { sectionAvailable_ = value; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool value);

    /// The object stays this section's own; the setter copies its argument.
    const zv_computeraddress* getMasterComputer() const { return &masterComputer_; }
    void setMasterComputer(const zv_computeraddress* computer);

    /// A value that is not an enumerator is stored, but not written.
    OPERATING_SYS getDefaultNodeOS() const { return defaultNodeOS_; }
    void setDefaultNodeOS(OPERATING_SYS value);

    std::string getDefaultNodeHomeDir() const { return defaultNodeHomeDir_; }
    void setDefaultNodeHomeDir(const char* value);

    std::string getDefaultNodeHomeDirFromMaster() const { return homeDirFromMaster_; }
    void setDefaultNodeHomeDirFromMaster(const char* value);

    int getDefaultPort() const { return defaultPort_; }
    void setDefaultPort(int value);

    std::string getVorlexNodeScript() const { return nodeScript_; }
    void setVorlexNodeScript(const char* value);

    std::string getVorlexNodeRebootScript() const { return nodeRebootScript_; }
    void setVorlexNodeRebootScript(const char* value);

    std::string getNodeSequenceDatabaseDir() const { return nodeSequenceDatabaseDir_; }
    void setNodeSequenceDatabaseDir(const char* value);

    /// IPC is the communication between master and nodes. A file must give at least 1.
    int getIPCTimeout() const { return ipcTimeout_; }
    void setIPCTimeout(int value);

    /// A file must give 0 to 2.
    int getIPCLogging() const { return ipcLogging_; }
    void setIPCLogging(int value);

    std::string getIPCLogfile() const { return ipcLogfile_; }
    void setIPCLogfile(const char* value);

    /// A file must give 2 to 300.
    int getCheckNodesAliveFreq() const { return checkNodesAliveFreq_; }
    void setCheckNodesAliveFreq(int value);

    int getSecsToWaitForNodeAtStartup() const { return secsToWaitForNode_; }
    void setSecsToWaitForNodeAtStartup(int value);

    /// Has no line, so it is never saved.
    int getThisSubClusterID() const { return thisSubClusterId_; }
    void setThisSubClusterID(int value) { thisSubClusterId_ = value; }

    /// A sub-cluster is a numbered group of nodes with a limit on its processors; -1 leaves the
    /// limit to the server. They are indexed from 0. Until one is added, and after clearing, there
    /// is a single one with number 0 and limit 0. An index out of range reads as 0.
    int getNumberOfSubClusters() const;
    int getSubClusterID(int index) const;
    int getSubClusterMaxCPU(int index) const;
    void appendSubCluster(int id, int maxCPU);
    void clearSubClusters();

private:
    friend class zv_datfile;

    struct SubCluster {
        int id;
        int maxCPU;
    };

    void read(kestrix_internal::SectionSource& source);
    bool readSetting(std::string_view line);
    bool readSubCluster(std::string_view value);
    void addSubCluster(SubCluster subCluster);
    void setText(const char* key, std::string& field, const char* value);
    void setNumber(const char* key, int& field, int value);

    bool sectionAvailable_ = false;
    bool enabled_ = false;
    zv_computeraddress masterComputer_;
    OPERATING_SYS defaultNodeOS_ = OS_LINUX;
    std::string defaultNodeHomeDir_ = "/VorlexNode";
    std::string homeDirFromMaster_;
    int defaultPort_ = 5001;
    std::string nodeScript_;
    std::string nodeRebootScript_;
    std::string nodeSequenceDatabaseDir_ = "../sequence";
    int ipcTimeout_ = 10;
    int ipcLogging_ = 0;
    std::string ipcLogfile_ = "../logs/IPC.log";
    int checkNodesAliveFreq_ = 30;
    int secsToWaitForNode_ = 60;
    int thisSubClusterId_ = 0;
    std::vector<SubCluster> subClusters_ = std::vector<SubCluster>(1);
    /// False while the next sub-cluster is to replace the list.
    bool subClustersSet_ = false;
};

} // namespace zentavo
