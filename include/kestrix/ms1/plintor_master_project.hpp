#pragma once

#include "kestrix/logging/errors.hpp"

#include <string>
#include <vector>

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
namespace plintor {
struct Parse;
}
} // namespace kestrix_internal

namespace zentavo {

class zv_input_string_stream;

/// One sub-project of a Plintor master project: the project of one raw data file.
///
/// Paths are the texts that Plintor stored, decoded from their escapes and otherwise untouched:
/// they may be Windows paths with backslashes and drive letters. A plain value.
class zv_plintor_sub_project {
public:
    zv_plintor_sub_project() = default;
    zv_plintor_sub_project(const zv_plintor_sub_project&) = default;
    zv_plintor_sub_project& operator=(const zv_plintor_sub_project&) = default;
    virtual ~zv_plintor_sub_project() = default;

    virtual int getId() const { return id_; }
    virtual std::string getType() const { return type_; }
    virtual std::string getName() const { return name_; }
    virtual int getRawSampleNumber() const { return rawSampleNumber_; }

    /// Plintor's number for the raw file's format.
    virtual int getRawFormat() const { return rawFormat_; }
    virtual std::string getRawAbsolutePath() const { return rawAbsolutePath_; }

    /// The raw file's path relative to the project.
    virtual std::string getRawRelativePath() const { return rawRelativePath_; }

    /// The sub-project's path relative to the project.
    virtual std::string getProjectRelativePath() const { return projectRelativePath_; }
    virtual bool getHavePeakList() const { return havePeakList_; }

    /// "vdro_search_status": the stream of the search status list
    /// (`zv_plintor_search_status_list`).
    static std::string getResultsListStreamName();

private:
    friend class zv_plintor_master_project;

    /// Reads the record from a `SubProject` element. Always true.
    bool extractXml(kestrix_internal::zv_XMLHelper& xml,
                    const kestrix_internal::zv_XMLElement& element);

    int id_ = 0;
    std::string type_;
    std::string name_;
    int rawSampleNumber_ = 0;
    int rawFormat_ = 0;
    std::string rawAbsolutePath_;
    std::string rawRelativePath_;
    std::string projectRelativePath_;
    bool havePeakList_ = false;
};

/// One sub-search of a master search: one task submitted to the server. A plain value.
class zv_plintor_subsearch {
public:
    zv_plintor_subsearch() = default;
    zv_plintor_subsearch(const zv_plintor_subsearch&) = default;
    zv_plintor_subsearch& operator=(const zv_plintor_subsearch&) = default;
    virtual ~zv_plintor_subsearch() = default;

    virtual std::string getTaskId() const { return taskId_; }
    virtual std::string getTitle() const { return title_; }
    virtual std::string getResultsFile() const { return resultsFile_; }

private:
    friend class zv_plintor_master_search;

    /// Reads the record from a `SubSearch` element. Always true.
    bool extractXml(kestrix_internal::zv_XMLHelper& xml,
                    const kestrix_internal::zv_XMLElement& element);

    std::string taskId_;
    std::string title_;
    std::string resultsFile_;
};

/// One search of a master project over its sub-projects, with its sub-searches (numbered from 1)
/// and the cache file of the combined result. A plain value.
class zv_plintor_master_search {
public:
    zv_plintor_master_search() = default;
    zv_plintor_master_search(const zv_plintor_master_search&) = default;
    zv_plintor_master_search& operator=(const zv_plintor_master_search&) = default;
    virtual ~zv_plintor_master_search() = default;

    virtual int getId() const { return id_; }

    /// The name of the cache file of the combined result.
    virtual std::string getCacheFilename() const { return cacheFilename_; }
    virtual int getNumSubsearches() const;

    /// Never null; a shared empty record for a number out of range.
    virtual const zv_plintor_subsearch* getSubsearch(int number) const;

    /// "velmo_data+" followed by the identifier plus 51904 in lower-case hexadecimal.
    virtual std::string getCombinedPeptideSummaryCacheStreamName() const;

private:
    friend class zv_plintor_master_project;

    /// Reads the record from a `Search` element. Always true.
    bool extractXml(kestrix_internal::zv_XMLHelper& xml,
                    const kestrix_internal::zv_XMLElement& element);

    int id_ = 0;
    std::string cacheFilename_;
    std::vector<zv_plintor_subsearch> subsearches_;
};

/// The master project of a Plintor project, which combines sub-projects (one a raw data file) and
/// runs searches over them: the document in the project stream "velmo_data+2".
///
/// The caller reads the stream out of the project and hands its text here; this class only reads.
/// The schema directory is the folder of "plintor_master_project_1.xsd", put straight before that
/// name, so it ends in "/" unless it is empty.
///
/// A load returns false only when the document could not be parsed, and then keeps the lists.
/// Missing fields are recorded in the error list and their defaults taken. Records are numbered
/// from 1; a number out of range gives a shared empty record. An object belongs to one thread at a
/// time.
class zv_plintor_master_project : public zv_errors {
public:
    zv_plintor_master_project() = default;
    zv_plintor_master_project(const zv_plintor_master_project&) = default;
    zv_plintor_master_project& operator=(const zv_plintor_master_project&) = default;
    virtual ~zv_plintor_master_project() = default;

    /// The same as assigning; null changes nothing.
    void copyFrom(const zv_plintor_master_project* other);

    virtual int getNumSubprojects() const;

    /// Never null.
    virtual const zv_plintor_sub_project* getSubproject(int number) const;
    virtual int getNumSearches() const;

    /// Never null.
    virtual const zv_plintor_master_search* getSearch(int number) const;

    virtual bool loadXml(const char* schemaDirectory, const std::string& text);
    virtual bool loadXmlFile(const char* schemaDirectory, const std::string& fileName);

    /// Null is an empty document.
    virtual bool loadXmlStream(const char* schemaDirectory, zv_input_string_stream* stream);

    /// "velmo_data+2".
    static std::string getMasterProjectStreamName();

private:
    bool load(const char* schemaDirectory, const kestrix_internal::plintor::Parse& parse);
    void readDocument(kestrix_internal::zv_XMLHelper& xml);

    std::vector<zv_plintor_sub_project> subprojects_;
    std::vector<zv_plintor_master_search> searches_;
};

} // namespace zentavo
