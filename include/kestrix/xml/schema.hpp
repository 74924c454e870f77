#pragma once

#include "kestrix/logging/errors.hpp"
#include "kestrix/xml/typeinfo.hpp"

#include <string>
#include <vector>

namespace zentavo {

class zv_xml_IValidatable;

/// The named types of one XML Schema (XSD) file of the quantitation, Unimod or crosslinking format.
///
/// An editor uses it to check one value or one object before saving, and to offer the values that
/// a setting allows. It understands only the part of XSD that those three schemas use; whole
/// documents are validated by the configuration classes themselves.
///
///     zv_xml_schema schema;
///     schema.setFileName("/usr/share/kestrix/schemas/quantitation_2.xsd");
///     schema.read_file();
///     const std::string problem = schema.validateComplexObject(&method, true);
///
/// Every check returns the empty text when all is well, and passes whatever has a type that the
/// schema does not hold. Const members may be called from several threads.
class zv_xml_schema : public zv_errors {
public:
    /// Values of `_schemaFor`, with the prefix that the format's type names carry.
    enum SCHEMA_FOR {
        SCHEMA_QUANTITATION = 0, ///< "vqm:"
        SCHEMA_UNIMOD = 1,       ///< "umod:"
        SCHEMA_CROSSLINKING = 2, ///< "vxm:"
        SCHEMA_UNKNOWN = 3,
    };

    /// The format that the schema describes, told from its target namespace.
    int _schemaFor = SCHEMA_UNKNOWN;

    void copyFrom(const zv_xml_schema* source);

    /// Forgets the file name and the types; the error list stays.
    void defaultValues();

    std::string getFileName() const { return fileName_; }
    void setFileName(const char* name);

    /// Replaces the types with those of the file. A schema of none of the three formats is only a
    /// warning (`ERR_KTX_XMLSCHEMA_FAILEDLOAD`), so test `getNumberOfTypes` as well as `isValid`.
    void read_file();

    /// Types are numbered from 0 in file order. The pointers are null for a type that does not
    /// exist, and valid until the schema is read again, assigned to or reset.
    int getNumberOfTypes() const { return static_cast<int>(types_.size()); }
    const zv_xml_typeinfo* getTypeInfoByNumber(int index) const;
    std::string getTypeName(int index) const;

    /// `name` must match exactly, prefix included.
    const zv_xml_typeinfo* getTypeInfoByName(const char* name) const;

    /// Whether `name` has the prefix of one of the three formats, unlike "xs:string" for instance.
    bool isCustomType(const char* name) const;

    /// Checks a text against a built-in type, or the bounds, lengths and enumeration of a custom
    /// one. Of the built-in types only "xs:integer" and "xs:double" can fail.
    std::string validateSimpleString(const char* value, const char* typeName) const;

    /// Checks a number against the bounds of a custom type.
    std::string validateSimpleInteger(int value, const char* typeName) const;
    std::string validateSimpleDouble(double value, const char* typeName) const;

    /// Both booleans are always valid.
    std::string validateSimpleBool(bool /*value*/, const char* /*typeName*/) const { return {}; }

    /// The object's own `validateDeep` or `validateShallow`. Null is valid.
    std::string validateComplexObject(const zv_xml_IValidatable* object, bool deep = false) const;

private:
    static constexpr const char* kDefaultFileName = "schema_1.xsd";

    std::string fileName_ = kDefaultFileName;
    std::vector<zv_xml_typeinfo> types_;
};

} // namespace zentavo
