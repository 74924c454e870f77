#pragma once

#include "kestrix/config/custom_property.hpp"
#include "kestrix/server_config/database_type.hpp"

#include <list>
#include <string>
#include <string_view>

namespace kestrix_internal {
class SectionSource;
}

namespace zentavo {

/// One sequence database or spectral library that the server can search.
///
/// The file has no quoting, so a name or a path must not hold white space; the setters ignore a
/// text with a line break. The rule numbers refer to zv_parseoptions, the taxonomy rule to
/// zv_datfile::getTaxonomyRules().
class zv_databaseoptions {
public:
    /// The number of threads that leaves the choice to the server.
    static constexpr int NUM_THREADS_AUTO_DETECT = -1;

    void defaultValues() { *this = {}; }
    void copyFrom(const zv_databaseoptions* right);

    /// An inactive database is commented out in the file. A new object is inactive.
    bool isActive() const { return active_; }
    void setActive(bool value) { active_ = value; }

    std::string getName() const { return name_; }
    void setName(const char* name);

    /// The file name in the path may hold wildcards.
    std::string getPath() const { return path_; }
    void setPath(const char* path);

    /// AA, NA or SL; any other value is stored as AA.
    DATABASE_TYPE getDBType() const { return type_; }
    void setDBType(int type);

    bool isMemoryMapFiles() const { return memoryMapFiles_; }
    void setMemoryMapFiles(bool value) { memoryMapFiles_ = value; }

    bool isBlastIndexFiles() const { return blastIndexFiles_; }
    void setBlastIndexFiles(bool value) { blastIndexFiles_ = value; }

    int getNumberOfThreads() const { return threads_; }
    void setNumberOfThreads(int value) { threads_ = value; }

    bool isLockMemory() const { return lockMemory_; }
    void setLockMemory(bool value) { lockMemory_ = value; }

    /// Whether a file with the full annotation of each sequence lies beside the sequences.
    bool isLocalRefFile() const { return localRefFile_; }
    void setLocalRefFile(bool value) { localRefFile_ = value; }

    /// The rule that finds the accession (the identifier) in a sequence's title.
    int getAccessionZarovEuleIndex() const { return accessionRule_; }
    void setAccessionZarovEuleIndex(int value) { accessionRule_ = value; }

    int getDescriptionZarovEuleIndex() const { return descriptionRule_; }
    void setDescriptionZarovEuleIndex(int value) { descriptionRule_ = value; }

    /// The rule that finds the accession in the reference file.
    int getAccessionRefZarovEuleIndex() const { return accessionRefRule_; }
    void setAccessionRefZarovEuleIndex(int value) { accessionRefRule_ = value; }

    /// -1 if the line names none.
    int getTaxonomyZarovEuleIndex() const { return taxonomyRule_; }
    void setTaxonomyZarovEuleIndex(int value) { taxonomyRule_ = value; }

    /// The comment lines above the database's line, each with its "#", joined by LF.
    std::string getPreceedingComments() const { return comments_; }
    void setPreceedingComments(const std::string& comments) { comments_ = comments; }

private:
    friend class zv_databases;

    /// False if the line has too few fields; the name is set even then.
    bool readFields(std::string_view line);
    /// The line after the name.
    std::string getStringValue() const;

    bool active_ = false;
    std::string name_;
    std::string path_;
    DATABASE_TYPE type_ = AA;
    int fourthField_ = 1234; ///< These two mean nothing here, and are only carried along.
    int fifthField_ = 1;
    bool memoryMapFiles_ = true;
    bool blastIndexFiles_ = false;
    int threads_ = NUM_THREADS_AUTO_DETECT;
    bool lockMemory_ = false;
    bool localRefFile_ = false;
    int accessionRule_ = 0;
    int descriptionRule_ = 0;
    int accessionRefRule_ = 0;
    int taxonomyRule_ = 0;
    std::string comments_;
};

/// The Databases section of the main configuration file: a line for each database, indexed from 0.
///
/// Line i belongs to database i. It keeps the text it was read with until that database is
/// updated. Names are compared with regard to case, except by appendDatabase().
class zv_databases : public zv_customproperty {
public:
    zv_databases();

    void defaultValues();
    void copyFrom(const zv_databases* right);

    /// Whether the section is in the file. Only such a section is saved.
    bool isSectionAvailable() const { return sectionAvailable_; }
    void setSectionAvailable(bool value) { sectionAvailable_ = value; }

    int getNumberOfDatabases() const;

    /// Null if there is none. The entry stays this section's own, and lives until it is deleted.
    const zv_databaseoptions* getDatabase(int index) const;

    /// The index of the database, or -1.
    int findDatabase(const char* name, bool includeInactive = false) const;

    /// Appends a copy, unless a database of that name, in any letter case, exists.
    void appendDatabase(const zv_databaseoptions* database);

    /// Replace a database, its name included. False if there is no such database, or if another
    /// has the new name in any letter case.
    bool updateDatabaseByName(const char* name, zv_databaseoptions database);
    bool updateDatabaseByNumber(int index, zv_databaseoptions database);

    /// False if there is no such database.
    bool deleteDatabaseByName(const char* name);
    bool deleteDatabaseByNumber(int index);
    void clearDatabases();

private:
    friend class zv_datfile;

    void read(kestrix_internal::SectionSource& source);
    bool isNameTaken(const std::string& name, const zv_databaseoptions* except = nullptr) const;
    void appendDatabase(const zv_databaseoptions& database, const std::string& valueText);

    bool sectionAvailable_ = false;
    std::list<zv_databaseoptions> databases_;
    std::string followingComments_;
};

} // namespace zentavo
