#include "server_config/options/option_syntax.hpp"

#include "kestrix/http/connection_settings.hpp"
#include "platform/posix_regex.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <initializer_list>

namespace kestrix_internal {
namespace {

constexpr int kExtendedTest = REG_EXTENDED | REG_NOSUB;

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> choices) {
    return std::ranges::find(choices, text) != choices.end();
}

} // namespace

bool isSubmitMode(std::string_view text) {
    return isOneOf(text, {"async", "direct"});
}

bool isSortOrder(std::string_view text) {
    return isOneOf(text, {"scoredown", "queryup", "intdown"});
}

bool isPeptideCharge(std::string_view text) {
    // clang-format off
    return isOneOf(text, {"Mr",
        "1+", "2+", "3+", "4+", "5+", "6+", "7+", "8+", "2+ and 3+", "1+, 2+ and 3+", "2+, 3+ and 4+",
        "1-", "2-", "3-", "4-", "5-", "6-", "7-", "8-", "2- and 3-", "1-, 2- and 3-", "2-, 3- and 4-"});
    // clang-format on
}

bool isCommaSeparatedList(std::string_view text) {
    return !text.empty() && !text.starts_with(',') && !text.ends_with(',') && !contains(text, ",,");
}

bool isFastaToolTemplate(std::string_view text) {
    return contains(text, "$dbname") && contains(text, "$dbpath");
}

bool isLibraryToolTemplate(std::string_view text) {
    return contains(text, "$logfile") && contains(text, "$inputfile") &&
           contains(text, "$outputdirectory");
}

bool isColumnArrangement(std::string_view text) {
    const std::string_view name = takeField(text, ':');
    return !name.empty() && isCommaSeparatedList(text);
}

bool isColourScheme(std::string_view text) {
    static const PosixRegex shape("^([^,]+=[^,]+,)*([^,]+=[^,]+)$", kExtendedTest);
    // Not anchored: stored schemes may have other characters around a pair.
    static const PosixRegex pair(
        "(unmatched|internal_ion|immonium_ion|terminal_series_ion|terminal_series_ion_nl|"
        "library_peak)=(white|silver|gray|black|red|maroon|yellow|olive|lime|green|aqua|teal|blue|"
        "navy|fuchsia|purple|orange|#[0-9a-f]{6})",
        kExtendedTest | REG_ICASE);
    return shape.isFoundIn(text) &&
           std::ranges::all_of(split(text, ','), [](auto piece) { return pair.isFoundIn(piece); });
}

std::string canonicalProxyType(std::string_view text) {
    using Settings = zentavo::zv_connection_settings;
    return Settings::proxyTypeToString(Settings::proxyTypeStringToEnum(std::string(text)));
}

OutputFormats parseOutputFormats(std::string_view text) {
    const std::string list = replaceAll(text, " ", "");
    if (!std::ranges::all_of(list, [](char c) { return isAsciiAlphanumeric(c) || c == ','; }))
        return {};

    OutputFormats formats;
    bool wantsText = false;
    bool wantsDatabase = false;
    for (const std::string_view word : splitWords(list, ",")) {
        if (word == "dat28")
            wantsText = true;
        else if (word == "vxq")
            wantsDatabase = true;
        else
            formats.hasUnknownWord = true;
    }
    if (wantsText)
        formats.canonical = wantsDatabase ? "dat28,vxq" : "dat28";
    else if (wantsDatabase)
        formats.canonical = "vxq";
    return formats;
}

} // namespace kestrix_internal
