#pragma once

#include "kestrix/chemistry/unimod/amino_acid.hpp"
#include "kestrix/chemistry/unimod/element.hpp"
#include "kestrix/chemistry/unimod/mod_brick.hpp"
#include "kestrix/chemistry/unimod/modification.hpp"
#include "kestrix/http/connection_settings.hpp"
#include "kestrix/logging/errors.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace kestrix_internal {
class XmlConfigDocument;
}

namespace zentavo {

class zv_mod_visibility_helper;
class zv_session;

/// A copy of Unimod, the public database of protein modifications: a server's unimod.xml, or the
/// extract that a results file carries.
///
/// It holds four lists, numbered from 0: elements, modifications, amino acids and bricks. Appending
/// and updating store copies. A lookup that fails, as it does for an empty name, gives null or
/// false. A pointer to an entry lasts until that entry is deleted or the content is replaced.
///
/// Failures are recorded in the error list. Once that holds a fatal entry, reading and saving fail
/// until it is cleared. Const members may be called from several threads.
class zv_umod_configfile : public zv_errors {
public:
    /// Which specificities are wanted as mod_file entries. The values may be combined.
    enum MODFILE_FLAGS {
        MODFILE_FLAGS_EMPTY = 0,
        MODFILE_FLAGS_REGULAR = 1, ///< neither hidden nor a substitution
        MODFILE_FLAGS_HIDDEN = 2,  ///< hidden, and not a substitution
        MODFILE_FLAGS_AASUBST = 4, ///< amino-acid substitutions, hidden or not
        MODFILE_FLAGS_ALL = 0x7fffffff,
    };

    zv_umod_configfile();

    /// Reads a local file or, given the URL of a server's CGI folder, that server's file; then
    /// applies the visibility rules for the session that `settings` names. `validateOnRead`
    /// concerns local files; any other text is always validated.
    zv_umod_configfile(const char* fileName, const char* schemaFileName,
                       const zv_connection_settings* settings = nullptr,
                       bool validateOnRead = true);

    zv_umod_configfile(const zv_umod_configfile&) = default;
    zv_umod_configfile& operator=(const zv_umod_configfile&) = default;
    virtual ~zv_umod_configfile() = default;

    void copyFrom(const zv_umod_configfile* source);

    /// Removes the content. File names, connection settings and errors stay.
    virtual void defaultValues();

    /// Null or empty means "default_does_not_exist".
    void setFileName(const char* fileName);
    std::string getFileName() const { return fileName_; }

    /// A schema file, or the namespace, a blank and a schema file. Null or empty means the place
    /// where a server keeps it; if there is no such file, the copy built into the library serves.
    void setSchemaFileName(const char* schemaFileName);
    std::string getSchemaFileName() const { return schemaFileName_; }
    static std::string getDefaultSchemaFileName() { return "unimod_2.xsd"; }

    zv_connection_settings getConnectionSettings() const { return connectionSettings_; }
    void setConnectionSettings(const zv_connection_settings& cs) { connectionSettings_ = cs; }

    std::string getMajorVersion() const { return majorVersion_; }
    void setMajorVersion(const std::string& version) { majorVersion_ = version; }
    std::string getMinorVersion() const { return minorVersion_; }
    void setMinorVersion(const std::string& version) { minorVersion_ = version; }

    /// Both replace the four lists. A file must have all four sections; a buffer need not.
    void read_file();
    void read_buffer(const char* text);

    /// A document that breaks the schema is written all the same, and the problems are recorded.
    void save_file();

    /// The document in UTF-8, without the sections that are empty; empty on failure.
    std::string save_buffer(bool validate = true);

    /// The first thing that the schema has against the content, or the empty text. Records nothing.
    std::string validateDocument() const;

    /// Elements, amino acids and bricks are found by title without regard to case.
    int getNumberOfElements() const { return elements_.size(); }
    const zv_umod_element* getElementByNumber(int index) const;
    const zv_umod_element* getElementByName(const char* name) const;
    void appendElement(const zv_umod_element* element);
    bool updateElementByNumber(int index, const zv_umod_element* element);
    bool updateElementByName(const char* name, const zv_umod_element* element);
    bool deleteElementByNumber(int index);
    bool deleteElementByName(const char* name);
    void clearElements();

    int getNumberOfAminoAcids() const { return aminoAcids_.size(); }
    const zv_umod_aminoacid* getAminoAcidByNumber(int index) const;
    const zv_umod_aminoacid* getAminoAcidByName(const char* name) const;
    void appendAminoAcid(const zv_umod_aminoacid* aminoAcid);
    bool updateAminoAcidByNumber(int index, const zv_umod_aminoacid* aminoAcid);
    bool updateAminoAcidByName(const char* name, const zv_umod_aminoacid* aminoAcid);
    bool deleteAminoAcidByNumber(int index);
    bool deleteAminoAcidByName(const char* name);
    void clearAminoAcids();

    int getNumberOfModBricks() const { return modBricks_.size(); }
    const zv_umod_modbrick* getModBrickByNumber(int index) const;
    const zv_umod_modbrick* getModBrickByName(const char* name) const;
    void appendModBrick(const zv_umod_modbrick* brick);
    bool updateModBrickByNumber(int index, const zv_umod_modbrick* brick);
    bool updateModBrickByName(const char* name, const zv_umod_modbrick* brick);
    bool deleteModBrickByNumber(int index);
    bool deleteModBrickByName(const char* name);
    void clearModBricks();

    /// Modifications are found by their exact title, in constant time; of several, the first.
    int getNumberOfModifications() const { return modifications_.size(); }
    const zv_umod_modification* getModificationByNumber(int index) const;
    const zv_umod_modification* getModificationByName(const char* name) const;
    void appendModification(const zv_umod_modification* mod);
    bool updateModificationByNumber(int index, const zv_umod_modification* mod);
    bool updateModificationByName(const char* name, const zv_umod_modification* mod);
    bool deleteModificationByNumber(int index);
    bool deleteModificationByName(const char* name);
    void clearModifications();

    /// The number of the modification with this title, such as "Phospho", or -1.
    int findModification(const char* title) const;

    /// The number of the modification with this mod_file name, such as "Phospho (ST)", or -1.
    int findModFileName(const char* name) const;

    /// The mod_file names that `flags` (MODFILE_FLAGS) selects, sorted without regard to case.
    std::vector<std::string> getModFileList(unsigned int flags) const;

    /// Recomputes the mass of every composition, amino acid and brick from those of the elements.
    /// A symbol that is not exactly an element's title weighs 0.
    void updateMasses();

    /// Sets the list flags of every specificity, and removes the modifications that are private,
    /// for members of these user groups or for a session (null: the default session). The rules lie
    /// beside the file; see zv_mod_visibility_helper. Rules that cannot be read give a warning.
    void applyVisibility(const std::vector<int>& groups);
    void applyVisibility(const zv_session* session);

private:
    friend class kestrix_internal::UnimodEditor;

    enum class Sections { All, NonEmpty };

    void clearLists();
    void indexTitles();
    void applyPrivacy(const zv_mod_visibility_helper& rules);
    bool readRoot(kestrix_internal::XmlConfigDocument& document,
                  kestrix_internal::zv_XMLElement& root);
    const char* readSections(kestrix_internal::zv_XMLHelper& xml,
                             const kestrix_internal::zv_XMLElement& root);
    bool build(kestrix_internal::XmlConfigDocument& document, Sections sections) const;

    std::string fileName_;
    std::string schemaFileName_;
    zv_connection_settings connectionSettings_;
    std::string majorVersion_ = "2";
    std::string minorVersion_ = "0";
    std::string encoding_ = "UTF-8";
    bool validateOnRead_ = true;

    kestrix_internal::ChildList<zv_umod_element> elements_;
    kestrix_internal::ChildList<zv_umod_modification> modifications_;
    kestrix_internal::ChildList<zv_umod_aminoacid> aminoAcids_;
    kestrix_internal::ChildList<zv_umod_modbrick> modBricks_;
    std::unordered_map<std::string, int> modificationsByTitle_;
};

} // namespace zentavo
