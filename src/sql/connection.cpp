#include "sql/connection.hpp"

#include "platform/text.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace kestrix_internal {
namespace {

constexpr int kInstructionsBetweenChecks = 10000;

constexpr std::string_view kProcessWidePragmas[] = {"temp_store_directory", "data_store_directory",
                                                    "hard_heap_limit", "soft_heap_limit"};

int authorizeOwnFileOnly(void*, int action, const char* subject, const char*, const char*,
                         const char*) {
    // VACUUM INTO attaches its target too. A plain VACUUM attaches a scratch file with an empty
    // name, whereas a name that is still to be computed comes as null.
    if (action == SQLITE_ATTACH)
        return subject && *subject == '\0' ? SQLITE_OK : SQLITE_DENY;
    // Other journals are files of their own, which may be left behind with a part of the data.
    if (action == SQLITE_PRAGMA && equalsIgnoringCase(viewOf(subject), "journal_mode"))
        return SQLITE_IGNORE;
    const auto isSubject = [subject](std::string_view pragma) {
        return equalsIgnoringCase(viewOf(subject), pragma);
    };
    return action == SQLITE_PRAGMA && std::ranges::any_of(kProcessWidePragmas, isSubject)
               ? SQLITE_DENY
               : SQLITE_OK;
}

} // namespace

void SqlConnection::Closer::operator()(sqlite3* handle) const {
    sqlite3_close_v2(handle);
}

bool SqlConnection::open(const std::string& path) {
    sqlite3* handle = nullptr;
    const int result =
        sqlite3_open_v2(path.c_str(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    handle_.reset(handle);
    return result == SQLITE_OK;
}

bool SqlConnection::close() {
    if (sqlite3_close(handle()) != SQLITE_OK)
        return false;
    static_cast<void>(handle_.release());
    return true;
}

bool SqlConnection::execute(const std::string& sql) {
    return sqlite3_exec(handle(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SqlConnection::errorMessage() const {
    return sqlite3_errmsg(handle());
}

bool SqlConnection::isInTransaction() const {
    return handle_ && sqlite3_get_autocommit(handle()) == 0;
}

void SqlConnection::confineToOwnFile() {
    sqlite3_set_authorizer(handle(), authorizeOwnFileOnly, nullptr);
    // Debian's build enables both, and either lets SQL name code to run.
    sqlite3_db_config(handle(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(handle(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
}

void SqlConnection::interruptWhen(std::function<bool()> shouldStop) {
    shouldStop_ = std::make_unique<std::function<bool()>>(std::move(shouldStop));
    sqlite3_progress_handler(
        handle(), kInstructionsBetweenChecks,
        [](void* test) -> int { return (*static_cast<std::function<bool()>*>(test))(); },
        shouldStop_.get());
}

} // namespace kestrix_internal
