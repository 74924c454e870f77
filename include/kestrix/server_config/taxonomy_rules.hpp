#pragma once

#include "kestrix/config/custom_property.hpp"
#include "kestrix/server_config/taxonomy_rule_values.hpp"

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace kestrix_internal {
class TaxonomyRulesReader;
}

namespace zentavo {

/// One Taxonomy_n section of the main configuration file: how the server finds the species, as an
/// NCBI taxonomy ID, of each sequence of a database. zv_taxonomytree loads the nodes files it
/// names; the rest is only stored.
///
/// A setter rewrites the setting's line, copies what it is given, and ignores a null pointer or a
/// text with a line break. An empty text or rule deletes the line. Lists are indexed from 0; an
/// index out of range reads as null or empty. Pointers stay this object's own, and live until their
/// list is cleared or the object is replaced.
class zv_taxonomyrules : public zv_customproperty {
public:
    zv_taxonomyrules();

    void defaultValues();
    void copyFrom(const zv_taxonomyrules* right);

    /// Whether the section is in the file. Only such a section is saved.
    bool isSectionAvailable() const { return sectionAvailable_; }
    void setSectionAvailable(bool value) { sectionAvailable_ = value; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool value);

    /// A name for people to read.
    std::string getIdentifier() const { return identifier_; }
    void setIdentifier(const char* value);

    int getErrorLevel() const { return errorLevel_; }
    void setErrorLevel(int value);

    /// Whether the species is found in the database's reference file rather than its titles.
    bool isFromRefFile() const { return fromRefFile_; }
    void setFromRefFile(bool value);

    bool isConcatRefFileLines() const { return concatRefFileLines_; }
    void setConcatRefFileLines(bool value);

    /// The text that marks the line of the reference file that names the species.
    std::string getQuickRefSearch() const { return quickRefSearch_; }
    void setQuickRefSearch(const char* value);

    /// The character between several descriptions of one sequence; 0 for none.
    char getDescriptionLineSep() const { return descriptionLineSep_; }
    void setDescriptionLineSep(char value);

    /// One taxonomy ID for the whole database, or -1. A negative ID deletes the line, and
    /// isDBLevelTaxId() tells whether there is a line.
    int getDBLevelTaxId() const { return dbLevelTaxId_; }
    bool isDBLevelTaxId() const;
    void setDBLevelTaxId(int id);
    void clearDBLevelTaxId() { setDBLevelTaxId(-1); }

    /// Whether nucleic acid is translated with the genetic code of a species' mitochondria.
    bool isMitochondrialTranslation() const { return mitochondrialTranslation_; }
    void setMitochondrialTranslation(bool value);

    /// The rule that finds the name of the source database, which picks a per-database rule.
    const zv_zaroveule* getSrcDatabaseRule() const { return &srcDatabaseRule_; }
    void setSrcDatabaseRule(const zv_zaroveule* rule);

    const zv_zaroveule* getDoThisRuleFirst() const { return &doThisRuleFirst_; }
    void setDoThisRuleFirst(const zv_zaroveule* rule);

    const zv_zaroveule* getAccFromSpeciesLine() const { return &accFromSpeciesLine_; }
    void setAccFromSpeciesLine(const zv_zaroveule* rule);

    const zv_zaroveule_plus* getDefaultRule() const { return &defaultRule_; }
    void setDefaultRule(const zv_zaroveule_plus* rule);

    /// Key StrStrRule.
    const zv_zaroveule_plus* getStrRule() const { return &strRule_; }
    void setStrRule(const zv_zaroveule_plus* rule);

    /// The expression that takes apart a line of a species file. Setting an empty one keeps the
    /// line.
    std::string getSpeciesFormatRegex(TAX_SPECIES_FORMAT format) const;
    void setSpeciesFormatRegex(TAX_SPECIES_FORMAT format, std::string expression);

    int getNumberOfSpeciesFiles() const;
    const zv_taxspeciesfiles* getSpeciesFile(int index) const;
    void appendSpeciesFile(const zv_taxspeciesfiles* file);
    void clearSpeciesFiles();

    /// Key StrStrFiles.
    int getNumberOfStrFiles() const;
    const zv_taxspeciesfiles* getStrFile(int index) const;
    void appendStrFile(const zv_taxspeciesfiles* file);
    void clearStrFiles();

    int getNumberOfNodesFiles() const;
    const zv_taxnodesfiles* getNodesFile(int index) const;
    void appendNodesFile(const zv_taxnodesfiles* file);
    void clearNodesFiles();

    int getNumberOfGencodeFiles() const;
    const zv_taxnodesfiles* getGencodeFile(int index) const;
    void appendGencodeFile(const zv_taxnodesfiles* file);
    void clearGencodeFiles();

    /// Keys RULE_name: a rule for each source database of a merged collection.
    int getNumberOfPerDbSrcRules() const;
    const zv_zaroveule_plus* getPerDbSrcRule(int index) const;
    void appendPerDbSrcRule(const zv_zaroveule_plus* rule);
    void clearPerDbSrcRules();

    /// Words to chop off the front of a name. Those read from a file are in capitals and end with a
    /// blank; appended ones stay as given.
    int getNumberOfPrefixRemoves() const;
    std::string getPrefixRemove(int index) const;
    void appendPrefixRemove(const char* word);
    void clearPrefixRemoves();

    /// The same for the end of a name, with the blank in front.
    int getNumberOfSuffixRemoves() const;
    std::string getSuffixRemove(int index) const;
    void appendSuffixRemove(const char* word);
    void clearSuffixRemoves();

    /// Words at which a description is not split. Those read from a file are in capitals.
    int getNumberOfNoBreakDescLineIf() const;
    std::string getNoBreakDescLineIf(int index) const;
    void appendNoBreakDescLineIf(const char* word);
    void clearNoBreakDescLineIf();

private:
    friend class kestrix_internal::TaxonomyRulesReader;

    void writeOrDelete(const char* key, const std::string& value);
    template <typename File>
    void appendFile(const char* key, std::deque<File>& files, const File* file);

    bool sectionAvailable_ = false;
    bool enabled_ = false;
    std::string identifier_;
    int errorLevel_ = 1;
    bool fromRefFile_ = false;
    bool concatRefFileLines_ = true;
    std::string quickRefSearch_;
    char descriptionLineSep_ = 0;
    int dbLevelTaxId_ = -1;
    bool mitochondrialTranslation_ = false;
    zv_zaroveule srcDatabaseRule_;
    zv_zaroveule doThisRuleFirst_;
    zv_zaroveule accFromSpeciesLine_;
    zv_zaroveule_plus defaultRule_;
    zv_zaroveule_plus strRule_;
    std::array<std::string, TAX_SPECIES_FORMAT_COUNT> speciesFormatRegexes_;
    std::deque<zv_taxspeciesfiles> speciesFiles_;
    std::deque<zv_taxspeciesfiles> strFiles_;
    std::deque<zv_taxnodesfiles> nodesFiles_;
    std::deque<zv_taxnodesfiles> gencodeFiles_;
    std::deque<zv_zaroveule_plus> perDbSrcRules_;
    std::vector<std::string> prefixRemoves_;
    std::vector<std::string> suffixRemoves_;
    std::vector<std::string> noBreakDescLineIf_;
};

} // namespace zentavo
