#pragma once

#include "kestrix/config/custom_property.hpp"
#include "kestrix/http/connection_settings.hpp"
#include "kestrix/logging/errors.hpp"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {
class zv_filesource;
}

namespace zentavo {

/// One choice of species that a search can be limited to, such as "Mammals without man".
///
/// Every species, and every group of species, has a number in the NCBI taxonomy: its taxonomy ID.
/// A choice selects what descends from an included ID and from no excluded one; see
/// zv_taxonomytree::isIncludedIn(). IDs are indexed from 0, and an index out of range reads as 0.
class zv_taxonomychoice : public zv_customproperty {
public:
    zv_taxonomychoice();

    void defaultValues();
    void copyFrom(const zv_taxonomychoice* right);

    /// A title that was read keeps its leading blanks. One with a line break is ignored.
    std::string getTitle() const { return title_; }
    void setTitle(const char* title);

    int getNumberOfIncludeTaxonomies() const;
    int getIncludeTaxonomy(int index) const;
    void appendIncludeTaxonomy(int id);
    void clearIncludeTaxonomies();

    int getNumberOfExcludeTaxonomies() const;
    int getExcludeTaxonomy(int index) const;
    void appendExcludeTaxonomy(int id);
    void clearExcludeTaxonomies();

private:
    friend class zv_taxonomyfile;

    void writeIds(const char* key, const std::vector<int>& ids);

    std::string title_;
    std::vector<int> included_;
    std::vector<int> excluded_;
};

/// The file that lists the choices of species, "../config/taxonomy" by default:
///
///     Title:Mammals without man
///     Include: 40674
///     Exclude: 9606
///     *
///
/// Problems are recorded in the object; the entries before one that ends the reading are kept.
/// Comments survive reading and saving. Const members may be called from several threads.
class zv_taxonomyfile : public zv_errors {
public:
    zv_taxonomyfile();

    /// Reads a local file or, given the URL of a server's cgi folder, that server's file.
    explicit zv_taxonomyfile(const char* fileName,
                             const zv_connection_settings* settings = nullptr);

    /// Drops the entries, comments and errors; keeps the file name and the connection settings.
    void defaultValues();
    void copyFrom(const zv_taxonomyfile* right);

    std::string getFileName() const { return fileName_; }
    void setFileName(const char* fileName);

    zv_connection_settings getConnectionSettings() const { return settings_; }
    void setConnectionSettings(const zv_connection_settings& settings) { settings_ = settings; }

    void read_file();
    void read_buffer(const char* text);

    /// Replaces the local file. A failure is recorded and leaves the old file as it was.
    void save_file();

    int getNumberOfEntries() const;

    /// The entry at `index`, counted from 0, or null. It stays this object's own, and lives until
    /// the entries are cleared or replaced.
    const zv_taxonomychoice* getEntryByNumber(int index) const;

    /// The first entry with this title, whatever its letter case, or null.
    const zv_taxonomychoice* getEntryByName(const char* title) const;

    /// Appends a copy.
    void appendEntry(const zv_taxonomychoice* entry);
    void clearEntries() { entries_.clear(); }

private:
    void read_internal(kestrix_internal::zv_filesource& source);
    bool readEntry(kestrix_internal::zv_filesource& source, std::string_view titleLine);

    std::deque<zv_taxonomychoice> entries_;
    std::string fileName_;
    /// Block i stands before entry i; one more may follow the last entry.
    std::vector<std::string> commentBlocks_;
    zv_connection_settings settings_;
};

} // namespace zentavo
