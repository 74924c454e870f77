#pragma once

// The forms that the texts of the Options section must have.

#include <string>
#include <string_view>

namespace kestrix_internal {

bool isSubmitMode(std::string_view text);
bool isSortOrder(std::string_view text);
bool isPeptideCharge(std::string_view text);

/// One or more items, none of them empty.
bool isCommaSeparatedList(std::string_view text);

/// Whether a command has all the placeholders that its tool needs.
bool isFastaToolTemplate(std::string_view text);
bool isLibraryToolTemplate(std::string_view text);

/// "Name:column,column".
bool isColumnArrangement(std::string_view text);

/// "element=colour,element=colour".
bool isColourScheme(std::string_view text);

/// The usual spelling of a proxy type, or an empty text if there is no such type.
std::string canonicalProxyType(std::string_view text);

struct OutputFormats {
    /// "dat28", "vxq" or "dat28,vxq"; empty if the list is unusable or names neither.
    std::string canonical;
    bool hasUnknownWord = false;
};

OutputFormats parseOutputFormats(std::string_view text);

} // namespace kestrix_internal
