#pragma once

#include "kestrix/chemistry/fragmentation_rules_file.hpp"
#include "kestrix/logging/errors.hpp"
#include "kestrix/ms1/plintor_data_search.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/server_config/dat_file.hpp"
#include "kestrix/summary/results_params.hpp"

#include <cstdint>
#include <memory>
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

/// One quantitation result of a Plintor project: the task ID of the search it quantifies and the
/// project stream number n under which Plintor keeps it.
///
/// The result itself lies in the stream named by `getResultsStreamName`, its cache in the one named
/// by `getCacheStreamName`. A plain value.
class zv_plintor_data_quant {
public:
    /// An empty task ID and stream 0.
    zv_plintor_data_quant() = default;
    zv_plintor_data_quant(const std::string& taskId, int streamNumber)
        : taskId_(taskId), streamNumber_(streamNumber) {}

    std::string getTaskId() const { return taskId_; }
    int getStreamNumber() const { return streamNumber_; }

    /// n + 3000, and "velmo_data+" followed by that number in lower-case hexadecimal.
    int getResultsStreamNumber() const;
    std::string getResultsStreamName() const;

    /// n + 8000, and "velmo_data+" followed by that number in lower-case hexadecimal.
    int getCacheStreamNumber() const;
    std::string getCacheStreamName() const;

private:
    friend class zv_plintor_data;

    /// Reads the entry from a `QuantResult` element; missing fields are recorded in the holder's
    /// error list. Always true.
    bool extractXml(kestrix_internal::zv_XMLHelper& xml,
                    const kestrix_internal::zv_XMLElement& element);

    std::string taskId_;
    int streamNumber_ = 0;
};

/// The data of a Plintor project: the document in its stream "velmo_data".
///
/// Plintor, a companion data-processing program, keeps a project as a container of named streams.
/// The caller reads a stream out of the container and hands its text here; this library never
/// opens the container. The document carries the project's copies of the search server's main
/// configuration file and fragmentation rules, the chosen search server, one option record for
/// each search (`zv_plintor_data_search`), the project's quantitation method and the list of
/// quantitation results with the stream numbers that hold them. The object can add quantitation
/// entries and write the list back into the document it loaded.
///
/// Each load validates against schema files that the caller keeps in a folder, whose path is given
/// as the schema directory: `getRequiredSchemaFileNames` lists them. The directory is put straight
/// before each file name, so it must end in "/" unless it is empty.
///
/// A load returns false only when the document could not be parsed; the content then stays as it
/// was, but the document that an earlier load kept for saving is gone. Missing fields and elements
/// are recorded in the error list, their defaults are taken and the load still returns true, so a
/// caller that needs a clean load checks `isValid`. A search whose significance threshold is not
/// base64 of at most eight bytes throws `StrDecodeError` out of the load. Records are numbered
/// from 1; a number out of range gives a shared empty record.
///
/// An object belongs to one thread at a time.
class zv_plintor_data : public zv_errors {
public:
    zv_plintor_data();

    /// Copies everything but the loaded document: the copy has none, and cannot save until it
    /// loads one.
    zv_plintor_data(const zv_plintor_data& other);
    zv_plintor_data& operator=(const zv_plintor_data& other);
    virtual ~zv_plintor_data();

    /// The same as assigning; null changes nothing.
    void copyFrom(const zv_plintor_data* other);

    /// The version of Plintor that wrote the data.
    virtual std::string getPlintorVersion() const;

    /// The experiment type number of the project; 1 when the document does not say.
    virtual int getPlintorExperimentType() const;

    virtual int getSearchCount() const;

    /// Never null.
    virtual const zv_plintor_data_search* getSearch(int number) const;

    /// The number of the first search that has its results loaded, or 0.
    virtual int getLoadedSearchIndex() const;

    virtual int getQuantCount() const;

    /// Never null.
    virtual const zv_plintor_data_quant* getQuant(int number) const;

    /// The first entry with exactly this task ID, or null.
    virtual const zv_plintor_data_quant* getQuantForSearch(const std::string& taskId) const;

    /// The project's copy of the server's main configuration file. Problems in its text are in its
    /// own error list.
    virtual const zv_datfile& getDatfile() const;

    /// The project's copy of the fragmentation rules, with problems in its own error list.
    virtual const zv_fragrulesfile& getFragRulesFile() const;

    /// The method of the first search's quantitation text, if that holds exactly one; else the
    /// default method.
    virtual const zv_quant_method& getQuantMethod() const;

    /// Summary parameters for search `number` (from 1): its flags, significance threshold, number
    /// of hits, score cut-off and target FDR, and the minimum peptide length of the configuration
    /// file.
    virtual zv_vorlexresults_params get_zv_vorlexresults_params(int number) const;

    /// Reads the text of the stream "velmo_data".
    virtual bool loadXml(const char* schemaDirectory, const std::string& text);
    virtual bool loadXmlFile(const char* schemaDirectory, const std::string& fileName);

    /// Reads the text that `stream` delivers; null is an empty document.
    virtual bool loadXmlStream(const char* schemaDirectory, zv_input_string_stream* stream);

    /// Writes the quantitation entries into the loaded document, in place of its list, and saves
    /// all of it to `fileName`, replacing that file in one step. The schema directory is not used.
    /// False, and the old file kept, when the save fails or there is no loaded document.
    virtual bool saveXmlFile(const char* schemaDirectory, const std::string& fileName);

    /// Appends an entry for `taskId` with the next stream number, which it returns; the next one is
    /// then one more. Several entries may carry one task ID.
    virtual int addQuant(const std::string& taskId);

    /// The schema files that a schema directory must hold.
    static std::vector<std::string> getRequiredSchemaFileNames();

    /// "velmo_data".
    static std::string getPlintorProjectStreamName();

    /// 1262304000, that is 2010-01-01 00:00:00 UTC: the time stamp that stands for a results file
    /// read from a project stream.
    static std::int64_t getPlintorResfileTimestamp();

private:
    bool load(const char* schemaDirectory, const kestrix_internal::plintor::Parse& parse);
    void readDocument(const std::string& schemaDirectory);
    void readQuantitation(const kestrix_internal::zv_XMLElement& dataset);
    void readConfiguration(const kestrix_internal::zv_XMLElement& root);
    void readServer(const kestrix_internal::zv_XMLElement& root);
    void readSearches(const kestrix_internal::zv_XMLElement& dataset,
                      const std::string& schemaDirectory);
    void readQuantMethod(const std::string& methodText, const std::string& schemaDirectory);
    void writeQuantitation(const kestrix_internal::zv_XMLElement& dataset);

    int nextStreamNumber_ = 1;
    std::vector<zv_plintor_data_search> searches_;
    std::vector<zv_plintor_data_quant> quants_;
    zv_datfile datfile_;
    zv_fragrulesfile fragRules_;
    zv_quant_method quantMethod_;
    std::unique_ptr<kestrix_internal::zv_XMLHelper> xml_;
    std::string plintorVersion_;
    std::string serverURL_;
    std::string serverVersion_;
    int experimentType_ = 0;
};

} // namespace zentavo
