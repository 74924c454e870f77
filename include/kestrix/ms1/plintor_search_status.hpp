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

/// One search that Plintor has submitted to a search server, with its state: identifier, task ID,
/// title (UTF-8), server, submit time, results file, status message and error number. It also
/// names the two project streams of its search. A plain value.
class zv_plintor_search_status {
public:
    zv_plintor_search_status() = default;

    int getId() const { return id_; }
    std::string getTaskId() const { return taskId_; }
    std::string getTitle() const { return title_; }
    std::string getServer() const { return server_; }
    std::string getSubmitTime() const { return submitTime_; }
    std::string getResultsFile() const { return resultsFile_; }
    std::string getStatusMsg() const { return statusMsg_; }
    int getError() const { return error_; }

    /// "velmo_data+" followed by the identifier plus 51904 in lower-case hexadecimal.
    std::string getPeptideSummaryCacheStreamName() const;

    /// "vdro_search_status+" followed by the identifier in lower-case hexadecimal.
    std::string getResfileStreamName() const;

private:
    friend class zv_plintor_search_status_list;

    /// Reads the record from a `searchStatus` element. Always true.
    bool extractXml(kestrix_internal::zv_XMLHelper& xml,
                    const kestrix_internal::zv_XMLElement& element);

    /// The title in UTF-32. Throws `StrCodeCvtError` for a title that is not UTF-8.
    std::wstring getTitleWide() const;

    int id_ = 0;
    std::string taskId_;
    std::string title_;
    std::string server_;
    std::string submitTime_;
    std::string resultsFile_;
    std::string statusMsg_;
    int error_ = 0;
};

/// The searches that a Plintor project has submitted: the document in the project stream
/// "vdro_search_status".
///
/// The caller reads the stream out of the project and hands its text here. The schema directory is
/// the folder of "vdro_search_status_1.xsd", put straight before that name, so it ends in "/"
/// unless it is empty.
///
/// A load returns false only when the document could not be parsed, and then keeps the records.
/// Missing fields are recorded in the error list and their defaults taken. Records are numbered
/// from 1; a number out of range gives a shared empty record. An object belongs to one thread at a
/// time.
class zv_plintor_search_status_list : public zv_errors {
public:
    zv_plintor_search_status_list() = default;
    zv_plintor_search_status_list(const zv_plintor_search_status_list&) = default;
    zv_plintor_search_status_list& operator=(const zv_plintor_search_status_list&) = default;
    ~zv_plintor_search_status_list() = default;

    /// The same as assigning; null changes nothing.
    void copyFrom(const zv_plintor_search_status_list* other);

    bool loadXml(const char* schemaDirectory, const std::string& text);
    bool loadXmlFile(const char* schemaDirectory, const std::string& fileName);

    /// Null is an empty document.
    bool loadXmlStream(const char* schemaDirectory, zv_input_string_stream* stream);

    int getNumSearches() const;

    /// Never null.
    const zv_plintor_search_status* getSearch(int number) const;

    /// "vdro_search_status".
    static std::string getSearchStatusListStreamName();

private:
    bool load(const char* schemaDirectory, const kestrix_internal::plintor::Parse& parse);
    void readDocument(kestrix_internal::zv_XMLHelper& xml);

    std::vector<zv_plintor_search_status> searches_;
};

} // namespace zentavo
