#pragma once

// The ion series: their names, and how each is made from a stretch of the peptide.

#include "kestrix/chemistry/fragmentation_rules.hpp"

#include <string_view>

namespace kestrix_internal {

/// Which stretch of the peptide the ions of a series hold.
enum class IonShape {
    None,
    Prefix,
    Suffix,
    Immonium,
    Internal,
    SideChainD, ///< a prefix whose last residue has lost part of its side chain
    SideChainV, ///< a suffix whose first residue has lost its side chain
    SideChainW, ///< a suffix whose first residue has lost part of it
};

/// Numbers of atoms; a negative one is a loss.
struct Atoms {
    int carbon = 0;
    int hydrogen = 0;
    int nitrogen = 0;
    int oxygen = 0;
};

struct IonSeries {
    int number = 0;
    std::string_view name{};
    IonShape shape = IonShape::None;
    Atoms change{};                ///< from the stretch to the neutral fragment
    std::string_view needsOneOf{}; ///< residues without which the ion does not form, if any

    constexpr bool isRegular() const {
        return shape != IonShape::None && shape != IonShape::Immonium &&
               shape != IonShape::Internal;
    }
    constexpr bool holdsCTerminus() const {
        return shape == IonShape::Suffix || shape == IonShape::SideChainV ||
               shape == IonShape::SideChainW;
    }
};

namespace series_table {

using Rules = zentavo::zv_fragmentationrules;
using enum IonShape;

inline constexpr std::string_view kLoseAmmonia = "RKNQ";
inline constexpr std::string_view kLoseWater = "STED";

// clang-format off
inline constexpr IonSeries kSeries[] = {
    //                                                 C   H   N   O
    {Rules::FRAG_IMMONIUM,    "immonium", Immonium,   {-1,  0,  0, -1}},
    {Rules::FRAG_A_SERIES,    "a",        Prefix,     {-1, -1,  0, -1}},
    {Rules::FRAG_A_MINUS_NH3, "a*",       Prefix,     {-1, -4, -1, -1}, kLoseAmmonia},
    {Rules::FRAG_A_MINUS_H2O, "a0",       Prefix,     {-1, -3,  0, -2}, kLoseWater},
    {Rules::FRAG_B_SERIES,    "b",        Prefix,     { 0, -1,  0,  0}},
    {Rules::FRAG_B_MINUS_NH3, "b*",       Prefix,     { 0, -4, -1,  0}, kLoseAmmonia},
    {Rules::FRAG_B_MINUS_H2O, "b0",       Prefix,     { 0, -3,  0, -1}, kLoseWater},
    {Rules::FRAG_C_SERIES,    "c",        Prefix,     { 0,  2,  1,  0}},
    {Rules::FRAG_X_SERIES,    "x",        Suffix,     { 1, -1,  0,  1}},
    {Rules::FRAG_Y_SERIES,    "y",        Suffix,     { 0,  1,  0,  0}},
    {Rules::FRAG_Y_MINUS_NH3, "y*",       Suffix,     { 0, -2, -1,  0}, kLoseAmmonia},
    {Rules::FRAG_Y_MINUS_H2O, "y0",       Suffix,     { 0, -1,  0, -1}, kLoseWater},
    {Rules::FRAG_Z_SERIES,    "z",        Suffix,     { 0, -2, -1,  0}},
    {Rules::FRAG_INTERNAL_YB, "yb",       Internal,   { 0,  0,  0,  0}},
    {Rules::FRAG_INTERNAL_YA, "ya",       Internal,   {-1,  0,  0, -1}},
    {Rules::FRAG_Z_PLUS_1,    "z+1",      Suffix,     { 0, -1, -1,  0}},
    {Rules::FRAG_D_SERIES,    "d",        SideChainD, {-1, -1,  0, -1}},
    {Rules::FRAG_V_SERIES,    "v",        SideChainV, { 0,  1,  0,  0}},
    {Rules::FRAG_W_SERIES,    "w",        SideChainW, { 0,  1,  0,  0}},
    {Rules::FRAG_Z_PLUS_2,    "z+2",      Suffix,     { 0,  0, -1,  0}},
};
// clang-format on

} // namespace series_table

/// A number that is no series has no name and no shape.
constexpr IonSeries ionSeries(int number) {
    for (const IonSeries& series : series_table::kSeries) {
        if (series.number == number)
            return series;
    }
    return {.number = number};
}

} // namespace kestrix_internal
