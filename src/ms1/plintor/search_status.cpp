/*
 * Reads a list of search status records from XML and names the streams that belong to a search.
 * Text, file and stream input differ only in the parse step they hand to load(), which runs the
 * shared document loading with the list's schema and calls readDocument() to fill the records.
 * Each record then reads its own attributes, and its id is the basis of its stream names.
 */
#include "kestrix/ms1/plintor_search_status.hpp"

#include "ms1/plintor/documents.hpp"
#include "platform/wide_text.hpp"

namespace zentavo {

using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;
using namespace kestrix_internal::plintor;

namespace {

constexpr std::string_view kSchema = "vdro_search_status_1";

} // namespace

// The number in the name is the id moved by a fixed offset, under the project prefix; the results
// file stream uses the bare id under a prefix of its own. Both need the id to have been read
// first.
std::string zv_plintor_search_status::getPeptideSummaryCacheStreamName() const {
    return streamName(kProjectStreamPrefix,
                      streamNumberPlus(id_, kPeptideSummaryCacheStreamOffset));
}

std::string zv_plintor_search_status::getResfileStreamName() const {
    return streamName(kSearchStatusStreamPrefix, id_);
}

// The result is true in every case, so it does not tell whether a required attribute was there.
bool zv_plintor_search_status::extractXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    id_ = xml.getAttributeInt(element, "id", /*required=*/true, 0);
    taskId_ = xml.getAttributeString(element, "taskId", /*required=*/true);
    title_ = xml.getAttributeString(element, "title", /*required=*/true);
    server_ = xml.getAttributeString(element, "server", /*required=*/true);
    submitTime_ = xml.getAttributeString(element, "submitTime");
    resultsFile_ = xml.getAttributeString(element, "resultsFile");
    statusMsg_ = xml.getAttributeString(element, "statusMsg");
    error_ = xml.getAttributeInt(element, "error", /*required=*/false, 0);
    return true;
}

// The title is held as UTF-8 and converted anew on each call.
std::wstring zv_plintor_search_status::getTitleWide() const {
    return kestrix_internal::fromUTF8(title_);
}

// A null source or the list itself leaves the records as they are.
void zv_plintor_search_status_list::copyFrom(const zv_plintor_search_status_list* other) {
    if (other != nullptr && other != this) {
        *this = *other;
    }
}

bool zv_plintor_search_status_list::loadXml(const char* schemaDirectory, const std::string& text) {
    return load(schemaDirectory, parseText(text, kSearchStatusStream));
}

bool zv_plintor_search_status_list::loadXmlFile(const char* schemaDirectory,
                                                const std::string& fileName) {
    return load(schemaDirectory, parseFile(fileName));
}

bool zv_plintor_search_status_list::loadXmlStream(const char* schemaDirectory,
                                                  zv_input_string_stream* stream) {
    return load(schemaDirectory, parseStream(stream));
}

bool zv_plintor_search_status_list::load(const char* schemaDirectory, const Parse& parse) {
    // The callback captures this list, so the records are filled in the list on which load() was
    // called; problems go to its own error handler.
    return loadDocument(*getErrorHandler(), kSearchStatusStream,
                        schemaLocationPair(kSchema, directoryText(schemaDirectory)), parse,
                        [this](zv_XMLHelper& xml) { readDocument(xml); });
}

int zv_plintor_search_status_list::getNumSearches() const {
    return static_cast<int>(searches_.size());
}

const zv_plintor_search_status* zv_plintor_search_status_list::getSearch(int number) const {
    return recordAt(searches_, number);
}

// Without the list element the records stay as they were: there is nothing to read them from.
void zv_plintor_search_status_list::readDocument(zv_XMLHelper& xml) {
    const zv_XMLElement list = xml.getChildElement(xml.getRootElement(), "searchStatusList");
    if (list.isNull()) {
        return;
    }
    // The value that extractXml() returns is dropped here, which loses nothing as it is constant.
    readRecords(xml, list, "searchStatus", searches_,
                [&xml](zv_plintor_search_status& status, const zv_XMLElement& element) {
                    status.extractXml(xml, element);
                });
}

std::string zv_plintor_search_status_list::getSearchStatusListStreamName() {
    return std::string(kSearchStatusStream);
}

} // namespace zentavo
