/*
 * Holds the peptide and protein ratio values and converts protein ratios to and from a
 * separator-delimited text. A ratio is finite, infinite or missing for a peptide, and present or
 * missing for a protein. Protein statistics use a negative number for "not available", and a
 * reason code beside them lets the getters explain why. serialise and fromSerialisedString must
 * agree on field order: numbers are read first by FieldReader, then names, then the two key lists,
 * which are split into items before the keys themselves are parsed.
 */
#include "kestrix/quantitation/ratios.hpp"

#include "platform/numbers.hpp"
#include "quantitation/ratio_access.hpp"

#include <array>
#include <string_view>
#include <type_traits>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Fields and list items need different separators, because the two key lists are themselves
// fields. Changing any of these characters makes texts written earlier unreadable.
constexpr char kFieldSeparator = '\x01';
constexpr char kItemSeparator = '\x02';
constexpr char kStateMark = ':';
// Digits after the point. With the one before it that makes 17 significant digits, enough for a
// double to read back to exactly the same value.
constexpr int kDoubleDigits = 16;

constexpr int kReasonNone = 0;
constexpr int kReasonMissing = 1;

struct Reason {
    int code;
    std::string_view text;
};

// Looked up in order, up to the first entry without text.
constexpr std::array<Reason, 3> kReasons = {{
    {kReasonMissing, "protein ratio is missing"},
    {2, "protein ratio type is 'Summed intensities'"},
    {0, ""},
}};

/// Reads the numbers at the front of a text form one by one, each ended by the field separator.
class FieldReader {
public:
    // Keeps only a view, so the text must outlive the reader and what rest() returns.
    explicit FieldReader(std::string_view text) : rest_(text) {}

    template <typename Number>
    bool read(Number& value) {
        if constexpr (std::is_floating_point_v<Number>) {
            // What "%.16e" wrote reads back, infinities and the tiniest values too.
            auto number = readDouble(rest_);
            number.outOfRange = false;
            return take(number, value);
        } else {
            // Unlike the floating-point branch, the out-of-range flag stays set here, so an
            // integer too large for its type makes the read fail.
            return take(readInteger<Number>(rest_), value);
        }
    }

    std::string_view rest() const { return rest_; }

private:
    template <typename Leading, typename Number>
    bool take(const Leading& number, Number& value) {
        // The length test comes first, since it keeps the index inside the view. A number that
        // runs to the end of the text, or is followed by anything but the separator, is refused,
        // and neither the value nor the position changes.
        if (!number || number.outOfRange || number.length >= rest_.size() ||
            rest_[number.length] != kFieldSeparator)
            return false;
        value = number.value;
        // Steps over the number and its separator: for "12" and a separator, 3 characters go and
        // the next field is in front.
        rest_.remove_prefix(number.length + 1);
        return true;
    }

    std::string_view rest_;
};

/// The text up to the next field separator, which must be there; the rest follows it.
bool takeField(std::string_view& rest, std::string_view& field) {
    const std::size_t end = rest.find(kFieldSeparator);
    if (end == std::string_view::npos)
        return false;
    field = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return true;
}

/// The items of a list, each ended by the item separator; text after the last one is ignored.
/// False for a text that is not empty and has no separator.
bool splitItems(std::string_view text, std::vector<std::string_view>& items) {
    if (text.empty())
        return true;
    // An empty list is valid, but a non-empty text without a separator cannot have been written by
    // serialise, which ends each item with one.
    if (text.find(kItemSeparator) == std::string_view::npos)
        return false;
    // With items a and b each ended by a separator and a trailing c, the loop yields a and b and
    // drops c. The views point into the caller's text.
    for (std::size_t end; (end = text.find(kItemSeparator)) != std::string_view::npos;) {
        items.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return true;
}

/// NaN equals nothing, as the numbers compare.
bool sameNumbers(const std::array<double, 5>& a, const std::array<double, 5>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Written as a negated equality so that NaN on either side counts as a difference. A ratio
        // that holds a NaN is therefore not even equal to itself.
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}

} // namespace

// A value that is zero, negative or NaN forces exclusion whatever the caller asked for; the
// negated comparison is what catches NaN. A weight that is not above 0 becomes 1, so -2 and 0 both
// turn into 1.
zv_peptide_quant_ratio::zv_peptide_quant_ratio(const zv_peptide_quant_key& key,
                                               const std::string& ratioName, double value,
                                               bool isExcluded, double weight)
    : value_(value), key_(key), ratioName_(ratioName), excluded_(isExcluded || !(value > 0)),
      weight_(weight > 0 ? weight : 1.0) {}

// Builds a ratio without a value: infinite when the flag is set, otherwise missing. Both kinds are
// excluded from the start.
zv_peptide_quant_ratio::zv_peptide_quant_ratio(const zv_peptide_quant_key& key,
                                               const std::string& ratioName, bool isInfinite)
    : missing_(!isInfinite), infinite_(isInfinite), key_(key), ratioName_(ratioName),
      excluded_(true) {}

void zv_peptide_quant_ratio::copyFrom(const zv_peptide_quant_ratio* other) {
    if (other && other != this)
        *this = *other;
}

// The three reasons are set together, so that whichever statistic is asked for and is negative,
// the getter can say that the ratio is missing.
zv_protein_quant_ratio::zv_protein_quant_ratio(const std::string& accession, int db,
                                               const std::string& ratioName)
    : missing_(true), accession_(accession), db_(db), ratioName_(ratioName),
      spreadReason_(kReasonMissing), hypothesisReason_(kReasonMissing),
      normalityReason_(kReasonMissing) {}

zv_protein_quant_ratio::zv_protein_quant_ratio(const std::string& accession, int db,
                                               const std::string& ratioName, double value,
                                               double stdDev, double stdErr,
                                               double hypothesisPvalue, double normalityPvalue,
                                               unsigned int sampleSize)
    : accession_(accession), db_(db), ratioName_(ratioName), value_(value), stdDev_(stdDev),
      stdErr_(stdErr), hypothesisPvalue_(hypothesisPvalue), normalityPvalue_(normalityPvalue),
      sampleSize_(sampleSize) {}

// The sample size is taken from the parameter before the keys are moved out of it. Members
// initialise in declaration order, so sampleSize_ has to be declared ahead of activeKeys_.
zv_protein_quant_ratio::zv_protein_quant_ratio(const std::string& accession, int db,
                                               const std::string& ratioName, double value,
                                               double stdDev, double stdErr,
                                               double hypothesisPvalue, double normalityPvalue,
                                               std::vector<zv_peptide_quant_key> activeKeys,
                                               std::map<zv_peptide_quant_key, int> keyStates)
    : accession_(accession), db_(db), ratioName_(ratioName), value_(value), stdDev_(stdDev),
      stdErr_(stdErr), hypothesisPvalue_(hypothesisPvalue), normalityPvalue_(normalityPvalue),
      sampleSize_(static_cast<unsigned int>(activeKeys.size())), activeKeys_(std::move(activeKeys)),
      keyStates_(std::move(keyStates)) {}

void zv_protein_quant_ratio::copyFrom(const zv_protein_quant_ratio* other) {
    if (other && other != this)
        *this = *other;
}

bool zv_protein_quant_ratio::operator==(const zv_protein_quant_ratio& other) const {
    return missing_ == other.missing_ && accession_ == other.accession_ && db_ == other.db_ &&
           ratioName_ == other.ratioName_ &&
           sameNumbers({value_, stdDev_, stdErr_, hypothesisPvalue_, normalityPvalue_},
                       {other.value_, other.stdDev_, other.stdErr_, other.hypothesisPvalue_,
                        other.normalityPvalue_}) &&
           spreadReason_ == other.spreadReason_ && hypothesisReason_ == other.hypothesisReason_ &&
           normalityReason_ == other.normalityReason_ && sampleSize_ == other.sampleSize_ &&
           activeKeys_ == other.activeKeys_ && keyStates_ == other.keyStates_;
}

double zv_protein_quant_ratio::getStandardDeviation(std::string& why) const {
    return explained(stdDev_, spreadReason_, why);
}

double zv_protein_quant_ratio::getStandardError(std::string& why) const {
    return explained(stdErr_, spreadReason_, why);
}

double zv_protein_quant_ratio::getHypothesisPvalue(std::string& why) const {
    return explained(hypothesisPvalue_, hypothesisReason_, why);
}

double zv_protein_quant_ratio::getNormalityPvalue(std::string& why) const {
    return explained(normalityPvalue_, normalityReason_, why);
}

// A negative p-value means that no test result exists, and the ratio then passes as log-normal.
// With alpha 0.05, a p-value of 0.05 passes and 0.049 does not; NaN passes too, because of the
// negated comparison.
bool zv_protein_quant_ratio::isLogNormal(double alpha) const {
    return normalityPvalue_ < 0 || !(normalityPvalue_ < alpha);
}

// Here a missing p-value counts against the ratio: negative and NaN values are both not
// significant. With alpha 0.05, 0.049 is significant and 0.05 is not.
bool zv_protein_quant_ratio::isSignificant(double alpha) const {
    return !(hypothesisPvalue_ < 0) && hypothesisPvalue_ < alpha;
}

zv_peptide_quant_key_vector zv_protein_quant_ratio::getActiveKeys() const {
    return zv_peptide_quant_key_vector(activeKeys_);
}

// Keys come out in the map's key order, not in the order in which the states were recorded.
zv_peptide_quant_key_vector zv_protein_quant_ratio::collectKeys(int state) const {
    zv_peptide_quant_key_vector keys;
    for (const auto& [key, keyState] : keyStates_) {
        if (keyState == state)
            keys.push(key);
    }
    return keys;
}

std::string zv_protein_quant_ratio::lookupWhyUnavailable(int code) {
    for (const Reason& reason : kReasons) {
        // The empty text ends the table, so an entry placed after it would not be found. An
        // unknown code gives an empty string.
        if (reason.text.empty())
            break;
        if (reason.code == code)
            return std::string(reason.text);
    }
    return {};
}

double zv_protein_quant_ratio::explained(double value, int reason, std::string& why) {
    // The caller's text is overwritten on each call, so no old explanation survives. A value of -1
    // with reason 1 gives "protein ratio is missing"; 0.3 with the same reason gives an empty
    // text.
    why = value < 0 && reason != kReasonNone ? lookupWhyUnavailable(reason) : std::string();
    return value;
}

// Writes eleven numbers, the accession, the ratio name and the two key lists, in that order. A
// missing ratio writes the same fields, so the reader needs just one layout.
std::string zv_protein_quant_ratio::serialise() const {
    std::string text = missing_ ? "1" : "0";
    const auto field = [&text](std::string_view value) {
        text += kFieldSeparator;
        text += value;
    };
    field(std::to_string(db_));
    field(formatScientific(value_, kDoubleDigits));
    field(formatScientific(stdDev_, kDoubleDigits));
    field(formatScientific(stdErr_, kDoubleDigits));
    field(std::to_string(spreadReason_));
    field(formatScientific(hypothesisPvalue_, kDoubleDigits));
    field(std::to_string(hypothesisReason_));
    field(formatScientific(normalityPvalue_, kDoubleDigits));
    field(std::to_string(normalityReason_));
    field(std::to_string(sampleSize_));
    field(accession_);
    field(ratioName_);

    text += kFieldSeparator;
    for (const zv_peptide_quant_key& key : activeKeys_) {
        text += key.serialise();
        text += kItemSeparator;
    }
    text += kFieldSeparator;
    for (const auto& [key, state] : keyStates_) {
        text += std::to_string(state);
        text += kStateMark;
        text += key.serialise();
        text += kItemSeparator;
    }
    return text;
}

zv_protein_quant_ratio zv_protein_quant_ratio::fromSerialisedString(const std::string& text) {
    // Returned for text that cannot be read: a missing ratio with empty names and db -1.
    const zv_protein_quant_ratio failure("", -1, "");
    int missing = 0;
    int db = 0;
    double value = 0;
    double stdDev = 0;
    double stdErr = 0;
    int spreadReason = 0;
    double hypothesisPvalue = 0;
    int hypothesisReason = 0;
    double normalityPvalue = 0;
    int normalityReason = 0;
    unsigned int sampleSize = 0;
    FieldReader numbers(text);
    // The reads run left to right and stop at the first failure, so their order is the field order
    // of serialise.
    if (!numbers.read(missing) || (missing != 0 && missing != 1) || !numbers.read(db) ||
        !numbers.read(value) || !numbers.read(stdDev) || !numbers.read(stdErr) ||
        !numbers.read(spreadReason) || !numbers.read(hypothesisPvalue) ||
        !numbers.read(hypothesisReason) || !numbers.read(normalityPvalue) ||
        !numbers.read(normalityReason) || !numbers.read(sampleSize))
        return failure;

    std::string_view rest = numbers.rest();
    std::string_view accession;
    std::string_view ratioName;
    std::string_view activeText;
    if (!takeField(rest, accession) || !takeField(rest, ratioName) || !takeField(rest, activeText))
        return failure;
    // The last list has no closing separator, so find normally returns npos and the rest is taken
    // whole. If another field follows, it is ignored.
    const std::string_view stateText = rest.substr(0, rest.find(kFieldSeparator));

    std::vector<std::string_view> activeItems;
    std::vector<std::string_view> stateItems;
    if (!splitItems(activeText, activeItems) || !splitItems(stateText, stateItems))
        return failure;

    std::vector<zv_peptide_quant_key> activeKeys;
    for (const std::string_view item : activeItems) {
        if (auto key = zv_peptide_quant_key::fromSerialisedString(std::string(item)); !key.isNil())
            activeKeys.push_back(std::move(key));
    }
    std::map<zv_peptide_quant_key, int> keyStates;
    for (const std::string_view item : stateItems) {
        // The first mark ends the state number, so a key text that contains the same character
        // stays whole.
        const std::size_t mark = item.find(kStateMark);
        if (mark == std::string_view::npos)
            continue;
        const int state = toInt(item.substr(0, mark));
        if (state < 1)
            continue;
        // A key that cannot be read is dropped without failing the whole ratio. For a repeated key
        // the first state holds, since emplace does not replace.
        if (auto key =
                zv_peptide_quant_key::fromSerialisedString(std::string(item.substr(mark + 1)));
            !key.isNil())
            keyStates.emplace(std::move(key), state);
    }

    // Tested only now, so a missing ratio with malformed fields or lists still counts as
    // unreadable. Its numbers are discarded in favour of what the constructor sets.
    if (missing == 1)
        return {std::string(accession), db, std::string(ratioName)};
    zv_protein_quant_ratio ratio(std::string(accession), db, std::string(ratioName), value, stdDev,
                                 stdErr, hypothesisPvalue, normalityPvalue, std::move(activeKeys),
                                 std::move(keyStates));
    ratio.spreadReason_ = spreadReason;
    ratio.hypothesisReason_ = hypothesisReason;
    ratio.normalityReason_ = normalityReason;
    // Replaces the count that the constructor took from the keys. A ratio built with a sample size
    // of 5 and no keys must read back as 5, not 0.
    ratio.sampleSize_ = sampleSize;
    return ratio;
}

// Key texts are embedded in the ratio's text, so a change in the key format has to change this
// version too.
std::string zv_protein_quant_ratio::serialisationFormatVersion() {
    return "20140813-" + zv_peptide_quant_key::serialisationFormatVersion();
}

} // namespace zentavo
