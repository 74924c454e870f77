#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentavo {

/// The lines of one block of a text configuration file, kept so that saving the block changes only
/// what was edited.
///
/// Each line is an entry of three texts, which give the line back when written one after another:
///
///     line              name       delimiter   value
///     "MaxHits: 20"     "MaxHits"  ": "        "20"
///     "# a comment"     ""         ""          "# a comment"
///     ""                ""         ""          ""
///
/// Positions count every entry, comments and blank lines too, from 0. A position out of range reads
/// as empty text and changes nothing. Names may repeat and are compared without regard to case. A
/// null text counts as empty. With `atStart`, a new entry goes first instead of last.
class zv_customproperty {
public:
    /// Removes all entries and the preceding comments, and makes the default delimiter a space.
    void defaultValues();
    void copyFrom(const zv_customproperty* other);

    int getNumberOfProperties() const { return static_cast<int>(entries_.size()); }

    /// The first position at or after `start` with this name, or -1.
    int findProperty(const char* name, int start = 0) const;

    /// The first position at or after `start` whose name begins with `prefix`, or -1.
    int findPropertyBeginning(const char* prefix, int start = 0) const;

    std::string getPropertyName(int position) const;
    std::string getDelimiterByNumber(int position) const;
    std::string getPropValStringByNumber(int position) const;

    /// The value of the first entry with this name; empty if there is none.
    std::string getPropValStringByName(const char* name) const;

    /// Adds an entry, even if the name is there already.
    void appendProperty(const char* name, const char* value, const char* delimiter,
                        bool atStart = false);

    /// Adds a line of a file, without its leading blanks and its line end. The first run of spaces,
    /// tabs and colons is the delimiter; an equals sign is none.
    void appendText(const char* line, bool atStart = false);

    /// These set the value of the first entry with the name, or add an entry with the default
    /// delimiter. A flag is written as 1 or 0, and a double with seven decimals.
    void setPropValStringByName(const char* name, const char* value, bool atStart = false);
    void setPropValBoolByName(const char* name, bool value, bool atStart = false);
    void setPropValCharByName(const char* name, char value, bool atStart = false);
    void setPropValIntByName(const char* name, int value, bool atStart = false);
    void setPropValInt64ByName(const char* name, std::int64_t value, bool atStart = false);
    void setPropValFloatByName(const char* name, double value, bool atStart = false);

    /// A line that held only a name also gains the default delimiter.
    void setPropValStringByNumber(int position, const char* value);
    void setPropertyName(int position, const char* name);

    /// Turns a comment such as "# MaxHits 20" back into a setting, cut at the first `separator` (or
    /// default delimiter, for null). False, with nothing changed, if it holds no separator.
    bool uncommentProp(int position, const char* separator = nullptr);

    /// Removes every entry with this name.
    void delProp(const char* name);

    /// Removes every entry whose name begins with `prefix`.
    void delPropStart(const char* prefix);
    void delPropByNumber(int position);

    /// Removes every entry that has a name, which leaves the comments and blank lines.
    void delNonEmpty();

    /// The delimiter of the entries that the setters add. Setting empty text sets a space.
    std::string getDefaultDelimiter() const { return defaultDelimiter_; }
    void setDefaultDelimiter(const char* delimiter);

    /// The lines that stand before the block's header, each with its line feed.
    std::string getPreceedingComments() const { return precedingComments_; }
    void setPreceedingComments(const char* comments);

    /// The entries as they are saved, each ended by a line feed, without the preceding comments.
    std::string toText() const;

private:
    struct Entry {
        std::string name;
        std::string delimiter;
        std::string value;
    };

    bool holds(int position) const { return position >= 0 && position < getNumberOfProperties(); }
    void add(Entry entry, bool atStart);

    std::vector<Entry> entries_;
    std::string defaultDelimiter_ = " ";
    std::string precedingComments_;
};

} // namespace zentavo
