#pragma once

#include "kestrix/chemistry/mass_type.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"

namespace kestrix_internal {

/// Changes Unimod objects where they lie. Callers of the library replace them by copies instead.
class UnimodEditor {
public:
    static auto& modificationsOf(zentavo::zv_umod_configfile& unimod) {
        return unimod.modifications_;
    }

    static auto& specificitiesOf(zentavo::zv_umod_modification& mod) { return mod.specificities_; }

    /// Visits the delta, the ignores and every loss of every specificity.
    template <class Visitor>
    static void forEachComposition(zentavo::zv_umod_modification& mod, Visitor visit) {
        const auto visitAll = [&](auto& list) {
            for (auto& composition : list) {
                visit(composition);
            }
        };
        if (mod.delta_.has()) {
            visit(*mod.delta_.get());
        }
        visitAll(mod.ignores_);
        for (zentavo::zv_umod_specificity& specificity : mod.specificities_) {
            visitAll(specificity.neutralLosses_);
            visitAll(specificity.pepNeutralLosses_);
        }
    }

    /// Replaces the numbers; a mass that is absent from the file stays absent.
    static void replaceMasses(zentavo::zv_umod_formula& formula, MassPair masses) {
        formula.monoMass_.value = masses.mono;
        formula.avgeMass_.value = masses.average;
    }
};

} // namespace kestrix_internal
