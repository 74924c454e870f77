#pragma once

#include "kestrix/config/custom_property.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kestrix_internal {
class PosixRegex;
class SectionSource;
struct ParseRuleAccess;
} // namespace kestrix_internal

namespace zentavo {

class zv_errs;

/// A parse rule: it picks one piece, such as an accession or a description, out of a line of text.
///
/// The rule is a POSIX basic regular expression, matched without regard to case, whose one
/// sub-expression marks the piece: `>\([^ ]*\)` picks "P01308" out of ">P01308 Insulin".
class zv_zaroveule {
public:
    zv_zaroveule() = default;
    zv_zaroveule(const zv_zaroveule& right) { copyFrom(&right); }
    zv_zaroveule& operator=(const zv_zaroveule& right);

    void defaultValues() { *this = zv_zaroveule(); }
    void copyFrom(const zv_zaroveule* right);

    /// Whether the rule is defined. Setting the text does not change this.
    bool isAvailable() const { return available_; }
    void setAvailable(bool value) { available_ = value; }

    /// The expression, without quotes. One with a line break is ignored.
    std::string getRuleStr() const { return text_; }
    void setRuleStr(const char* text);

private:
    friend struct kestrix_internal::ParseRuleAccess;

    void compileAccessionRegex(zv_errs* errors);
    std::string regexStr(const char* text, zv_errs* errors, bool reportNoMatch) const;

    bool available_ = false;
    std::string text_;
    std::shared_ptr<const kestrix_internal::PosixRegex> compiled_;
};

/// The PARSE section of the main configuration file: a fixed table of parse rules, numbered 0 to
/// 255, to which databases and WWW entries refer by number. A number out of range is ignored.
class zv_parseoptions : public zv_customproperty {
public:
    zv_parseoptions();

    void defaultValues();
    void copyFrom(const zv_parseoptions* right);

    /// Whether the section is in the file. Only such a section is saved.
    bool isSectionAvailable() const { return sectionAvailable_; }
    void setSectionAvailable(bool value) { sectionAvailable_ = value; }

    /// The size of the table, however many rules are available.
    int getNumberOfZarovEules() const { return kNumberOfRules; }

    /// The rule stays this section's own. Null only for a number out of range.
    const zv_zaroveule* getZarovEule(int number) const;

    /// Copies the rule and writes its line, or deletes the line if the rule is not available.
    void setZarovEule(int number, const zv_zaroveule* rule);
    void dropZarovEule(int number);
    void clearZarovEules();

    /// The highest number, from 1, of a rule with exactly this text; failing that, the lowest free
    /// number, under which the rule is added. -1 if the table is full or the text has a line break.
    int findOrAddZarovEule(const char* text, bool& added);

private:
    friend class zv_datfile;

    static constexpr int kNumberOfRules = 256;

    void read(kestrix_internal::SectionSource& source);

    bool sectionAvailable_ = false;
    std::vector<zv_zaroveule> rules_;
};

} // namespace zentavo
