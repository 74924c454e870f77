#pragma once

#include <map>
#include <string>

namespace kestrix_internal {

/// The variable modifications of a search, by name and by the character that stands for each in
/// a peptide's modification string.
struct zv_ms1quant_modname_lookup {
    /// Lower-case name to index character.
    std::map<std::string, char> indexByVarModName;
    std::map<char, std::string> varModNameByIndex;
    /// The name, or the part before the site when several modifications share that part.
    std::map<char, std::string> conciseNameByIndex;
};

/// The index character of variable modification `number` (from 1): "1" to "9", then "a" on.
char varModIndexCharacter(int number);

/// The character that a modification string uses for a modification, as the lookup files it:
/// the upper-case letters that peptides carry for modifications 10 and above become lower case.
char canonicalIndexCharacter(char code);

} // namespace kestrix_internal
