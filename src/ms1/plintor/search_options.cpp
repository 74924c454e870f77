/*
 * Holds the options of one search import, takes them from a constructor call or from an XML
 * element, and turns them into summary flags and a results URL. extractXml() fills the fields
 * through readBlueOptions() and readTargetFdr(), then has deriveSummaryFlags() compute the two
 * flag words from them. The server address and version come from the constructor or
 * setMissingBlueOptionValues(), so they must be set before getVorlexSearchURL(), which picks its
 * query parameters by server version.
 */
#include "kestrix/ms1/plintor_data_search.hpp"

#include "kestrix/platform/exceptions.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "ms1/plintor/documents.hpp"
#include "platform/base64.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"

#include <array>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>

namespace zentavo {

using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;
using kestrix_internal::plintor::getEscapedString;

namespace {

using Flags = zv_vorlexresults;
using Flags2 = zv_peptidesummary;

/// The double whose eight bytes (least significant first) the base64 text holds; bytes that the
/// text does not give stay those of 0.0. Throws `StrDecodeError` for bad text or more bytes.
double decodeDoubleOrThrow(std::string_view base64) {
    double value = 0.0;
    kestrix_internal::base64Decode(base64, sizeof value, &value);
    return value;
}

// The forgiving form, used by the constructor: text that cannot be decoded counts as 0.0, where
// decodeDoubleOrThrow() lets the exception reach the caller.
double decodeDouble(std::string_view base64) {
    try {
        return decodeDoubleOrThrow(base64);
    } catch (const NARROW_CHAR_PAL::StrDecodeError&) {
        return 0.0;
    }
}

// Matching is exact and case-sensitive; an empty or unknown text falls back to automatic grouping
// instead of failing.
zv_plintor_data_search::eGrouping groupingFromText(std::string_view text) {
    if (text == "standard")
        return zv_plintor_data_search::eGroupStandard;
    if (text == "family")
        return zv_plintor_data_search::eGroupFamily;
    return zv_plintor_data_search::eGroupAuto;
}

// As with grouping, an empty or unknown text means automatic scoring.
zv_plintor_data_search::eScoring scoringFromText(std::string_view text) {
    if (text == "mudpit")
        return zv_plintor_data_search::eMudpit;
    if (text == "standard")
        return zv_plintor_data_search::eStandard;
    return zv_plintor_data_search::eAuto;
}

/// The display that a text names; another text leaves `current`.
zv_plintor_data_search::eSpectralLibrary
spectralLibraryFromText(std::string_view text, zv_plintor_data_search::eSpectralLibrary current) {
    if (text == "fasta")
        return zv_plintor_data_search::eFASTA;
    if (text == "library")
        return zv_plintor_data_search::eLibrary;
    if (text == "integrated")
        return zv_plintor_data_search::eIntegrated;
    return current;
}

/// Reads "%d.%d.%d" as sscanf does: each number may follow white space and carry a sign, and what
/// follows the third is ignored.
std::optional<std::array<int, 3>> readVersion(std::string_view text) {
    std::array<int, 3> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The dot is demanded only before the second and third numbers, so "2.8.1" gives {2, 8, 1}
        // while "2.8" gives no version at all.
        if (i > 0 && !kestrix_internal::consumePrefix(text, "."))
            return std::nullopt;
        const auto number = kestrix_internal::readInteger<int>(text);
        if (!number)
            return std::nullopt;
        numbers[i] = number.value;
        // Drops the digits just read, so that the next round starts at the dot.
        text.remove_prefix(number.length);
    }
    return numbers;
}

/// The file name as a URL query value (RFC 3986): every byte but letters, digits and "-._~" as
/// '%' and two hexadecimal digits.
std::string percentEncoded(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        if (kestrix_internal::isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            encoded += c;
        } else {
            // Where char is signed, a byte above 0x7F is negative and its shift would give a
            // negative index. As unsigned, 0xE9 yields 14 and 9, written "%E9"; a space becomes
            // "%20".
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 0xf];
        }
    }
    return encoded;
}

// Bits that deriveSummaryFlags() sets for every grouping; kFamilyFlags2 adds those that apply to
// family grouping only.
constexpr unsigned kBaseFlags2 = Flags2::ZVPEPSUM_USE_CACHE | Flags2::ZVPEPSUM_DEFERRED_CREATE |
                                 Flags2::ZVPEPSUM_CACHE_IGNORE_DATE_CHANGE;
constexpr unsigned kFamilyFlags2 =
    kBaseFlags2 | Flags2::ZVPEPSUM_USE_HOMOLOGY_THRESH | Flags2::ZVPEPSUM_DISCARD_RELOADABLE;

// Used when a document gives the significance threshold neither as base64 nor as decimal text.
constexpr double kDefaultSignificanceThreshold = 0.05;
constexpr int kDefaultMinPepLenOfDocument = 5;

} // namespace

zv_plintor_data_search::zv_plintor_data_search() = default;

// Takes the values as given: flags and flags2 are stored, not derived from the other options, so
// the caller must pass words that agree with them. Only the target FDR number is computed, from
// its base64 text; empty or undecodable text gives 0.0 and no exception.
zv_plintor_data_search::zv_plintor_data_search(
    const std::string& taskId, bool loaded, const std::string& cacheFileName,
    const std::string& quantMethodXml, const std::string& serverURL,
    const std::string& serverVersion, unsigned int flags, unsigned int flags2, bool requireBoldRed,
    bool showSamesets, double showSubset, bool loadUnassigned, double significanceThreshold,
    eScoring scoring, int reporttop, bool errTolPeptide, eGrouping proteinGrouping, bool percolator,
    double scoreExpectCutOff, bool showSamesetsFamily, bool showSubsetFamily,
    eSpectralLibrary spectralLibraryDisplayOption, bool percolatorUseProteins, bool percolatorUseRT,
    int minPepLenInPepSummary, bool targetFDR, const std::string& targetFDRType,
    const std::string& targetFDRStr, const std::string& machineLearningAdapterSettings)
    : taskId_(taskId), loaded_(loaded), cacheFileName_(cacheFileName),
      quantMethodXml_(quantMethodXml), serverURL_(serverURL), serverVersion_(serverVersion),
      flags_(flags), flags2_(flags2), requireBoldRed_(requireBoldRed), showSamesets_(showSamesets),
      showSubset_(showSubset), loadUnassigned_(loadUnassigned),
      significanceThreshold_(significanceThreshold), scoring_(scoring), reporttop_(reporttop),
      errTolPeptide_(errTolPeptide), proteinGrouping_(proteinGrouping), percolator_(percolator),
      scoreExpectCutOff_(scoreExpectCutOff), showSamesetsFamily_(showSamesetsFamily),
      showSubsetFamily_(showSubsetFamily), spectralLibrary_(spectralLibraryDisplayOption),
      percolatorUseProteins_(percolatorUseProteins), percolatorUseRT_(percolatorUseRT),
      minPepLenInPepSummary_(minPepLenInPepSummary),
      machineLearningSettings_(machineLearningAdapterSettings), targetFDR_(targetFDR),
      targetFDRType_(targetFDRType), targetFDRStr_(targetFDRStr),
      targetFDRValue_(targetFDRStr.empty() ? 0.0 : decodeDouble(targetFDRStr)) {}

void zv_plintor_data_search::copyFrom(const zv_plintor_data_search& other) {
    *this = other;
}

// Any type other than "sequence", an empty one included, counts matches.
zv_vorlexresults::DECOY_STATS_COUNT_TYPE zv_plintor_data_search::getFDRCountType() const {
    return targetFDRType_ == "sequence" ? zv_vorlexresults::DS_COUNT_SEQUENCE
                                        : zv_vorlexresults::DS_COUNT_PSM;
}

// Compares the numbers, not the text, from major to patch, and the first difference decides:
// 2.10.0 is newer than 2.8.0 because 10 > 8. A version that cannot be read counts as older than
// everything, so the URL then takes the forms for old servers.
bool zv_plintor_data_search::serverVersionNewerOrSameAs(int major, int minor, int patch) const {
    const auto version = readVersion(serverVersion_);
    if (!version)
        return false;
    const auto [serverMajor, serverMinor, serverPatch] = *version;
    if (serverMajor != major)
        return serverMajor > major;
    if (serverMinor != minor)
        return serverMinor > minor;
    return serverPatch >= patch;
}

// Builds the URL by appending to one stream, whose number format carries over from one parameter
// to the next. The order of the insertions therefore affects how numbers are written, not just
// where they stand.
std::string zv_plintor_data_search::getVorlexSearchURL(const std::string& resultsFileName) const {
    std::ostringstream url;
    // A new stream takes the global locale, which might write a decimal comma or group digits; the
    // classic locale keeps numbers in the plain form with a point.
    url.imbue(std::locale::classic());
    // The script name is joined directly to the server URL, so that URL has to end with its slash.
    url << serverURL_ << "master_results_2.pl?file=" << percentEncoded(resultsFileName);
    if (proteinGrouping_ == eGroupFamily)
        url << "&_proteinfamilyswitch=0";
    // Only -1 leaves the parameter out. A document without reportTop reads as 0, which is sent as
    // report=0.
    if (reporttop_ != -1)
        url << "&report=" << reporttop_;
    // Written before any fixed notation is set, so a small cut-off such as 0.001 keeps its digits;
    // after the two-decimal setting below it would come out as 0.00.
    url << "&_ignoreionsscorebelow=" << scoreExpectCutOff_;
    const bool atLeast2_2 = serverVersionNewerOrSameAs(2, 2, 0);
    if (proteinGrouping_ == eGroupStandard) {
        url << "&_showsubsets=";
        // The fixed notation stays in force for the numbers that follow, as servers expect.
        if (atLeast2_2)
            url << std::fixed << std::setprecision(2) << showSubset_;
        else
            url << (showSubsetFamily_ ? "1" : "0");
    }
    // A target FDR replaces the significance threshold, but only for servers from 2.8.0 on; older
    // ones get the threshold even when a target is set. The stored value is a fraction and the
    // parameter a percentage, so 0.01 is sent as 1.
    if (targetFDR_ && serverVersionNewerOrSameAs(2, 8, 0)) {
        url << "&_target_fdr=" << targetFDRValue_ * 100.0
            << "&_fdr_count_type=" << (targetFDRType_ == "sequence" ? "seq" : "psm");
    } else {
        // Sets its own notation and precision, so the result does not depend on the branches
        // before: 0.05 is always sent as 0.050000.
        url << "&_sigthreshold=" << std::fixed << std::setprecision(6) << significanceThreshold_;
    }
    url << "&percolate=" << (percolator_ ? 1 : 0);
    if (proteinGrouping_ == eGroupStandard) {
        url << "&_requireboldred=" << (requireBoldRed_ ? 1 : 0);
        // The parameter that carries the scoring choice depends on the version: one name from
        // 2.2.0 on, another from 2.0.0 up to that, and none for older or unreadable versions.
        // Automatic scoring sends nothing, which leaves the choice to the server.
        if (atLeast2_2) {
            if (scoring_ == eStandard)
                url << "&_server_mudpit_switch=99999999";
            else if (scoring_ == eMudpit)
                url << "&_server_mudpit_switch=0.000000001";
        } else if (serverVersionNewerOrSameAs(2, 0, 0)) {
            if (scoring_ == eStandard)
                url << "&_mudpit=99999999";
            else if (scoring_ == eMudpit)
                url << "&_mudpit=1";
        }
    }
    url << "&_minpeplen=" << minPepLenInPepSummary_;
    return url.str();
}

// Reads the task attributes first and the import options after them. Without import options it
// still succeeds, and the remaining fields and both flag words keep their earlier values.
bool zv_plintor_data_search::extractXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    taskId_ = xml.getAttributeString(element, "TaskID", /*required=*/true);
    loaded_ = xml.getAttributeBool(element, "Loaded", /*required=*/true);
    cacheFileName_ = getEscapedString(xml, element, "cacheFileName", /*required=*/false);
    const zv_XMLElement importOptions = xml.getChildElement(element, "VorlexImportOptions");
    if (importOptions.isNull())
        return true;
    quantMethodXml_ = getEscapedString(xml, importOptions, "quantMethod", /*required=*/false);
    // A missing element is recorded by the lookup; its fields keep their values.
    if (const zv_XMLElement options = xml.getChildElement(importOptions, "blueoptions");
        !options.isNull()) {
        readBlueOptions(xml, options);
    }
    if (const zv_XMLElement targetFdr = xml.findChildElement(importOptions, "targetfdr");
        !targetFdr.isNull()) {
        readTargetFdr(xml, targetFdr);
    }
    // Has to come last, since the flags depend on the grouping, scoring and display fields read
    // above.
    deriveSummaryFlags();
    return true;
}

// Most absent attributes reset their field to a default, so reading into a used object leaves
// little of its old state; the spectral library display is the exception and keeps its value.
void zv_plintor_data_search::readBlueOptions(zv_XMLHelper& xml, const zv_XMLElement& options) {
    proteinGrouping_ =
        groupingFromText(xml.getAttributeString(options, "proteinGrouping", false, "auto"));
    scoring_ = scoringFromText(xml.getAttributeString(options, "scoringType", false, "auto"));
    loadUnassigned_ = xml.getAttributeBool(options, "loadUnassignedList", false, false);
    scoreExpectCutOff_ = xml.getAttributeDouble(options, "ScoreExpectCutOff", false, 0.0);
    showSubset_ = xml.getAttributeDoubleBase64(options, "showSubset", /*required=*/true, 0.0);
    showSubsetFamily_ = xml.getAttributeBool(options, "showSubsetFamily", false, false);
    showSamesets_ = xml.getAttributeBool(options, "showSameset", false, true);
    showSamesetsFamily_ = xml.getAttributeBool(options, "showSamesetFamily", false, true);
    requireBoldRed_ = xml.getAttributeBool(options, "requireBoldRed", false, false);
    // The base64 form is preferred because it carries the exact double; the decimal text serves
    // only when that form is empty. Base64 that is present but bad does not fall back: the
    // exception leaves this method.
    if (const std::string threshold = xml.getAttributeString(options, "significanceThreshold");
        !threshold.empty()) {
        significanceThreshold_ = decodeDoubleOrThrow(threshold);
    } else {
        significanceThreshold_ = xml.getAttributeDouble(options, "significanceThresholdStr", false,
                                                        kDefaultSignificanceThreshold);
    }
    reporttop_ = xml.getAttributeInt(options, "reportTop", false, 0);
    percolator_ = xml.getAttributeBool(options, "percolator", false, false);
    percolatorUseProteins_ = xml.getAttributeBool(options, "percolatorUseProteins", false, false);
    percolatorUseRT_ = xml.getAttributeBool(options, "percolatorUseRT", false, false);
    errTolPeptide_ = xml.getAttributeBool(options, "ErrTolPeptide", false, false);
    minPepLenInPepSummary_ =
        xml.getAttributeInt(options, "minPepLenInPepSummary", false, kDefaultMinPepLenOfDocument);
    // The current value is passed in as the fallback, so an absent or unknown text changes
    // nothing.
    spectralLibrary_ = spectralLibraryFromText(
        xml.getAttributeString(options, "spectralLibraryDisplayOption"), spectralLibrary_);
    machineLearningSettings_ =
        getEscapedString(xml, options, "machineLearningAdapterSettings", /*required=*/false);
}

void zv_plintor_data_search::readTargetFdr(zv_XMLHelper& xml, const zv_XMLElement& targetFdr) {
    targetFDR_ = xml.getAttributeBool(targetFdr, "use", /*required=*/true, false);
    targetFDRType_ = xml.getAttributeString(targetFdr, "fdrType", /*required=*/true, "psm");
    // Normalises an unknown type, so that after reading the field is either "psm" or "sequence".
    if (targetFDRType_ != "psm" && targetFDRType_ != "sequence")
        targetFDRType_ = "psm";
    // The same attribute is read twice: its text is kept as it stands, and its decoded number is
    // what the URL uses.
    targetFDRStr_ = xml.getAttributeString(targetFdr, "targetFDRStr", /*required=*/true);
    targetFDRValue_ =
        xml.getAttributeDoubleBase64(targetFdr, "targetFDRStr", /*required=*/true, 0.0);
}

void zv_plintor_data_search::deriveSummaryFlags() {
    // Assigns rather than adds, so bits from an earlier derivation or from the constructor do not
    // survive.
    flags_ = Flags::ZVRES_MAXHITS_OVERRIDES_MINPROB;
    // Standard and family grouping exclude each other, and each looks at its own subset option: a
    // positive number for standard, a switch for family. Automatic grouping sets neither grouping
    // bit and ignores the subset options.
    if (proteinGrouping_ == eGroupStandard) {
        flags_ |= Flags::ZVRES_GROUP_PROTEINS;
        if (showSubset_ > 0.0)
            flags_ |= Flags::ZVRES_SHOW_SUBSETS;
        if (requireBoldRed_)
            flags_ |= Flags::ZVRES_REQUIRE_BOLD_RED;
    } else if (proteinGrouping_ == eGroupFamily) {
        flags_ |= Flags::ZVRES_CLUSTER_PROTEINS;
        if (showSubsetFamily_)
            flags_ |= Flags::ZVRES_SHOW_SUBSETS;
    }
    if (scoring_ == eMudpit)
        flags_ |= Flags::ZVRES_MUDPIT_PROTEIN_SCORE;
    if (errTolPeptide_)
        flags_ |= Flags::ZVRES_INTEGRATED_ERR_TOL;

    // Starts afresh like the first word. Family grouping with integrated library display and
    // percolator, for example, gives kFamilyFlags2 plus the integrated and percolator bits; the
    // FASTA display adds no bit.
    flags2_ = proteinGrouping_ == eGroupFamily ? kFamilyFlags2 : kBaseFlags2;
    if (spectralLibrary_ == eLibrary)
        flags2_ |= Flags2::ZVPEPSUM_SL_ONLY;
    else if (spectralLibrary_ == eIntegrated)
        flags2_ |= Flags2::ZVPEPSUM_SL_INTEGRATED;
    if (percolator_)
        flags2_ |= Flags2::ZVPEPSUM_PERCOLATOR;
}

// Overwrites these five fields whatever they held, so a call before extractXml() would lose the
// three that the options element also sets. No flag depends on them, hence the flag words need no
// new derivation.
void zv_plintor_data_search::setMissingBlueOptionValues(const std::string& serverURL,
                                                        const std::string& serverVersion,
                                                        int minPepLenInPepSummary,
                                                        bool percolatorUseProteins,
                                                        bool percolatorUseRT) {
    serverURL_ = serverURL;
    serverVersion_ = serverVersion;
    minPepLenInPepSummary_ = minPepLenInPepSummary;
    percolatorUseProteins_ = percolatorUseProteins;
    percolatorUseRT_ = percolatorUseRT;
}

} // namespace zentavo
