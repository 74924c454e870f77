/*
 * Reduces the attribute maps of two matching XML elements to what really differs.
 * compareXmlAttributes drops pairs that are equal, ignored or tolerated; for the last it bundles a
 * pair into a Disagreement and tries the rows of kTolerances whose option is set. If both maps end
 * up empty, the attributes agree.
 */
#include "kestrix/system/file_utilities.hpp"
#include "platform/numbers.hpp"
#include "platform/time_text.hpp"
#include "xml/comparison.hpp"
#include "xml/helper.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix_internal {

namespace {

using Flags = zentavo::zv_fileutilities;

/// One attribute whose two values differ.
struct Disagreement {
    // References and views into the caller's maps and document, so a Disagreement must not outlive
    // the comparison that made it.
    const zv_XMLHelper& document;
    const zv_XMLElement& element;
    const std::string& name;
    std::string_view left;
    std::string_view right;

    bool isDouble() const {
        // The type comes from the left document, and the right one is not asked.
        return document.getAttributeTypeName(element, name.c_str()) == "double";
    }
    bool is(std::string_view elementName, std::string_view attributeName) const {
        return name == attributeName && document.getNodeName(element) == elementName;
    }
};

bool areSameNumber(const Disagreement& values) {
    return values.isDouble() && toDouble(values.left) == toDouble(values.right);
}

template <int partsPerMillion>
bool areWithin(const Disagreement& values) {
    const double left = toDouble(values.left);
    const double right = toDouble(values.right);
    return values.isDouble() &&
           (left == 0 ? right == 0 : std::abs((left - right) / left) * 1e6 < partsPerMillion);
}

bool areBothInfinite(const Disagreement& values) {
    // 1e99 as older programs print it, which they use for infinity.
    static const std::string huge = "99999999999999997" + std::string(82, '0') + ".000000";
    // The text must match digit for digit, 99 digits and six decimals; another spelling of the
    // same number is not recognized.
    return values.isDouble() && ((values.left == "INF" && values.right == huge) ||
                                 (values.left == huge && values.right == "INF"));
}

/// A number with an exponent stays as it is: its last zeros are not decimals.
std::string_view withoutTrailingZeros(std::string_view value) {
    if (value.find_first_not_of("0123456789+-.") != std::string_view::npos) {
        return value;
    }
    // "1.500" becomes "1.5" and "2.00" becomes "2". Once the point is gone the loop ends, so "100"
    // keeps its zeros and back() is never called on an empty text.
    while (contains(value, '.') && (value.back() == '0' || value.back() == '.')) {
        value.remove_suffix(1);
    }
    return value;
}

// The attribute's type is not checked, so "1.10" and "1.1" agree in a text attribute as well.
bool differInTrailingZeros(const Disagreement& values) {
    return withoutTrailingZeros(values.left) == withoutTrailingZeros(values.right);
}

// Works in one direction: "0" on the left and "1" on the right still differ.
bool isColumnSizeOneAgainstZero(const Disagreement& values) {
    return values.left == "1" && values.right == "0" && values.is("calcMoverZ", "col_size");
}

/// "Tue Mar 05" of "Tue Mar  5 14:30:00 2024"; empty for a text of another length.
std::string dayOf(std::string_view asctimeText) {
    constexpr std::size_t kTextLength = 24;
    constexpr std::size_t kTensOfDay = 8;
    if (asctimeText.size() != kTextLength) {
        return "";
    }
    std::string day(asctimeText.substr(0, kTensOfDay + 2));
    // Days below 10 may be padded with a space or a zero; both become "05", so the two spellings
    // compare equal.
    if (day[kTensOfDay] == ' ') {
        day[kTensOfDay] = '0';
    }
    return day;
}

// The left date is not looked at, and the outcome depends on the day of the run. The check for an
// empty day keeps two texts of unexpected length from matching each other.
bool isRightToday(const Disagreement& values) {
    const std::string day = dayOf(values.right);
    CTimeUtils clock;
    return !day.empty() && day == dayOf(clock.asctime(clock.localtime(clock.now())));
}

// A text without the separator is returned whole.
std::string_view afterLast(std::string_view text, std::string_view separator) {
    const std::size_t position = text.rfind(separator);
    return position == std::string_view::npos ? text : text.substr(position + separator.size());
}

bool areUrlsOfSameFileName(const Disagreement& values) {
    constexpr std::string_view kScheme = "file:///";
    return values.left.starts_with(kScheme) && values.right.starts_with(kScheme) &&
           afterLast(values.left, "/") == afterLast(values.right, "/");
}

// Directories are ignored: "data%5cx.raw" agrees with "x.raw". The separator is matched in lower
// case only.
bool areSameRawFileName(const Disagreement& values) {
    constexpr std::string_view kEncodedBackslash = "%5c";
    return values.is("info", "val") &&
           contains(values.document.getAncestorPath(values.element), "<rawfile>") &&
           afterLast(values.left, kEncodedBackslash) == afterLast(values.right, kEncodedBackslash);
}

// Pairs an option bit with the test it enables. One enabled test that accepts is enough, so the
// order of the table does not affect the result.
struct Tolerance {
    int option;
    bool (*excuses)(const Disagreement&);
};

constexpr Tolerance kTolerances[] = {
    {Flags::CMPXML_IGN_DBL_IDENTICAL, areSameNumber},
    {Flags::CMPXML_IGN_DBL_DIFF_100_PPM, areWithin<100>},
    {Flags::CMPXML_IGN_DBL_DIFF_10_PPM, areWithin<10>},
    {Flags::CMPXML_IGN_DBL_DIFF_1_PPM, areWithin<1>},
    {Flags::CMPXML_IGN_INF_999999, areBothInfinite},
    {Flags::CMPXML_STRIP_TRAILING_ZEROS, differInTrailingZeros},
    {Flags::CMPXML_IGN_COL_SIZE_EQ_ONE, isColumnSizeOneAgainstZero},
    {Flags::CMPXML_IGN_TODAY_DATE, isRightToday},
    {Flags::CMPXML_IGN_FILE_URL, areUrlsOfSameFileName},
    {Flags::CMPXML_IGN_RAWFILE_NAME, areSameRawFileName},
};

bool isTolerated(const Disagreement& values, int options) {
    return std::ranges::any_of(kTolerances, [&](const Tolerance& tolerance) {
        return (options & tolerance.option) != 0 && tolerance.excuses(values);
    });
}

} // namespace

// Both maps are changed in place and must be distinct objects, because entries of `right` are
// erased while `left` is being walked.
void compareXmlAttributes(const zv_XMLHelper& leftDocument, XmlAttributeMap& left,
                          XmlAttributeMap& right, const zv_XMLElement& leftElement,
                          const IgnoredXmlAttributes& ignoredAttributes, int options) {
    // An ignored name with an empty value covers whatever the attribute holds, otherwise the value
    // must match too. A name may be listed several times with different values.
    const auto isIgnored = [&](const XmlAttributeMap::value_type& attribute) {
        const auto [first, last] = ignoredAttributes.equal_range(attribute.first);
        return std::any_of(first, last, [&](const auto& ignored) {
            return ignored.second.empty() || ignored.second == attribute.second;
        });
    };

    std::erase_if(left, [&](const XmlAttributeMap::value_type& attribute) {
        const auto& [name, value] = attribute;
        const auto counterpart = right.find(name);
        // An attribute without a counterpart is a difference unless it is ignored.
        if (counterpart == right.end()) {
            return isIgnored(attribute);
        }
        // One ignored side excuses the pair: if "version" is ignored for the value "1", then "1"
        // against "2" disappears from both maps.
        const bool equal =
            value == counterpart->second || isIgnored(attribute) || isIgnored(*counterpart) ||
            isTolerated({leftDocument, leftElement, name, value, counterpart->second}, options);
        if (equal) {
            right.erase(counterpart);
        }
        return equal;
    });
    // Handles attributes found only on the right. Pairs that differ survive this pass, since their
    // right side was already found not to be ignored.
    std::erase_if(right, isIgnored);
}

} // namespace kestrix_internal
