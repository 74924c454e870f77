#include "kestrix/server_config/processor_options.hpp"

#include "kestrix/server_config/databases.hpp"
#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/section_source.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kProcessorSetKey = "ProcessorSet";

/// Elsewhere "=" is no delimiter. Here it must be one, or no setter would find its line again.
void keepAssignment(zv_customproperty& section, std::string_view line) {
    const std::size_t endOfName = line.find_first_of(" \t=");
    if (isCommentOrBlank(line) || endOfName == std::string_view::npos || line[endOfName] != '=')
        return keepLine(section, line);
    const std::string name(line.substr(0, endOfName));
    const std::string value(line.substr(endOfName + 1));
    section.appendProperty(name.c_str(), value.c_str(), "=");
}

} // namespace

void zv_dbprocessors::copyFrom(const zv_dbprocessors* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_dbprocessors::setName(const char* name) {
    assignSingleLine(name_, name);
}

int zv_dbprocessors::getNumberOfThreads() const {
    return countOf(processorIds_);
}

int zv_dbprocessors::getThreadProcessorID(int index) const {
    return valueAt(processorIds_, index);
}

std::string zv_dbprocessors::getStringValue() const {
    return joinIntegers(processorIds_);
}

zv_processoroptions::zv_processoroptions() {
    setDefaultDelimiter("=");
}

void zv_processoroptions::defaultValues() {
    *this = {};
}

void zv_processoroptions::copyFrom(const zv_processoroptions* right) {
    if (right != nullptr)
        *this = *right;
}

int zv_processoroptions::getNumberOfProcessors() const {
    return countOf(processors_);
}

int zv_processoroptions::getProcessor(int index) const {
    return valueAt(processors_, index);
}

void zv_processoroptions::appendProcessor(int id) {
    processors_.push_back(id);
    setOnlyLine(*this, kProcessorSetKey, joinIntegers(processors_));
}

void zv_processoroptions::clearProcessors() {
    processors_.clear();
    delProp(kProcessorSetKey);
}

int zv_processoroptions::getNumberOfDatabases() const {
    return countOf(databases_);
}

const zv_dbprocessors* zv_processoroptions::getDatabase(int index) const {
    return pointerAt(databases_, index);
}

void zv_processoroptions::appendDatabase(const zv_dbprocessors* database) {
    if (database == nullptr)
        return;
    databases_.push_back(*database);
    setPropValStringByName(database->name_.c_str(), database->getStringValue().c_str());
}

void zv_processoroptions::clearDatabases() {
    for (const zv_dbprocessors& database : databases_)
        delProp(database.name_.c_str());
    databases_.clear();
}

void zv_processoroptions::read(SectionSource& source, const zv_databases& databases) {
    while (const auto rawLine = source.nextLine()) {
        keepAssignment(*this, *rawLine);
        std::string_view line = trimLineEnd(*rawLine);
        if (consumePrefixIgnoringCase(line, kProcessorSetKey)) {
            for (const std::string_view id : splitWords(skip(line, 1), ", \r\n"))
                processors_.push_back(toInt(id));
        } else if (!isCommentOrBlank(line)) {
            readDatabaseLine(line, source, databases);
        }
    }
}

void zv_processoroptions::readDatabaseLine(std::string_view line, SectionSource& source,
                                           const zv_databases& databases) {
    std::string_view ids = line;
    zv_dbprocessors entry;
    entry.name_ = takeWord(ids, " =");
    const zv_databaseoptions* database =
        databases.getDatabase(databases.findDatabase(entry.name_.c_str()));
    if (database == nullptr) {
        source.report(zv_errs::ERR_KTX_INVALID_PROCESSOR_LINE,
                      line.substr(0, line.size() - ids.size()));
        return;
    }

    // One ID more than there are threads passes; existing files may rely on that.
    const int threads = database->getNumberOfThreads();
    for (const std::string_view id : splitWords(ids, "=, \r\n")) {
        if (!entry.processorIds_.empty() && entry.getNumberOfThreads() > threads) {
            source.errors().setError(zv_errs::ERR_KTX_TOO_MANY_TH_PROCESSORS, source.fileName(),
                                     threads, entry.name_);
            break;
        }
        entry.appendThreadProcessorID(toInt(id));
    }
    databases_.push_back(std::move(entry));
}

} // namespace zentavo
