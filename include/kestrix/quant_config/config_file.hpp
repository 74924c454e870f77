#pragma once

#include "kestrix/http/connection_settings.hpp"
#include "kestrix/logging/errors.hpp"
#include "kestrix/quant_config/method.hpp"

#include <string>

namespace kestrix_internal {
class XmlConfigDocument;
}

namespace zentavo {

/// The file quantitation.xml: the quantitation methods that a server offers, or the one that a
/// results file carries.
///
///     zv_quant_configfile file("../config/quantitation.xml", nullptr);
///     if (file.getLastError() == zv_errs::ERR_NO_ERROR) {
///         const zv_quant_method* method = file.getMethodByName("Two labels");
///     }
///
/// Both versions of the format are read, and version 2.4 is written. A failed read or save ends
/// with the *warning* `ERR_KTX_QUANT_FAILEDLOAD` or `ERR_KTX_QUANT_FAILEDSAVE`, after its cause if
/// there is one. While the error list holds a fatal entry every read and save fails, so call
/// `clearAllErrors` before trying again. An object is used by one thread at a time.
class zv_quant_configfile : public zv_errors {
public:
    zv_quant_configfile() = default;

    /// Stores the arguments, any of which may be null, and calls `read_file`.
    zv_quant_configfile(const char* fileName, const char* schemaFileName,
                        const zv_connection_settings* settings = nullptr);

    void copyFrom(const zv_quant_configfile* source) {
        kestrix_internal::assignFrom(*this, source);
    }

    /// Forgets the methods and the versions; names, settings and errors stay.
    void defaultValues();

    /// A local path or, for reading, the URL of a server's CGI folder. Null or empty stands for
    /// "quantitation.xml".
    std::string getFileName() const { return fileName_; }
    void setFileName(const char* name);

    /// The schema to validate with, in place of a schema directory. Either
    ///
    /// - a file whose name ends in "quantitation_2.xsd", for version-2 documents only;
    /// - the version-1 file, whose name with "quantitation_2" for "quantitation_1" serves for
    ///   version 2; or
    /// - if it holds a blank, pairs of a namespace and a file, all separated by blanks.
    ///
    /// A relative path starts at the document read, or else at the current directory. With neither
    /// a schema file nor a directory, the schemas compiled into the library are used.
    std::string getSchemaFileName() const { return schemaFileName_; }
    void setSchemaFileName(const char* name);

    /// The folder of quantitation_1.xsd and quantitation_2.xsd. Setting it, even to nothing, clears
    /// the schema file name.
    std::string getSchemaDirectory() const { return schemaDirectory_; }
    void setSchemaDirectory(const char* directory);

    zv_connection_settings getConnectionSettings() const { return connectionSettings_; }
    void setConnectionSettings(const zv_connection_settings& settings) {
        connectionSettings_ = settings;
    }

    /// The version of the last document read.
    std::string getMajorVersion() const { return majorVersion_; }
    std::string getMinorVersion() const { return minorVersion_; }

    /// Replaces the methods with those of the file, which must have at least one. A file that
    /// cannot be fetched, parsed or validated changes nothing; when a method cannot be read, those
    /// before it are kept.
    void read_file();

    /// The same for a document in memory. One of version 1 is validated only if a schema is named.
    void read_buffer(const char* text);

    /// Replaces the file in one step. Methods that break the schema are written all the same, and
    /// the failure is recorded. If the schema named cannot be found, they are written unchecked.
    void save_file();

    /// The same, into the text returned.
    std::string save_buffer();

    /// Validates the methods as they would be saved, recording what it finds. Returns the first
    /// entry of the error list, however old, or the empty text.
    std::string validateDocument() const;

    /// The methods are a list as `zv_xml_object` describes them.
    int getNumberOfMethods() const { return methods_.size(); }
    const zv_quant_method* getMethodByNumber(int index) const { return methods_.at(index); }
    const zv_quant_method* getMethodByName(const char* name) const;
    void appendMethod(const zv_quant_method* method);
    bool updateMethodByNumber(int index, const zv_quant_method* method);
    bool updateMethodByName(const char* name, const zv_quant_method* method);
    bool deleteMethodByNumber(int index);
    bool deleteMethodByName(const char* name);
    void clearMethods();

private:
    static constexpr const char* kDefaultFileName = "quantitation.xml";
    static constexpr const char* kMajorVersion = "2";
    static constexpr const char* kMinorVersion = "4";

    kestrix_internal::XmlConfigDocument newDocument() const;
    bool readFrom(kestrix_internal::XmlConfigDocument& document);
    bool writeTo(kestrix_internal::XmlConfigDocument& document) const;

    kestrix_internal::ChildList<zv_quant_method> methods_;
    std::string fileName_ = kDefaultFileName;
    std::string schemaFileName_;
    std::string schemaDirectory_;
    zv_connection_settings connectionSettings_;
    std::string majorVersion_ = kMajorVersion;
    std::string minorVersion_ = kMinorVersion;
};

} // namespace zentavo
