#pragma once

// Searches and quantitation methods of labelled (precursor, average and replicate) quantitation,
// for the tests of any module that reads them. Only a header, as open_search.hpp is.

#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/quant_config/method.hpp"
#include "support/search.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace kestrix_test {

/// The variable modification that marks the heavy form of a lysine, as search number 2.
inline const Modification kHeavyLysine{"Label:13C(6) (K)", 6.020129};

/// A quantitation document of one method named "Labels", `body` being its content.
inline std::string labelledMethodDocument(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<quantitation xmlns="http://zentavo.example/xmlns/schema/quantitation_2" majorVersion="2" minorVersion="3">
  <method name="Labels" protein_ratio_type="median">)" +
           body + "</method></quantitation>\n";
}

/// The light (unlabelled) and heavy (labelled lysine) components with the ratio "H/L", and
/// further elements before the protocol, which is written as given ("<precursor/>" and so on).
inline std::string lightHeavyMethod(const std::string& protocol, const std::string& extra = "") {
    return "<component name=\"light\"/>"
           "<component name=\"heavy\"><modifications><mod_file>" +
           kHeavyLysine.name +
           "</mod_file></modifications></component>"
           "<report_ratio name=\"H/L\"><numerator_component name=\"heavy\"/>"
           "<denominator_component name=\"light\"/></report_ratio>" +
           extra + "<protocol>" + protocol + "</protocol>";
}

/// The one method of a quantitation document; throws when the document has none.
inline zentavo::zv_quant_method readQuantMethod(const std::string& document) {
    zentavo::zv_quant_configfile file;
    file.read_buffer(document.c_str());
    if (file.getNumberOfMethods() < 1)
        throw std::runtime_error("no method: " + file.getLastErrorString());
    return *file.getMethodByNumber(0);
}

/// The light and heavy method measured by precursor: the plain form of most precursor tests.
inline zentavo::zv_quant_method precursorMethod() {
    return readQuantMethod(labelledMethodDocument(lightHeavyMethod("<precursor/>")));
}

/// One identified peptide of a labelled search.
struct LabelledPeptide {
    std::string sequence;
    bool heavy = false; ///< The last residue, a lysine, carries the heavy label.
    std::string protein = "P1";
    int charge = 2;
    std::map<int, int> otherMods{};
};

/// A search with one query a peptide, each the first match of its query, and the heavy label
/// among its variable modifications (number 2, after oxidation).
inline Search labelledSearch(const std::vector<LabelledPeptide>& peptides) {
    Search search;
    search.variableMods = {{"Oxidation (M)", 15.994915}, kHeavyLysine};
    for (const LabelledPeptide& peptide : peptides) {
        Match match{.sequence = peptide.sequence,
                    .proteins = {{peptide.protein}},
                    .mods = peptide.otherMods};
        if (peptide.heavy)
            match.mods[static_cast<int>(peptide.sequence.size())] = 2;
        search.queries.push_back({.matches = {match}, .charge = peptide.charge});
    }
    return search;
}

} // namespace kestrix_test
