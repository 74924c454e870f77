/*
 * Loads a project document, answers questions about its searches and quantitations, and writes it
 * back with an updated list of quantitations. A load parses into a new holder, which becomes
 * `xml_` on success, and then reads quantitation, configuration, server and searches from it, the
 * searches last because they take values from the configuration and the server. `addQuant` changes
 * only the fields in memory; `saveXmlFile` rebuilds the quantitation element in the held document
 * and writes that document out. A save therefore needs a successful load before it, and a copied
 * object has no document until it loads one itself.
 */
#include "kestrix/ms1/plintor_data.hpp"

#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/server_config/options.hpp"
#include "ms1/plintor/documents.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace zentavo {

using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;
using namespace kestrix_internal::plintor;

namespace {

/// The schemas of the project data document, in the order of its schema location.
constexpr std::string_view kDocumentSchemas[] = {"plintor_data_1", "plintor_preferences_1",
                                                 "plintor_massdelta_1"};

/// The schemas with which a search's quantitation method is read.
constexpr std::string_view kMethodSchemas[] = {"quantitation_1", "plintor_quantitation_1",
                                               "quantitation_2", "plintor_time_align_1",
                                               "plintor_quantitation_2"};

/// Every file that a schema directory must hold. The time-alignment schema is not among them: a
/// method never refers to it.
constexpr const char* kRequiredSchemaFiles[] = {
    "plintor_data_1.xsd",         "plintor_preferences_1.xsd",    "plintor_massdelta_1.xsd",
    "quantitation_1.xsd",         "plintor_quantitation_1.xsd",   "quantitation_2.xsd",
    "plintor_quantitation_2.xsd", "plintor_master_project_1.xsd", "vdro_search_status_1.xsd"};

constexpr std::int64_t kResfileTimestamp = 1262304000;

// Joins the pairs with single blanks and none in front, so two schemas give namespace, file,
// namespace, file. The array's length is deduced, so a schema added to a list needs no other
// change here.
template <std::size_t Count>
std::string schemaLocation(const std::string_view (&schemas)[Count], std::string_view directory) {
    std::string location;
    for (const std::string_view schema : schemas) {
        location += (location.empty() ? "" : " ") + schemaLocationPair(schema, directory);
    }
    return location;
}

/// The namespace in which a writer creates elements, given back at the end of a scope.
class NamespaceScope {
public:
    // `saved_` copies the writer's namespace in the initialiser list, before the body overwrites
    // it through the reference that `getNamespace` returns.
    NamespaceScope(zv_XMLHelper& xml, const std::string& uri)
        : xml_(xml), saved_(xml.getNamespace()) {
        xml.getNamespace().set("", uri.c_str());
    }
    ~NamespaceScope() { xml_.getNamespace() = saved_; }
    NamespaceScope(const NamespaceScope&) = delete;
    NamespaceScope& operator=(const NamespaceScope&) = delete;

private:
    zv_XMLHelper& xml_;
    kestrix_internal::zv_XMLNamespace saved_;
};

} // namespace

int zv_plintor_data_quant::getResultsStreamNumber() const {
    // Stream number 1 has its results at 3001, named "velmo_data+bb9".
    return streamNumberPlus(streamNumber_, kResultsStreamOffset);
}

std::string zv_plintor_data_quant::getResultsStreamName() const {
    return streamName(kProjectStreamPrefix, getResultsStreamNumber());
}

int zv_plintor_data_quant::getCacheStreamNumber() const {
    // Stream number 1 has its cache at 8001, named "velmo_data+1f41".
    return streamNumberPlus(streamNumber_, kCacheStreamOffset);
}

std::string zv_plintor_data_quant::getCacheStreamName() const {
    return streamName(kProjectStreamPrefix, getCacheStreamNumber());
}

bool zv_plintor_data_quant::extractXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    taskId_ = xml.getAttributeString(element, "TaskID", /*required=*/true);
    streamNumber_ = xml.getAttributeInt(element, "projectStream", /*required=*/true, 0);
    return true;
}

zv_plintor_data::zv_plintor_data() : xml_(std::make_unique<zv_XMLHelper>(getErrorHandler())) {}

// The holder is neither shared nor copied: it is given an error list by pointer, and the copy's
// holder must report into the copy's own list. The loaded document thus stays with `other`.
zv_plintor_data::zv_plintor_data(const zv_plintor_data& other)
    : zv_errors(other), nextStreamNumber_(other.nextStreamNumber_), searches_(other.searches_),
      quants_(other.quants_), datfile_(other.datfile_), fragRules_(other.fragRules_),
      quantMethod_(other.quantMethod_), xml_(std::make_unique<zv_XMLHelper>(getErrorHandler())),
      plintorVersion_(other.plintorVersion_), serverURL_(other.serverURL_),
      serverVersion_(other.serverVersion_), experimentType_(other.experimentType_) {}

zv_plintor_data& zv_plintor_data::operator=(const zv_plintor_data& other) {
    copyFrom(&other);
    return *this;
}

zv_plintor_data::~zv_plintor_data() = default;

void zv_plintor_data::copyFrom(const zv_plintor_data* other) {
    // Assigning an object to itself must stop here, or the new holder below would discard its
    // loaded document.
    if (other == nullptr || other == this) {
        return;
    }
    zv_errors::copyFrom(other);
    nextStreamNumber_ = other->nextStreamNumber_;
    searches_ = other->searches_;
    quants_ = other->quants_;
    datfile_ = other->datfile_;
    fragRules_ = other->fragRules_;
    quantMethod_ = other->quantMethod_;
    // A new holder drops the document held before, which would no longer match the copied fields
    // and would otherwise be saved with them.
    xml_ = std::make_unique<zv_XMLHelper>(getErrorHandler());
    plintorVersion_ = other->plintorVersion_;
    serverURL_ = other->serverURL_;
    serverVersion_ = other->serverVersion_;
    experimentType_ = other->experimentType_;
}

std::string zv_plintor_data::getPlintorVersion() const {
    return plintorVersion_;
}

int zv_plintor_data::getPlintorExperimentType() const {
    return experimentType_;
}

int zv_plintor_data::getSearchCount() const {
    return static_cast<int>(searches_.size());
}

const zv_plintor_data_search* zv_plintor_data::getSearch(int number) const {
    return recordAt(searches_, number);
}

int zv_plintor_data::getLoadedSearchIndex() const {
    for (std::size_t i = 0; i < searches_.size(); ++i) {
        // The first loaded search wins; its position counts from 1 to suit `getSearch`, which
        // leaves 0 to mean that none is loaded.
        if (searches_[i].getLoaded()) {
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

int zv_plintor_data::getQuantCount() const {
    return static_cast<int>(quants_.size());
}

const zv_plintor_data_quant* zv_plintor_data::getQuant(int number) const {
    return recordAt(quants_, number);
}

const zv_plintor_data_quant* zv_plintor_data::getQuantForSearch(const std::string& taskId) const {
    for (const zv_plintor_data_quant& quant : quants_) {
        // With a task ID listed twice, the earlier entry is returned. An unknown one gives null,
        // not the shared empty record that `getQuant` gives, so callers must test the result.
        if (quant.taskId_ == taskId) {
            return &quant;
        }
    }
    return nullptr;
}

const zv_datfile& zv_plintor_data::getDatfile() const {
    return datfile_;
}

const zv_fragrulesfile& zv_plintor_data::getFragRulesFile() const {
    return fragRules_;
}

const zv_quant_method& zv_plintor_data::getQuantMethod() const {
    return quantMethod_;
}

zv_vorlexresults_params zv_plintor_data::get_zv_vorlexresults_params(int number) const {
    // Dereferencing is valid for any number, since `getSearch` answers an out-of-range one with an
    // empty record; the parameters then come from that record's defaults.
    const zv_plintor_data_search& search = *getSearch(number);
    zv_vorlexresults_params params(zv_vorlexresults::ZVRES_GROUP_PROTEINS, 0.05, 0, nullptr, 0.0, 0,
                                   nullptr, 0);
    params.setFlags(search.getPeptideSummaryFlags());
    params.setMinProbability(search.getSignificanceThreshold());
    params.setMaxHitsToReport(search.getReporttop());
    params.setIgnoreIonsScoreBelow(search.getScoreExpectCutOff());
    // The minimum peptide length comes from the project's configuration, not from the search's own
    // record like the values around it.
    params.setMinPepLenInPeptideSummary(datfile_.getVorlexOptions()->getMinPepLenInPepSummary());
    params.setFlags2(search.getPeptideSummaryFlags2());
    if (search.isTargetFDR()) {
        params.setTargetFDR(search.getTargetFDR());
        params.setTargetFDRType(search.getFDRCountType());
    }
    return params;
}

bool zv_plintor_data::loadXml(const char* schemaDirectory, const std::string& text) {
    return load(schemaDirectory, parseText(text, kProjectStream));
}

bool zv_plintor_data::loadXmlFile(const char* schemaDirectory, const std::string& fileName) {
    return load(schemaDirectory, parseFile(fileName));
}

bool zv_plintor_data::loadXmlStream(const char* schemaDirectory, zv_input_string_stream* stream) {
    return load(schemaDirectory, parseStream(stream));
}

// A holder that has failed once stays invalid, so each load has a new one. After a failure it is
// an empty one, which leaves no document to save: a document that did not load whole, such as
// one that could not be validated, would be saved without the entries that were not read.
bool zv_plintor_data::load(const char* schemaDirectory, const Parse& parse) {
    const std::string directory = directoryText(schemaDirectory);
    ParsedDocument document = parseDocument(*getErrorHandler(), kProjectStream,
                                            schemaLocation(kDocumentSchemas, directory), parse);
    if (document.parsed) {
        xml_ = std::move(document.xml);
        readDocument(directory);
    } else {
        // Only the holder is replaced on failure; the fields read by an earlier load stay
        // available.
        xml_ = std::make_unique<zv_XMLHelper>(getErrorHandler());
    }
    return document.parsed;
}

void zv_plintor_data::readDocument(const std::string& schemaDirectory) {
    const zv_XMLElement root = xml_->getRootElement();
    if (root.isNull()) {
        return;
    }
    plintorVersion_ = xml_->getAttributeString(root, "plintorVersion");
    experimentType_ = xml_->getAttributeInt(root, "experimentType", /*required=*/false, 1);
    const zv_XMLElement dataset = xml_->getChildElement(root, "dataset");
    readQuantitation(dataset);
    readConfiguration(root);
    readServer(root);
    readSearches(dataset, schemaDirectory);
}

void zv_plintor_data::readQuantitation(const zv_XMLElement& dataset) {
    const zv_XMLElement quantitation = xml_->getChildElement(dataset, "Quantitation");
    if (quantitation.isNull()) {
        return;
    }
    // The counter is the number that the next `addQuant` will hand out, not the count of the
    // results.
    nextStreamNumber_ = xml_->getAttributeInt(quantitation, "counter", /*required=*/true, 0);
    readRecords(*xml_, quantitation, "QuantResult", quants_,
                [this](zv_plintor_data_quant& quant, const zv_XMLElement& element) {
                    quant.extractXml(*xml_, element);
                });
}

void zv_plintor_data::readConfiguration(const zv_XMLElement& root) {
    const zv_XMLElement config = xml_->getChildElement(root, "vorlexConfig");
    if (const zv_XMLElement dat = xml_->getChildElement(config, "vorlexdat"); !dat.isNull()) {
        // The project's copy replaces the last one rather than adding to it.
        datfile_ = zv_datfile();
        datfile_.read_buffer(getEscapedString(*xml_, dat, "Val", /*required=*/true).c_str());
    }
    // Each of the two files is replaced only if the document has it, so a document with rules
    // alone leaves `datfile_` as it is.
    if (const zv_XMLElement rules = xml_->getChildElement(config, "fragmentation_rules");
        !rules.isNull()) {
        fragRules_ = zv_fragrulesfile();
        fragRules_.read_buffer(getEscapedString(*xml_, rules, "Val", /*required=*/true).c_str());
    }
}

void zv_plintor_data::readServer(const zv_XMLElement& root) {
    const zv_XMLElement preferences =
        xml_->getChildElement(xml_->getChildElement(root, "plintorPreferences"), "preferences");
    const zv_XMLElement tab = xml_->getChildElement(preferences, "vorlexserverTab");
    if (tab.isNull()) {
        return;
    }
    // The chosen server is a position written as text. Empty text and negative numbers end the
    // read before the cast below, which would turn -1 into 4294967295.
    const std::string chosen = getEscapedString(*xml_, tab, "Default", /*required=*/true);
    const int number = kestrix_internal::toInt(chosen);
    if (chosen.empty() || number < 0) {
        return;
    }
    const zv_XMLElement server = xml_->getChildElement(xml_->getChildElement(tab, "VorlexServers"),
                                                       "Server", static_cast<unsigned>(number));
    if (server.isNull()) {
        return;
    }
    serverURL_ = getEscapedString(*xml_, server, "URL", /*required=*/true);
    serverVersion_ = getEscapedString(*xml_, server, "Version", /*required=*/true);
}

void zv_plintor_data::readSearches(const zv_XMLElement& dataset,
                                   const std::string& schemaDirectory) {
    const zv_XMLElement searches = xml_->getChildElement(dataset, "vorlexsearches");
    if (searches.isNull()) {
        return;
    }
    const zv_vorlexoptions& options = *datfile_.getVorlexOptions();
    bool first = true;
    readRecords(*xml_, searches, "VorlexSearch", searches_,
                [&](zv_plintor_data_search& search, const zv_XMLElement& element) {
                    search.extractXml(*xml_, element);
                    search.setMissingBlueOptionValues(
                        serverURL_, serverVersion_, options.getMinPepLenInPepSummary(),
                        options.isPercolatorUseProteins(), options.isPercolatorUseRT());
                    // The project keeps one quantitation method, taken from the first search
                    // alone. The flag drops even when that search has no method, so with three
                    // searches the second and third are not consulted.
                    if (first) {
                        readQuantMethod(search.getQuantMethodXml(), schemaDirectory);
                        first = false;
                    }
                });
}

// Problems of the method's text stay with the configuration read here, not with the project.
void zv_plintor_data::readQuantMethod(const std::string& methodText,
                                      const std::string& schemaDirectory) {
    if (methodText.empty()) {
        return;
    }
    zv_quant_configfile config;
    config.setSchemaFileName(schemaLocation(kMethodSchemas, schemaDirectory).c_str());
    config.read_buffer(methodText.c_str());
    // Exactly one method is accepted; none or two leave `quantMethod_` as it was. Methods count
    // from 0 here, unlike searches and quantitations.
    if (config.getNumberOfMethods() == 1) {
        quantMethod_.copyFrom(config.getMethodByNumber(0));
    }
}

// Writes the held document rather than building one from the fields, which keeps the parts that
// this class does not read. Of the fields, only the quantitations and their counter go back into
// it.
bool zv_plintor_data::saveXmlFile(const char* /*schemaDirectory*/, const std::string& fileName) {
    // The mark precedes the edits, so a fatal error recorded while the quantitation element is
    // rebuilt counts against the save even if the list was invalid before.
    const FatalErrorMark mark(*getErrorHandler());
    const zv_XMLElement dataset = xml_->getChildElement(xml_->getRootElement(), "dataset");
    // No dataset means no usable document, as after a failed load or in a new copy; nothing is
    // written then.
    if (dataset.isNull()) {
        return false;
    }
    writeQuantitation(dataset);
    return mark.succeeded(xml_->saveToFile(fileName), *getErrorHandler());
}

void zv_plintor_data::writeQuantitation(const zv_XMLElement& dataset) {
    // The old list is removed whole before a new one is made, so saving twice does not double the
    // entries; a dataset without one is accepted.
    if (zv_XMLElement old = xml_->findChildElement(dataset, "Quantitation"); !old.isNull()) {
        xml_->removeChildElement(dataset, old);
    }
    // Elements made from here on take the dataset's namespace. The object needs a name: a
    // temporary would restore the old namespace at the end of this statement.
    const NamespaceScope scope(*xml_, xml_->getElementNamespaceURI(dataset));
    const zv_XMLElement quantitation = xml_->createChildElement(dataset, "Quantitation");
    for (const zv_plintor_data_quant& quant : quants_) {
        const zv_XMLElement result = xml_->createChildElement(quantitation, "QuantResult");
        xml_->setValue(result, "TaskID", quant.taskId_, /*asAttribute=*/true);
        xml_->setValueInt(result, "projectStream", quant.streamNumber_, /*asAttribute=*/true);
    }
    // Written back so that numbers handed out since the load are not used again after the next
    // one.
    xml_->setValueInt(quantitation, "counter", nextStreamNumber_, /*asAttribute=*/true);
}

// With the counter at 5, the new entry gets 5 and the counter becomes 6; its results then belong
// to stream 3005 and its cache to 8005. The document itself changes only at the next
// `saveXmlFile`.
int zv_plintor_data::addQuant(const std::string& taskId) {
    const int number = nextStreamNumber_;
    nextStreamNumber_ = streamNumberPlus(number, 1);
    quants_.emplace_back(taskId, number);
    return number;
}

std::vector<std::string> zv_plintor_data::getRequiredSchemaFileNames() {
    return {std::begin(kRequiredSchemaFiles), std::end(kRequiredSchemaFiles)};
}

std::string zv_plintor_data::getPlintorProjectStreamName() {
    return std::string(kProjectStream);
}

std::int64_t zv_plintor_data::getPlintorResfileTimestamp() {
    return kResfileTimestamp;
}

} // namespace zentavo
