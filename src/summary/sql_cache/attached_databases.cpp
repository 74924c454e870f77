#include "summary/sql_cache/attached_databases.hpp"

#include "kestrix/results/results_database.hpp"
#include "results/database/database_state.hpp"
#include "results/database/statements.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

AttachedVxqs::AttachedVxqs(const zentavo::zv_vorlexresfile_vxq& resultsFile,
                           std::shared_ptr<zv_sqlpp11_connection> connection)
    : resultsFile_(resultsFile), connection_(std::move(connection)) {
    byIndex_.reserve(zv_peptidesumsql::kMaxAttached);
}

std::string AttachedVxqs::aliasOf(int fileIndex) {
    return "vxq_db_" + std::to_string(fileIndex);
}

std::string AttachedVxqs::readOnlyUri(const std::string& path) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            uri += '%';
            uri += kDigits[static_cast<unsigned char>(c) >> 4];
            uri += kDigits[static_cast<unsigned char>(c) & 0xf];
        } else {
            uri += c;
        }
    }
    // Read-only: a file that has gone is reported, not made anew and empty. A file in
    // write-ahead-log mode whose log holds nothing is read as the file's own connection reads it,
    // as one that does not change: otherwise SQLite needs a log and its index beside it, which a
    // reader must not make, and the statements that read the attached file fail with an input
    // and output error, so that no summary cache is made for it.
    return uri + (readingConfig(path).immutable ? "?mode=ro&immutable=1" : "?mode=ro");
}

void AttachedVxqs::detachLeastRecent() {
    const int oldest = recent_.back();
    connection_->execute("DETACH DATABASE " + sqlQuoted(aliasOf(oldest)));
    byIndex_.erase(oldest);
    recent_.pop_back();
}

std::string AttachedVxqs::getSchema(int fileIndex) {
    if (const auto known = byIndex_.find(fileIndex); known != byIndex_.end()) {
        recent_.splice(recent_.begin(), recent_, known->second);
        return aliasOf(fileIndex);
    }
    if (!connection_ || !connection_->ok())
        return {};
    const std::string path = resultsFile_.getFileName(fileIndex + 1);
    if (path.empty())
        return {};
    if (static_cast<int>(recent_.size()) >= zv_peptidesumsql::kMaxAttached)
        detachLeastRecent();
    const std::string alias = aliasOf(fileIndex);
    // Bound rather than quoted, so that no file name can change what the statement does.
    connection_->run("ATTACH DATABASE ? AS " + alias, {readOnlyUri(path)});
    connection_->execute("PRAGMA " + alias + ".locking_mode=EXCLUSIVE");
    if (!connection_->ok())
        return {};
    recent_.push_front(fileIndex);
    byIndex_[fileIndex] = recent_.begin();
    return alias;
}

void zv_peptidesumsql::attachResultsFiles() {
    const std::lock_guard lock(mutex_);
    // A statement may have attached files to this connection already: they stay as they are.
    if (!connection_)
        return;
    if (!attached_ || !attached_->isOn(*connection_))
        attached_ = std::make_shared<AttachedVxqs>(resultsFile_, connection_);
    libraryToReference_.clear();
    referenceToLibrary_.clear();
    const std::string schema = attached_->getSchema(0);
    if (schema.empty())
        return;
    for (auto row = connection_->run(statements::librariesByReference(schema)); row; row.next()) {
        const int library = static_cast<int>(row.integer(0));
        const int reference = static_cast<int>(row.integer(1));
        libraryToReference_[library] = reference;
        referenceToLibrary_[reference] = library;
    }
}

std::string zv_peptidesumsql::attachedSchema(int fileIndex) const {
    if (!connection_)
        return {};
    if (!attached_ || !attached_->isOn(*connection_))
        attached_ = std::make_shared<AttachedVxqs>(resultsFile_, connection_);
    return attached_->getSchema(fileIndex);
}

} // namespace kestrix_internal
