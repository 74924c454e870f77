#pragma once

#include "kestrix/chemistry/crosslinking/method.hpp"
#include "kestrix/http/connection_settings.hpp"
#include "kestrix/logging/errors.hpp"

#include <string>

namespace kestrix_internal {
class XmlConfigDocument;
}

namespace zentavo {

/// The crosslinking methods that a server offers: its crosslinking.xml, or the copy that a results
/// file carries.
///
/// Methods are numbered from 0 and found by name without regard to case. Appending and updating
/// store copies. A lookup that fails, as it does for an empty name, gives null or false. A pointer
/// to a method lasts until that method is deleted or the content is replaced.
///
/// Failures are recorded in the error list. Once that holds a fatal entry, reading and saving fail
/// until it is cleared.
class zv_crosslinking_configfile : public zv_errors {
public:
    zv_crosslinking_configfile();

    /// Reads a local file or, given the URL of a server's CGI folder, that server's file.
    /// `validateOnRead` concerns local files; any other text is always validated.
    zv_crosslinking_configfile(const char* fileName, const char* schemaFileName,
                               const zv_connection_settings* cs = nullptr,
                               bool validateOnRead = true);

    zv_crosslinking_configfile(const zv_crosslinking_configfile&) = default;
    zv_crosslinking_configfile& operator=(const zv_crosslinking_configfile&) = default;
    virtual ~zv_crosslinking_configfile() = default;

    void copyFrom(const zv_crosslinking_configfile* source);

    /// Removes the content. File names, connection settings and errors stay.
    virtual void defaultValues();

    /// Null or empty means "crosslinking.xml".
    void setFileName(const char* fileName);
    std::string getFileName() const { return fileName_; }

    /// A schema file, or the namespace, a blank and a schema file. Null or empty means the place
    /// where a server keeps it; if there is no such file, the copy built into the library serves.
    void setSchemaFileName(const char* schemaFileName);
    std::string getSchemaFileName() const { return schemaFileName_; }
    static std::string getDefaultSchemaFileName() { return "crosslinking_1.xsd"; }

    zv_connection_settings getConnectionSettings() const { return connectionSettings_; }
    void setConnectionSettings(const zv_connection_settings& cs) { connectionSettings_ = cs; }

    /// As last read. Saving always writes version 1.1.
    std::string getMajorVersion() const { return majorVersion_; }
    std::string getMinorVersion() const { return minorVersion_; }

    /// Both replace the methods. If one cannot be read, those before it stay.
    void read_file();
    void read_buffer(const char* buffer);

    /// A document that breaks the schema is written all the same, and the problems are recorded.
    void save_file();

    /// The document in UTF-8; empty on failure.
    std::string save_buffer(bool validate = true);

    /// The first thing that the schema has against the content, or the empty text. Records nothing.
    std::string validateDocument() const;

    int getNumberOfMethods() const { return methods_.size(); }
    const zv_crosslinking_method* getMethodByNumber(int index) const;
    const zv_crosslinking_method* getMethodByName(const char* name) const;
    void appendMethod(const zv_crosslinking_method* method);
    bool updateMethodByNumber(int index, const zv_crosslinking_method* method);
    bool updateMethodByName(const char* name, const zv_crosslinking_method* method);
    bool deleteMethodByNumber(int index);
    bool deleteMethodByName(const char* name);
    void clearMethods();

private:
    int findMethod(const char* name) const;
    bool readMethods(kestrix_internal::XmlConfigDocument& document);
    bool build(kestrix_internal::XmlConfigDocument& document) const;

    std::string fileName_;
    std::string schemaFileName_;
    zv_connection_settings connectionSettings_;
    std::string majorVersion_ = "1";
    std::string minorVersion_ = "1";
    std::string encoding_ = "UTF-8";
    bool validateOnRead_ = true;
    kestrix_internal::ChildList<zv_crosslinking_method> methods_;
};

} // namespace zentavo
