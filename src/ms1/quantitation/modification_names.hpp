#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace kestrix_internal {

/// The variable modifications of a search, by name and by the character that stands for each in
/// a peptide's modification string.
struct zv_ms1quant_modname_lookup {
    /// Lower-case name to index character.
    std::map<std::string, char> indexByVarModName;
    std::map<char, std::string> varModNameByIndex;
    /// The name, or the part before the site when several modifications share that part.
    std::map<char, std::string> conciseNameByIndex;

    /// What a label modification takes out of a modification string: the positions of its index
    /// character on the residues, or the terminus, that its site names (lower case).
    struct LabelRule {
        char index;
        std::string site;
    };
    /// The rule of each "mod_file" text of a component as met, or none for a text that names no
    /// variable modification of the search: every peptide asks for the same few.
    std::unordered_map<std::string, std::optional<LabelRule>> labelRuleByModFile;
};

/// The index character of variable modification `number` (from 1): "1" to "9", then "a" on.
char varModIndexCharacter(int number);

/// The character that a modification string uses for a modification, as the lookup files it:
/// the upper-case letters that peptides carry for modifications 10 and above become lower case.
char canonicalIndexCharacter(char code);

} // namespace kestrix_internal
