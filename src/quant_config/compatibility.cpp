/*
 * Decides whether two quantitation methods can be used together and, if not, explains the first
 * difference found. `isMethodCompatible` runs four comparisons in a fixed order: protocols,
 * modification groups, components, integration. Each returns an empty `Comparison` for a match or
 * a `Difference` with a code and a sentence, and the first difference ends the search. Sentences
 * are put together in layers: the inner helpers write the beginning, and their callers supply the
 * ending that says where the difference lies.
 */
#include "kestrix/quant_config/method.hpp"

#include "platform/text.hpp"

namespace zentavo {

using kestrix_internal::concat;

namespace {

using Method = zv_quant_method;

// What a failed comparison reports: the code that `isMethodCompatible` returns and the sentence it
// appends to its explanation.
struct Difference {
    Method::COMPATIBILITY code;
    std::string sentence;
};

using Comparison = std::optional<Difference>;

/// A difference if the counts differ; `ending` completes its sentence.
Comparison compareCounts(Method::COMPATIBILITY code, const char* things, int first, int second,
                         const std::string& ending) {
    if (first == second) {
        return std::nullopt;
    }
    // With "components", 2, 3 and an ending of "." this gives "Different number of components (2
    // and 3)."
    return Difference{code, concat("Different number of ", things, " (", std::to_string(first),
                                   " and ", std::to_string(second), ")", ending)};
}

// A method without a protocol counts as having the type of a default-constructed one, so it
// matches a method that states that same type explicitly.
std::string protocolType(const Method& method) {
    return method.haveProtocol() ? method.getProtocol()->getType() : zv_quant_protocol().getType();
}

// Only the types are compared; other protocol settings play no part in the result.
Comparison compareProtocols(const Method& first, const Method& second) {
    if (protocolType(first) == protocolType(second)) {
        return std::nullopt;
    }
    return Difference{Method::COMPATIBLE_DIFF_PROTOCOL,
                      concat("Different protocols (", protocolType(first), " and ",
                             protocolType(second), ") for the methods.")};
}

// Names a group in the messages; a group without a name is identified by its mode.
std::string labelOf(const zv_quant_modgroup& group) {
    return group.haveName() ? group.getName() : group.getMode();
}

/// The sentence is left for the caller to end. Local definitions are only counted.
Comparison compareGroup(const zv_quant_modgroup& first, const zv_quant_modgroup& second) {
    // Has no full stop, because `compareGroups` adds the ending: "." for a method, or " in
    // component light." for a component named "light".
    const std::string where = " for modification group " + labelOf(first);
    if (auto difference = compareCounts(
            Method::COMPATIBLE_DIFF_NUM_LOCAL_MODS, "local modification definitions",
            first.getNumberOfLocalDefinitions(), second.getNumberOfLocalDefinitions(), where)) {
        return difference;
    }
    if (auto difference =
            compareCounts(Method::COMPATIBLE_DIFF_NUM_MODS, "modifications",
                          first.getNumberOfModFiles(), second.getNumberOfModFiles(), where)) {
        return difference;
    }
    // The counts are equal by now, so what remains is to look up each name. The order of the
    // modifications within a group does not matter.
    for (int i = 0; i < first.getNumberOfModFiles(); ++i) {
        const std::string name = first.getModFile(i);
        if (second.findModFile(name.c_str()) < 0) {
            return Difference{Method::COMPATIBLE_MISSING_MOD,
                              concat("Modification ", name, " is missing from modification group ",
                                     labelOf(second))};
        }
    }
    return std::nullopt;
}

/// Compares the modification groups of two methods or two components, position by position.
template <class Holder>
Comparison compareGroups(const Holder& first, const Holder& second, const std::string& countEnding,
                         const std::string& groupEnding) {
    // The counts must be compared before the loop: their equality is what makes every index below
    // `count` valid for `second` too.
    const int count = first.getNumberOfModificationGroups();
    if (auto difference =
            compareCounts(Method::COMPATIBLE_DIFF_NUM_MOD_GROUPS, "modification groups", count,
                          second.getNumberOfModificationGroups(), countEnding)) {
        return difference;
    }
    for (int i = 0; i < count; ++i) {
        if (auto difference = compareGroup(*first.getModificationGroupByNumber(i),
                                           *second.getModificationGroupByNumber(i))) {
            // Completes the sentence that `compareGroup` left open.
            difference->sentence += groupEnding;
            return difference;
        }
    }
    return std::nullopt;
}

// Gives `compareGroups` the plain two-method signature that the list in `isMethodCompatible`
// needs, with the endings for groups held by the method itself.
Comparison compareMethodGroups(const Method& first, const Method& second) {
    return compareGroups(first, second, " for the methods.", ".");
}

// Finds the partner of a component by name, so components may be listed in a different order in
// the two methods. Their groups, however, are compared by position, and their isotopes are only
// counted.
Comparison compareComponent(const zv_quant_component& component, const Method& second) {
    const std::string name = component.getName();
    const zv_quant_component* namesake = second.getComponentByName(name.c_str());
    if (!namesake) {
        return Difference{
            Method::COMPATIBLE_MISSING_COMPONENT,
            concat("Component ", name, " is missing from method ", second.getName(), ".")};
    }
    // Shared by the two count comparisons, for groups and for isotopes; a difference inside a
    // group says "in component" instead.
    const std::string forComponent = concat(" for component ", name, ".");
    if (auto difference = compareGroups(component, *namesake, forComponent,
                                        concat(" in component ", name, "."))) {
        return difference;
    }
    return compareCounts(Method::COMPATIBLE_DIFF_NUM_ISOTOPES, "isotopes",
                         component.getNumberOfIsotopes(), namesake->getNumberOfIsotopes(),
                         forComponent);
}

Comparison compareComponents(const Method& first, const Method& second) {
    const int count = first.getNumberOfComponents();
    Comparison difference = compareCounts(Method::COMPATIBLE_DIFF_NUM_COMPONENTS, "components",
                                          count, second.getNumberOfComponents(), ".");
    // The condition on `difference` skips the loop when the counts differ and otherwise stops it
    // at the first component that does not match.
    for (int i = 0; i < count && !difference; ++i) {
        difference = compareComponent(*first.getComponentByNumber(i), second);
    }
    return difference;
}

// Either both methods have integration settings or neither has. Parameters of `first` are then
// looked up by name in `second` and their values compared.
Comparison compareIntegration(const Method& first, const Method& second) {
    if (first.haveIntegration() != second.haveIntegration()) {
        return Difference{Method::COMPATIBLE_MISSING_INTEGRATION,
                          "One method has integration parameters and the other has none."};
    }
    // Zero when neither method has integration settings, which keeps the loop from touching an
    // absent object. Past the check above, `first` having them means that `second` has them as
    // well.
    const int count = first.haveIntegration() ? first.getIntegration()->getNumberOfParameters() : 0;
    for (int i = 0; i < count; ++i) {
        const zv_quant_parameter& parameter = *first.getIntegration()->getParameterByNumber(i);
        const std::string name = parameter.getName();
        const zv_quant_parameter* namesake =
            second.getIntegration()->getParameterByName(name.c_str());
        // The common start of both messages below, such as "Method A has integration parameter p",
        // continued with either " but method B does not." or the two values.
        const std::string opening =
            concat("Method ", first.getName(), " has integration parameter ", name);
        if (!namesake) {
            return Difference{Method::COMPATIBLE_MISSING_INTEGRATION_PARAM,
                              concat(opening, " but method ", second.getName(), " does not.")};
        }
        if (namesake->getValue() != parameter.getValue()) {
            return Difference{Method::COMPATIBLE_DIFF_INTEGRATION_PARAM,
                              concat(opening, "=", parameter.getValue(), " but method ",
                                     second.getName(), " has ", namesake->getName(), "=",
                                     namesake->getValue(), ".")};
        }
    }
    return std::nullopt;
}

} // namespace

// Returns `COMPATIBLE` and leaves `explanation` untouched when nothing differs; otherwise
// overwrites it and returns the code of the first difference.
int zv_quant_method::isMethodCompatible(const zv_quant_method& other,
                                        std::string& explanation) const {
    // The order decides which code is reported when methods differ in several ways: a different
    // protocol hides a missing component. The entries need identical signatures to share one list.
    for (const auto compare :
         {compareProtocols, compareMethodGroups, compareComponents, compareIntegration}) {
        if (const Comparison difference = compare(*this, other)) {
            explanation = concat("Methods ", getName(), " and ", other.getName(),
                                 " are incompatible: ", difference->sentence);
            return difference->code;
        }
    }
    return COMPATIBLE;
}

} // namespace zentavo
