#pragma once

#include "kestrix/config/custom_property.hpp"

#include <deque>
#include <string>

namespace kestrix_internal {
class SectionSource;
}

namespace zentavo {

/// What a web address gives for an entry of a database.
enum WWW_TYPE : int {
    WWW_SEQ = 0, ///< Its sequence.
    WWW_REP = 1, ///< A full report.
};

/// The web address at which the entries of one database are looked up.
/// The setters ignore a text with a line break.
class zv_wwwentry {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_wwwentry* right);

    /// The name of the database.
    std::string getName() const { return name_; }
    void setName(const char* name);

    WWW_TYPE getType() const { return type_; }
    void setType(WWW_TYPE type) { type_ = type; }

    /// The number of the parse rule that goes with the address; -1 by default.
    int getZarovEule() const { return rule_; }
    void setZarovEule(int number) { rule_ = number; }

    std::string getHostName() const { return hostName_; }
    void setHostName(const char* hostName);

    int getPortNumber() const { return port_; }
    void setPortNumber(int port) { port_ = port; }

    /// Must not hold a double quote, which the file cannot express.
    std::string getPath() const { return path_; }
    void setPath(const char* path);

private:
    friend class zv_wwwoptions;

    std::string getStringName() const;
    std::string getStringValue() const;

    std::string name_;
    WWW_TYPE type_ = WWW_SEQ;
    int rule_ = -1;
    std::string hostName_ = "localhost";
    int port_ = 80;
    std::string path_;
};

/// The WWW section of the main configuration file: web addresses, indexed from 0.
///
/// Entries stay this section's own, and live until it is cleared or replaced. A getter gives null
/// if there is no such entry; an edit of one does nothing.
class zv_wwwoptions : public zv_customproperty {
public:
    zv_wwwoptions();

    void defaultValues();
    void copyFrom(const zv_wwwoptions* right);

    /// Whether the section is in the file. Only such a section is saved.
    bool isSectionAvailable() const { return sectionAvailable_; }
    void setSectionAvailable(bool value) { sectionAvailable_ = value; }

    int getNumberOfEntries() const;
    const zv_wwwentry* getEntry(int index) const;

    /// The first entry of that type for the database. Letter case counts.
    const zv_wwwentry* getSeqEntryByName(const char* name) const;
    const zv_wwwentry* getRepEntryByName(const char* name) const;

    /// Appends a copy. An existing line for the same name and type is rewritten.
    void appendEntry(const zv_wwwentry* entry);

    /// Replaces an entry by a copy. If the name or the type differs the old line stays; call
    /// dropEntry() first to remove it.
    void setEntry(int index, const zv_wwwentry* entry);

    /// Deletes the entry's line and resets the entry, which keeps its index.
    void dropEntry(int index);

    /// Deletes all entries and all lines but comments.
    void clearEntries();

private:
    friend class zv_datfile;

    void read(kestrix_internal::SectionSource& source);
    void writeLine(const zv_wwwentry& entry);
    const zv_wwwentry* findEntry(const char* name, WWW_TYPE type) const;

    bool sectionAvailable_ = false;
    std::deque<zv_wwwentry> entries_;
};

} // namespace zentavo
