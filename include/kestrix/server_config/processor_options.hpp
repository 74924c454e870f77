#pragma once

#include "kestrix/config/custom_property.hpp"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {
class SectionSource;
}

namespace zentavo {

class zv_databases;

/// The processor that each search thread of one database runs on.
class zv_dbprocessors {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_dbprocessors* right);

    /// The name of the database. One with a line break is ignored.
    std::string getName() const { return name_; }
    void setName(const char* name);

    int getNumberOfThreads() const;

    /// Threads are indexed from 0; an index out of range reads as 0.
    int getThreadProcessorID(int index) const;
    void appendThreadProcessorID(int id) { processorIds_.push_back(id); }
    void clearThreads() { processorIds_.clear(); }

private:
    friend class zv_processoroptions;

    std::string getStringValue() const;

    std::string name_;
    std::vector<int> processorIds_;
};

/// The Processors section of the main configuration file: the processors that the server may use,
/// and those of each database. Both lists are indexed from 0. Nothing compares them with each
/// other or with the machine.
class zv_processoroptions : public zv_customproperty {
public:
    zv_processoroptions();

    void defaultValues();
    void copyFrom(const zv_processoroptions* right);

    /// Whether the section is in the file. Only such a section is saved.
    bool isSectionAvailable() const { return sectionAvailable_; }
    void setSectionAvailable(bool value) { sectionAvailable_ = value; }

    int getNumberOfProcessors() const;

    /// An index out of range reads as 0.
    int getProcessor(int index) const;
    void appendProcessor(int id);
    void clearProcessors();

    int getNumberOfDatabases() const;

    /// Null if there is none. The entry stays this section's own, and lives until it is cleared.
    const zv_dbprocessors* getDatabase(int index) const;

    /// Appends a copy. An existing line for the same name is rewritten.
    void appendDatabase(const zv_dbprocessors* database);
    void clearDatabases();

private:
    friend class zv_datfile;

    void read(kestrix_internal::SectionSource& source, const zv_databases& databases);
    void readDatabaseLine(std::string_view line, kestrix_internal::SectionSource& source,
                          const zv_databases& databases);

    bool sectionAvailable_ = false;
    std::vector<int> processors_;
    std::deque<zv_dbprocessors> databases_;
};

} // namespace zentavo
