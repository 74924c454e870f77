#include "summary/cache/cache_text.hpp"

#include "platform/string_utilities.hpp"

namespace kestrix_internal {

void appendPart(std::string& text, const QuotedAccession& part) {
    append(text, part.database, ":\"", part.accession, '"');
}

bool TokenReader::readOne(char& value) {
    rest_ = trimLeft(rest_);
    if (rest_.empty())
        return false;
    value = rest_.front();
    rest_.remove_prefix(1);
    return true;
}

bool TokenReader::readOne(std::string_view& value) {
    const std::string_view word = takeWord(rest_);
    if (!word.empty())
        value = word;
    return !word.empty();
}

bool TokenReader::readOne(Exact& value) {
    std::string_view word;
    if (!readOne(word))
        return false;
    value.value = hexToDouble(word);
    return true;
}

std::string pairListText(const QueryRankList& pairs) {
    std::string text;
    for (const auto& [query, rank] : pairs) {
        if (text.empty())
            append(text, query, ',', rank);
        else
            append(text, ',', query, ',', rank);
    }
    return text;
}

namespace {

/// toInt() of the field up to the next comma, taken off `text` with the comma; `more` says whether
/// a comma ended it, so that another field follows, if only an empty one. Nearly every field of a
/// long list is a few digits: those are read as they are passed, with no second look.
int takeIntField(std::string_view& text, bool& more) {
    // Up to this many digits the number cannot overflow.
    constexpr std::size_t kSafeDigits = 9;
    std::size_t at = 0;
    int value = 0;
    for (; at < text.size() && at < kSafeDigits && isAsciiDigit(text[at]); ++at)
        value = value * 10 + (text[at] - '0');
    if (at == 0 || (at < text.size() && text[at] != ',')) {
        at = text.find(',');
        value = toInt(text.substr(0, at));
    }
    more = at < text.size();
    text.remove_prefix(more ? at + 1 : text.size());
    return value;
}

} // namespace

QueryRankList readPairList(std::string_view text) {
    QueryRankList pairs;
    // A query without a rank after it, at the end, is dropped. A comma at the end is followed by
    // an empty field: after a query it is a rank of 0, after a rank nothing.
    for (bool more = true; more;) {
        const int query = takeIntField(text, more);
        if (!more)
            break;
        const int rank = takeIntField(text, more);
        pairs.emplace_back(query, rank);
    }
    return pairs;
}

namespace {

/// Follows the database of an accession that holds `",`, whose quotes are then doubled.
constexpr char kDoubledQuotes = '~';
constexpr std::string_view kItemEnd = "\",";

void appendWithDoubledQuotes(std::string& text, std::string_view accession) {
    for (const char c : accession)
        text.append(c == '"' ? 2 : 1, c);
}

/// Reads `"A"",x",` from `position`, and leaves it after the comma; false, and the list at its
/// end, if the item is not whole.
bool readWithDoubledQuotes(std::string_view text, std::size_t& position, std::string& accession) {
    accession.clear();
    const std::size_t openingQuote = text.find('"', position);
    std::size_t at = openingQuote == std::string_view::npos ? text.size() : openingQuote + 1;
    for (; at < text.size(); ++at) {
        if (text[at] != '"') {
            accession += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
            accession += '"';
            ++at;
        } else {
            break;
        }
    }
    const bool isWhole = text.substr(at).starts_with(kItemEnd);
    position = isWhole ? at + kItemEnd.size() : text.size();
    return isWhole;
}

} // namespace

std::string accessionListText(const ProteinKeyList& proteins) {
    std::string text;
    for (const auto& [database, accession] : proteins) {
        if (!contains(accession, kItemEnd)) {
            append(text, QuotedAccession{database, accession}, ',');
        } else {
            append(text, database, kDoubledQuotes, ":\"");
            appendWithDoubledQuotes(text, accession);
            text += kItemEnd;
        }
    }
    return text;
}

void readAccessionList(std::string_view text, ProteinKeyList& proteins) {
    std::size_t position = 0;
    std::string_view database;
    std::string_view accession;
    std::string unquoted;
    while (getNextSubStr(text, position, database, ":")) {
        if (database.ends_with(kDoubledQuotes)) {
            if (!readWithDoubledQuotes(text, position, unquoted))
                return;
            database.remove_suffix(1);
            proteins.emplace_back(toInt(database), unquoted);
        } else if (getNextSubStr(text, position, accession, ",", /*quoted=*/true)) {
            proteins.emplace_back(toInt(database), accession);
        } else {
            return;
        }
    }
}

} // namespace kestrix_internal
