#pragma once

#include "kestrix/server_config/parse_rules.hpp"

#include <string>

namespace zentavo {

/// What a file about the tree of species holds.
enum TAX_NODE_FORMAT : int {
    TAX_NODE_NCBI = 0,    ///< The parent and the genetic codes of each taxonomy ID.
    TAX_NODE_GENCODE = 1, ///< The genetic codes: how nucleic acid translates into protein.
};

/// The layout of a file that leads from a species name or an accession to a taxonomy ID.
enum TAX_SPECIES_FORMAT : int {
    TAX_SPECIES_NCBI = 0,
    TAX_SPECIES_SWISSPROT = 1,
    TAX_SPECIES_PDB = 2,
    TAX_SPECIES_GI2TAXID = 3,
    TAX_SPECIES_ACC2TAXID = 4,
    TAX_SPECIES_EXPLICIT = 5, ///< No file: the text that a rule finds is the ID itself.
    TAX_SPECIES_FORMAT_COUNT = 6,
};

/// A file about the tree of species.
class zv_taxnodesfiles {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_taxnodesfiles* right);

    TAX_NODE_FORMAT getFormat() const { return format_; }
    void setFormat(TAX_NODE_FORMAT format) { format_ = format; }

    /// Relative to the taxonomy folder. A name with a line break is ignored.
    std::string getFileName() const { return fileName_; }
    void setFileName(const char* fileName);

private:
    friend class zv_taxonomyrules;

    std::string getStringValue() const;

    TAX_NODE_FORMAT format_ = TAX_NODE_NCBI;
    std::string fileName_;
};

/// A file that leads from a species name or an accession to a taxonomy ID.
class zv_taxspeciesfiles {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_taxspeciesfiles* right);

    TAX_SPECIES_FORMAT getFormat() const { return format_; }
    void setFormat(TAX_SPECIES_FORMAT format) { format_ = format; }

    /// Relative to the taxonomy folder. A name with a line break is ignored.
    std::string getFileName() const { return fileName_; }
    void setFileName(const char* fileName);

private:
    friend class zv_taxonomyrules;

    std::string getStringValue() const;

    TAX_SPECIES_FORMAT format_ = TAX_SPECIES_NCBI;
    std::string fileName_;
};

/// A parse rule that finds a species in a sequence's description, with the kind of file in which
/// to look the result up. Written `NCBI, CHOP:PS "expression"`.
class zv_zaroveule_plus {
public:
    /// What the server may chop off a name that it does not find; bits of getChopSource().
    static constexpr unsigned int TAX_CHOP_PREFIX = 1;
    static constexpr unsigned int TAX_CHOP_SUFFIX = 2;
    static constexpr unsigned int TAX_CHOP_WORDS = 4;

    void defaultValues() { *this = {}; }
    void copyFrom(const zv_zaroveule_plus* right);

    /// The rule stays this object's own; the setter copies its argument.
    const zv_zaroveule* getRule() const { return &rule_; }
    void setRule(const zv_zaroveule* rule) { rule_.copyFrom(rule); }

    TAX_SPECIES_FORMAT getFileTypeToSearch() const { return fileType_; }
    void setFileTypeToSearch(TAX_SPECIES_FORMAT type) { fileType_ = type; }

    unsigned int getChopSource() const { return chopSource_; }
    void setChopSource(unsigned int flags) { chopSource_ = flags; }

    /// The source database that the rule is for. A name with a line break is ignored.
    std::string getNameOfDB() const { return nameOfDB_; }
    void setNameOfDB(const char* name);

private:
    friend class zv_taxonomyrules;

    std::string getStringValue() const;

    TAX_SPECIES_FORMAT fileType_ = TAX_SPECIES_NCBI;
    zv_zaroveule rule_;
    unsigned int chopSource_ = 0;
    std::string nameOfDB_;
};

} // namespace zentavo
