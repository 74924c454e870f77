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
    for (const auto& [query, rank] : pairs)
        append(text, text.empty() ? "" : ",", query, ',', rank);
    return text;
}

QueryRankList readPairList(std::string_view text) {
    QueryRankList pairs;
    while (true) {
        const int first = toInt(takeField(text, ','));
        if (text.empty())
            return pairs;
        pairs.emplace_back(first, toInt(takeField(text, ',')));
    }
}

std::string accessionListText(const ProteinKeyList& proteins) {
    std::string text;
    for (const auto& [database, accession] : proteins)
        append(text, QuotedAccession{database, accession}, ',');
    return text;
}

void readAccessionList(std::string_view text, ProteinKeyList& proteins) {
    std::size_t position = 0;
    std::string_view database;
    std::string_view accession;
    while (getNextSubStr(text, position, database, ":") &&
           getNextSubStr(text, position, accession, ",", /*quoted=*/true))
        proteins.emplace_back(toInt(database), accession);
}

} // namespace kestrix_internal
