#include "kestrix/server_config/databases.hpp"

#include "server_config/database_types.hpp"
#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/section_source.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr std::size_t kMaxNameLength = 159;
constexpr std::size_t kMaxPathLength = 255;
constexpr std::size_t kTypeLength = 2;

/// The numbers that follow the name, the path and the type. Only the last may be missing.
enum NumberField {
    kFourthField,
    kFifthField,
    kMemoryMap,
    kNoBlastIndex, // Inverted in the file: 0 means that there are BLAST index files.
    kThreads,
    kLockMemory,
    kLocalRefFile,
    kAccessionRule,
    kDescriptionRule,
    kAccessionRefRule,
    kTaxonomyRule,
    kNumberFields
};

constexpr int kNoTaxonomyRule = -1;

/// Takes a word as `scanf` does: what exceeds the width is left for the next field.
std::string_view takeLimitedWord(std::string_view& rest, std::size_t width) {
    rest = trimLeft(rest);
    const std::string_view word = rest.substr(0, std::min(width, rest.find_first_of(kWhiteSpace)));
    rest.remove_prefix(word.size());
    return word;
}

void appendComment(std::string& comments, std::string_view line) {
    if (!comments.empty())
        comments += '\n';
    comments += line;
}

} // namespace

void zv_databaseoptions::copyFrom(const zv_databaseoptions* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_databaseoptions::setName(const char* name) {
    assignSingleLine(name_, name);
}

void zv_databaseoptions::setPath(const char* path) {
    assignSingleLine(path_, path);
}

void zv_databaseoptions::setDBType(int type) {
    type_ = hasIndex(kDatabaseTypeWords, type) ? static_cast<DATABASE_TYPE>(type) : AA;
}

bool zv_databaseoptions::readFields(std::string_view line) {
    name_ = takeLimitedWord(line, kMaxNameLength);
    path_ = takeLimitedWord(line, kMaxPathLength);
    setDBType(indexIgnoringCase(kDatabaseTypeWords, takeLimitedWord(line, kTypeLength)));

    std::array<int, kNumberFields> numbers{};
    for (int field = 0; field < kNumberFields; ++field) {
        const auto number = readInteger(line);
        if (!number && field != kTaxonomyRule)
            return false;
        numbers[field] = number ? number.value : kNoTaxonomyRule;
        line.remove_prefix(number.length);
    }

    fourthField_ = numbers[kFourthField];
    fifthField_ = numbers[kFifthField];
    accessionRule_ = numbers[kAccessionRule];
    descriptionRule_ = numbers[kDescriptionRule];
    if (type_ == SL)
        return true;

    memoryMapFiles_ = numbers[kMemoryMap] == 1;
    blastIndexFiles_ = numbers[kNoBlastIndex] == 0;
    threads_ = numbers[kThreads];
    lockMemory_ = numbers[kLockMemory] == 1;
    localRefFile_ = numbers[kLocalRefFile] == 1 && !blastIndexFiles_;
    accessionRefRule_ = numbers[kAccessionRefRule];
    taxonomyRule_ = blastIndexFiles_ ? kNoTaxonomyRule : numbers[kTaxonomyRule];
    return true;
}

std::string zv_databaseoptions::getStringValue() const {
    if (name_.empty())
        return {};
    const std::array<int, kNumberFields> numbers{
        fourthField_,     fifthField_,       memoryMapFiles_, !blastIndexFiles_,
        threads_,         lockMemory_,       localRefFile_,   accessionRule_,
        descriptionRule_, accessionRefRule_, taxonomyRule_};
    return concat(path_, '\t', kDatabaseTypeWords[type_], '\t', joinIntegers(numbers, "\t"));
}

zv_databases::zv_databases() {
    setDefaultDelimiter("\t");
}

void zv_databases::defaultValues() {
    *this = {};
}

void zv_databases::copyFrom(const zv_databases* right) {
    if (right != nullptr)
        *this = *right;
}

int zv_databases::getNumberOfDatabases() const {
    return countOf(databases_);
}

const zv_databaseoptions* zv_databases::getDatabase(int index) const {
    return pointerAt(databases_, index);
}

int zv_databases::findDatabase(const char* name, bool includeInactive) const {
    if (viewOf(name).empty())
        return -1;
    int index = 0;
    for (const zv_databaseoptions& database : databases_) {
        if (database.name_ == name && (database.active_ || includeInactive))
            return index;
        ++index;
    }
    return -1;
}

/// The reader drops the second of two databases whose names differ at most in letter case.
bool zv_databases::isNameTaken(const std::string& name, const zv_databaseoptions* except) const {
    return std::ranges::any_of(databases_, [&](const zv_databaseoptions& other) {
        return &other != except && equalsIgnoringCase(other.name_, name);
    });
}

void zv_databases::appendDatabase(const zv_databaseoptions* database) {
    if (database != nullptr)
        appendDatabase(*database, database->getStringValue());
}

void zv_databases::appendDatabase(const zv_databaseoptions& database,
                                  const std::string& valueText) {
    if (isNameTaken(database.name_))
        return;
    databases_.push_back(database);
    setPropValStringByName(database.name_.c_str(), valueText.c_str());
}

bool zv_databases::updateDatabaseByName(const char* name, zv_databaseoptions database) {
    return updateDatabaseByNumber(findDatabase(name, /*includeInactive=*/true),
                                  std::move(database));
}

bool zv_databases::updateDatabaseByNumber(int index, zv_databaseoptions database) {
    zv_databaseoptions* entry = pointerAt(databases_, index);
    if (entry == nullptr || isNameTaken(database.name_, entry))
        return false;
    *entry = std::move(database);
    setPropertyName(index, entry->name_.c_str());
    setPropValStringByNumber(index, entry->getStringValue().c_str());
    return true;
}

bool zv_databases::deleteDatabaseByName(const char* name) {
    bool deleted = false;
    while (deleteDatabaseByNumber(findDatabase(name, /*includeInactive=*/true)))
        deleted = true;
    return deleted;
}

bool zv_databases::deleteDatabaseByNumber(int index) {
    if (!hasIndex(databases_, index))
        return false;
    databases_.erase(std::next(databases_.begin(), index));
    delPropByNumber(index);
    return true;
}

void zv_databases::clearDatabases() {
    databases_.clear();
    delPropStart("");
}

/// A commented-out line is an inactive database if it has all the fields, and otherwise a comment.
void zv_databases::read(SectionSource& source) {
    std::string comments;
    while (const auto rawLine = source.nextLine()) {
        const std::string_view line = trimLineEnd(*rawLine);
        std::string_view fields = line;
        zv_databaseoptions database;
        database.active_ = !consumePrefix(fields, "#");
        fields = trimLeft(fields, kBlanks);

        if (line.starts_with("##")) {
            appendComment(comments, line);
        } else if (isBlankLine(fields)) {
            appendComment(comments, "");
        } else if (database.readFields(fields)) {
            database.comments_ = std::exchange(comments, {});
            takeLimitedWord(fields, kMaxNameLength);
            appendDatabase(database, std::string(trimLeft(fields, kBlanks)));
        } else if (database.active_) {
            source.report(zv_errs::ERR_KTX_IN_VORLEX_DAT_DB_SECT, database.name_);
        } else {
            appendComment(comments, line);
        }
    }
    followingComments_ = comments;
}

} // namespace zentavo
