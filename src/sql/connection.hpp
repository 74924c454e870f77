#pragma once

#include <functional>
#include <memory>
#include <string>

struct sqlite3;

namespace kestrix_internal {

/// An open SQLite database, closed with the object. One thread at a time may use it.
class SqlConnection {
public:
    /// Opens the file for reading and writing, and creates it if it is missing. After a failure,
    /// `errorMessage` tells why until the connection is closed.
    bool open(const std::string& path);

    /// False if unfinished statements keep the database open.
    bool close();

    /// Runs the statements of `sql` up to the first that fails, and drops their rows.
    bool execute(const std::string& sql);

    /// SQLite's words for the latest failure.
    std::string errorMessage() const;

    bool isInTransaction() const;

    /// For SQL from outside: from now on a statement fails if it reaches for another file, for
    /// native code or for a setting of the whole process. A change of journal mode is ignored.
    void confineToOwnFile();

    /// Makes a running statement fail soon after `shouldStop` gives true.
    void interruptWhen(std::function<bool()> shouldStop);

    sqlite3* handle() const { return handle_.get(); }

private:
    struct Closer {
        void operator()(sqlite3* handle) const;
    };

    std::unique_ptr<std::function<bool()>> shouldStop_;
    std::unique_ptr<sqlite3, Closer> handle_;
};

} // namespace kestrix_internal
