#pragma once

#include <string_view>

namespace kestrix_test {

/// Modifications of a search with one linker on K. Its neutral losses are those of its two
/// forms: "I" with both ends bound, "W" with one end free, the mono-link.
inline constexpr std::string_view kLinkerModifications =
    R"(<umod:unimod majorVersion="2" minorVersion="0"
        xmlns:umod="http://www.unimod.org/xmlns/schema/unimod_2"><umod:modifications>
      <umod:mod title="Link" full_name="A linker">
        <umod:specificity site="K" position="Anywhere" classification="Other" spec_group="1">
          <umod:NeutralLoss mono_mass="0" avge_mass="0" code="I"/>
          <umod:NeutralLoss mono_mass="12" avge_mass="12" code="W"/>
        </umod:specificity>
        <umod:delta mono_mass="120" avge_mass="121"/>
      </umod:mod></umod:modifications></umod:unimod>)";

} // namespace kestrix_test
