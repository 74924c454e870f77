/*
 * Reads the master project document into plain records: the sub-projects, and the searches with
 * their subsearches. The three load entry points differ only in the parse they pass to one private
 * load, which builds the schema location and, once the parse has succeeded, fills the records from
 * the root element. The holder lives only as long as that load, so what is kept is copied out of
 * it, and the getters do not touch the document.
 */
#include "kestrix/ms1/plintor_master_project.hpp"

#include "ms1/plintor/documents.hpp"

namespace zentavo {

using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;
using namespace kestrix_internal::plintor;

namespace {

constexpr std::string_view kSchema = "plintor_master_project_1";

} // namespace

std::string zv_plintor_sub_project::getResultsListStreamName() {
    return std::string(kSearchStatusStream);
}

// Paths are kept as Plintor wrote them, backslashes and drive letters included: they name files
// on the machine that made the project.
bool zv_plintor_sub_project::extractXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    // The id is optional and falls back to 0; the sample number and format also name 0 but are
    // flagged as required.
    id_ = xml.getAttributeInt(element, "id", /*required=*/false, 0);
    type_ = xml.getAttributeString(element, "type", /*required=*/true);
    name_ = xml.getAttributeString(element, "subProjectName");
    rawSampleNumber_ = xml.getAttributeInt(element, "RawSampleNumber", /*required=*/true, 0);
    rawFormat_ = xml.getAttributeInt(element, "RawFormat", /*required=*/true, 0);
    // Both raw paths are stored escaped and must be decoded here; the name and type above are
    // taken as they stand.
    rawAbsolutePath_ = getEscapedString(xml, element, "RawPathAbs", /*required=*/true);
    rawRelativePath_ = getEscapedString(xml, element, "RawPathRel", /*required=*/true);
    projectRelativePath_ = getEscapedString(xml, element, "ProjectPathRel", /*required=*/false);
    havePeakList_ = xml.getAttributeBool(element, "havePeaklist", /*required=*/false, false);
    return true;
}

bool zv_plintor_subsearch::extractXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    taskId_ = xml.getAttributeString(element, "taskID", /*required=*/true);
    title_ = xml.getAttributeString(element, "title", /*required=*/true);
    resultsFile_ = xml.getAttributeString(element, "resultFile");
    return true;
}

int zv_plintor_master_search::getNumSubsearches() const {
    return static_cast<int>(subsearches_.size());
}

const zv_plintor_subsearch* zv_plintor_master_search::getSubsearch(int number) const {
    // The result is never null, so callers can chain on it; it points into the vector and holds
    // only until the next load.
    return recordAt(subsearches_, number);
}

std::string zv_plintor_master_search::getCombinedPeptideSummaryCacheStreamName() const {
    // For an id of 1 the sum is 0xcac1, which gives "velmo_data+cac1".
    return streamName(kProjectStreamPrefix,
                      streamNumberPlus(id_, kPeptideSummaryCacheStreamOffset));
}

bool zv_plintor_master_search::extractXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    id_ = xml.getAttributeInt(element, "id", /*required=*/true, 0);
    cacheFilename_ = xml.getAttributeString(element, "zaroveCache", /*required=*/true);
    // `readRecords` reads over records that already exist, so clearing first makes each subsearch
    // start from its default state.
    subsearches_.clear();
    readRecords(xml, xml.getChildElement(element, "SubSearches"), "SubSearch", subsearches_,
                [&xml](zv_plintor_subsearch& subsearch, const zv_XMLElement& child) {
                    subsearch.extractXml(xml, child);
                });
    return true;
}

void zv_plintor_master_project::copyFrom(const zv_plintor_master_project* other) {
    // A null source or the object itself leaves everything unchanged.
    if (other != nullptr && other != this) {
        *this = *other;
    }
}

int zv_plintor_master_project::getNumSubprojects() const {
    return static_cast<int>(subprojects_.size());
}

const zv_plintor_sub_project* zv_plintor_master_project::getSubproject(int number) const {
    return recordAt(subprojects_, number);
}

int zv_plintor_master_project::getNumSearches() const {
    return static_cast<int>(searches_.size());
}

const zv_plintor_master_search* zv_plintor_master_project::getSearch(int number) const {
    return recordAt(searches_, number);
}

bool zv_plintor_master_project::loadXml(const char* schemaDirectory, const std::string& text) {
    return load(schemaDirectory, parseText(text, kMasterProjectStream));
}

bool zv_plintor_master_project::loadXmlFile(const char* schemaDirectory,
                                            const std::string& fileName) {
    return load(schemaDirectory, parseFile(fileName));
}

bool zv_plintor_master_project::loadXmlStream(const char* schemaDirectory,
                                              zv_input_string_stream* stream) {
    return load(schemaDirectory, parseStream(stream));
}

bool zv_plintor_master_project::load(const char* schemaDirectory, const Parse& parse) {
    // The lambda runs only after a successful parse, so a failed load returns false and keeps the
    // records of the load before.
    return loadDocument(*getErrorHandler(), kMasterProjectStream,
                        schemaLocationPair(kSchema, directoryText(schemaDirectory)), parse,
                        [this](zv_XMLHelper& xml) { readDocument(xml); });
}

void zv_plintor_master_project::readDocument(zv_XMLHelper& xml) {
    // Both lists are emptied before any reading, so that no value of an earlier document shows
    // through in the new records.
    subprojects_.clear();
    searches_.clear();
    const zv_XMLElement root = xml.getRootElement();
    // Sub-projects are direct children of the root, while the searches sit in a list element of
    // their own.
    readRecords(xml, root, "SubProject", subprojects_,
                [&xml](zv_plintor_sub_project& subproject, const zv_XMLElement& element) {
                    subproject.extractXml(xml, element);
                });
    // The searches are optional, and their absence is not recorded.
    readRecords(xml, xml.findChildElement(root, "Searches"), "Search", searches_,
                [&xml](zv_plintor_master_search& search, const zv_XMLElement& element) {
                    search.extractXml(xml, element);
                });
}

std::string zv_plintor_master_project::getMasterProjectStreamName() {
    return std::string(kMasterProjectStream);
}

} // namespace zentavo
