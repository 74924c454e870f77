// What every format of results file shares: schema locations, errors and progress.

#include "kestrix/results/results_file.hpp"

#include "kestrix/results/search_params.hpp"
#include "kestrix/system/progress_info.hpp"
#include "platform/numbers.hpp"
#include "results/embedded_cache.hpp"
#include "results/keep_alive.hpp"
#include "results/search_params_record.hpp"
#include "xml/namespaces.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

namespace {

using SchemaLocations = std::array<std::string, zv_vorlexresfilebase::XML_SCHEMA_LAST>;

SchemaLocations schemaLocationsIn(std::string folder) {
    if (!folder.empty() && !folder.ends_with('/') && !folder.ends_with('\\'))
        folder += '/';
    const auto fileOf = [&](std::string_view schema) {
        return folder.empty() ? defaultSchemaPath(schema) : concat(folder, schema, ".xsd");
    };
    const auto locationOf = [&](std::string_view schema) {
        return concat(schemaNamespace(schema), ' ', fileOf(schema));
    };
    SchemaLocations locations;
    locations[zv_vorlexresfilebase::XML_SCHEMA_QUANTITATION] =
        concat(locationOf("quantitation_1"), ' ', locationOf("quantitation_2"));
    locations[zv_vorlexresfilebase::XML_SCHEMA_UNIMOD] =
        concat(kUnimodNamespace, ' ', fileOf("unimod_2"));
    locations[zv_vorlexresfilebase::XML_SCHEMA_DIRECTORY] = folder;
    locations[zv_vorlexresfilebase::XML_SCHEMA_CROSSLINKING] = locationOf("crosslinking_1");
    return locations;
}

/// A missing component is -1. One that is no number is 0, and those after it are missing.
std::array<int, 3> versionComponents(std::string_view version) {
    const std::string words = replaceAll(version, ".", " ");
    std::string_view rest = words;
    std::array<int, 3> components = {-1, -1, -1};
    for (int& component : components) {
        if (trimLeft(rest).empty())
            break;
        const auto number = readInteger(rest);
        component = number.value;
        if (!number)
            break;
        rest.remove_prefix(number.length);
    }
    return components;
}

} // namespace

zv_vorlexresfilebase::zv_vorlexresfilebase(const char* fileName, int keepAliveInterval,
                                           const char* keepAliveText, unsigned int flags,
                                           const char* cacheDirectory,
                                           const char* XMLschemaFilePath,
                                           zv_progress_info* progress)
    : fileName_(viewOf(fileName)), flags_(flags), cacheDirectory_(viewOf(cacheDirectory)),
      schemaLocations_(schemaLocationsIn(std::string(viewOf(XMLschemaFilePath)))),
      params_(new zv_searchparams(std::make_shared<zv_searchparams_nil>())),
      keepAlive_(std::make_unique<KeepAlive>(keepAliveInterval, viewOf(keepAliveText), fileName_)),
      embedded_(std::make_unique<EmbeddedCache>()), progress_(progress) {}

zv_vorlexresfilebase::~zv_vorlexresfilebase() = default;

std::string zv_vorlexresfilebase::getKestrixVersion() {
    return "3.1.0.0";
}

void zv_vorlexresfilebase::loadSearchParameters() {
    *params_ = zv_searchparams(*this);
}

bool zv_vorlexresfilebase::versionGreaterOrEqual(int major, int minor, int patch) const {
    return versionComponents(getVorlexVer()) >= std::array{major, minor, patch};
}

std::vector<int> zv_vorlexresfilebase::getPMFqueriesUsed() const {
    const std::string list = getHeaderValue("pmf_queries_used");
    std::vector<int> queries;
    for (const std::string_view piece : split(list, ',')) {
        if (const auto query = readInteger(piece))
            queries.push_back(query.value);
    }
    return queries;
}

std::string zv_vorlexresfilebase::getXMLschemaFilePath(XML_SCHEMA kind) const {
    return kind >= 0 && kind < XML_SCHEMA_LAST ? schemaLocations_[kind] : std::string();
}

bool zv_vorlexresfilebase::setXMLschemaFilePath(XML_SCHEMA kind, const char* value) {
    if (kind < 0 || kind >= XML_SCHEMA_LAST)
        return false;
    schemaLocations_[kind] = viewOf(value);
    return true;
}

void zv_vorlexresfilebase::vsetError(int code, std::va_list arguments) const {
    getErrorHandler()->vsetError(code, arguments, "", -1);
}

void zv_vorlexresfilebase::appendErrors(zv_errs& other) const {
    if (&other == getErrorHandler())
        return;
    getErrorHandler()->appendErrors(other);
    other.clearAllErrors();
}

int zv_vorlexresfilebase::getNumberOfErrors() const {
    return getErrorHandler()->getNumberOfErrors();
}

int zv_vorlexresfilebase::getErrorNumber(int entry) const {
    return getErrorHandler()->getErrorNumber(entry);
}

std::string zv_vorlexresfilebase::getErrorString(int entry) const {
    return getErrorHandler()->getErrorString(entry);
}

bool zv_vorlexresfilebase::isErrorAlreadyPresent(int code) const {
    for (int entry = getNumberOfErrors(); entry >= 1; --entry) {
        if (getErrorNumber(entry) == code)
            return true;
    }
    return false;
}

std::string zv_vorlexresfilebase::getErrorInfoAsString(int entry) const {
    if (entry < 1 || entry > getNumberOfErrors())
        return {};
    return concat(std::to_string(getErrorNumber(entry)), ':',
                  std::to_string(getErrorHandler()->getErrorRepeats(entry)), ':',
                  getErrorHandler()->getErrorText(entry));
}

bool zv_vorlexresfilebase::setErrorInfoFromString(const std::string& text) const {
    if (std::ranges::count(text, ':') < 2)
        return false;
    std::string_view rest = text;
    const int code = toInt(takeField(rest, ':'));
    const int repeats = toInt(takeField(rest, ':'));
    if (!isErrorAlreadyPresent(code))
        getErrorHandler()->appendError(code, repeats, std::string(rest));
    return true;
}

void zv_vorlexresfilebase::prepareKeepAlive(const char* text, bool resetTimes) {
    keepAlive_->prepare(viewOf(text), resetTimes);
}

int zv_vorlexresfilebase::keepAliveInterval() const {
    return keepAlive_->interval();
}

std::string zv_vorlexresfilebase::keepAliveText() const {
    return keepAlive_->text();
}

void zv_vorlexresfilebase::resetKeepAlive(int interval, const char* text, bool propagate,
                                          bool resetTimes) {
    keepAlive_->configure(interval, viewOf(text));
    if (propagate)
        propagateKeepAlive(interval, text, propagate, resetTimes);
    prepareKeepAlive(text, resetTimes);
}

bool zv_vorlexresfilebase::outputKeepAlive(KA_TASK task, int percent, const char* accession,
                                           int hit, int query) const {
    keepAlive_->record(task, percent, viewOf(accession), hit, query);
    if (task == KA_CREATEINDEX_CI || task == KA_READFILE_RF) {
        if (progress_ != nullptr)
            progress_->updateProgress(percent, 100);
    } else if (summaryProgress_ != nullptr) {
        // Each task has an equal share of the summary's range.
        summaryProgress_->updateProgress(std::int64_t{task} * 100 / KA_LAST + percent / KA_LAST,
                                         100);
    }
    return outputKeepAlive();
}

bool zv_vorlexresfilebase::outputKeepAlive() const {
    return keepAlive_->writeIfDue();
}

void zv_vorlexresfilebase::getKeepAlive(KA_TASK& task, int& percent, std::string& accession,
                                        int& hit, int& query, std::string& keepAliveText) const {
    const KeepAlive::Report report = keepAlive_->lastReport(keepAliveText);
    task = report.task;
    percent = report.percent;
    accession = report.accession;
    hit = report.hit;
    query = report.query;
}

void zv_vorlexresfilebase::prepareSummaryProgress() {
    if (progress_ == nullptr)
        return;
    // The sub-tasks are part of the tree that the caller handed over to be updated.
    summaryProgress_ = const_cast<zv_progress_info*>(progress_->getSubtaskProgress(1));
    if (summaryProgress_ == nullptr)
        summaryProgress_ = progress_->addSubtask("Creating peptide summary", 100);
}

zv_progress_info* zv_vorlexresfilebase::getProgressInfo(bool summary) const {
    return summary ? summaryProgress_ : progress_;
}

} // namespace zentavo
