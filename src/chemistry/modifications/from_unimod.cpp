// Turning Unimod records into modifications, one for each group of sites.

#include "chemistry/modifications/site_kinds.hpp"
#include "chemistry/unimod/specificity_text.hpp"
#include "chemistry/unimod/weighing.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/chemistry/modification_file.hpp"
#include "kestrix/chemistry/modification_vector.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace kestrix_internal {

using namespace zentavo;

/// Makes modifications that all share one table of Unimod's masses.
class ModificationGenerator {
public:
    // The mass table is built once here and held by shared pointer, so the modifications made by
    // this generator point to one table and keep it alive after the generator is gone.
    explicit ModificationGenerator(const zv_umod_configfile& unimod)
        : masses_(std::make_shared<const zv_masses>(unimod)) {}

    const std::shared_ptr<const zv_masses>& masses() const { return masses_; }

    // Builds the modification through its setters, so its property lines are written along with
    // its values. The group's first-choice specificity, `leader`, supplies classification,
    // visibility and losses for the whole group and must not be null.
    zv_modification generate(const zv_umod_modification& record, const SiteGroup& group) const {
        const zv_umod_specificity& specificity = *group.leader;
        zv_modification mod;
        // Must come before `setSites`, which reads the unmodified residue and terminus masses from
        // this table.
        mod.masses_ = masses_;
        mod.classification_ = specificity.getClassification();
        mod.substitution_ = isSubstitution(specificity);
        mod.setTitle((record.getTitle() + group.titleSuffix()).c_str());
        mod.setTitleSource(record.getTitle().c_str(), group.titleSuffix().c_str());
        mod.setHidden(specificity.isHidden());
        for (int i = 0; i < record.getNumberOfIgnores(); ++i) {
            const MassPair ignored = massesOf(*record.getIgnore(i));
            mod.appendIgnoreMass(ignored.mono, ignored.average);
        }
        setLosses(mod, specificity);
        // A record without a delta still gets its type, residues and site lines, with an empty
        // mass pair as the delta.
        setSites(mod, group, record.haveDelta() ? massesOf(*record.getDelta()) : MassPair{});
        return mod;
    }

    /// Unlike `generate`, this also carries over the flags that the visibility rules set.
    zv_modification generateListed(const zv_umod_modification& record,
                                   const SiteGroup& group) const {
        zv_modification mod = generate(record, group);
        mod.setInLongList(group.leader->inLongList());
        mod.setInErrorTolerant(group.leader->inErrorTolerant());
        return mod;
    }

private:
    using MassLists = zv_modification::MassLists;

    // The flag has opposite senses in the two loops: on a neutral loss it means optional, so it is
    // inverted, while on a peptide neutral loss it means required and picks the list.
    static void setLosses(zv_modification& mod, const zv_umod_specificity& specificity) {
        MassLists losses;
        std::vector<bool> required;
        for (int i = 0; i < specificity.getNumberOfNeutralLosses(); ++i) {
            appendTo(losses, massesOf(*specificity.getNeutralLoss(i)));
            required.push_back(!specificity.getNeutralLoss(i)->isFlag());
        }
        mod.setNeutralLoss(losses.mono, losses.average, required);

        MassLists pepLosses;
        MassLists requiredPepLosses;
        for (int i = 0; i < specificity.getNumberOfPepNeutralLosses(); ++i) {
            const zv_umod_neutralloss& loss = *specificity.getPepNeutralLoss(i);
            appendTo(loss.isFlag() ? requiredPepLosses : pepLosses, massesOf(loss));
        }
        mod.setPepNeutralLoss(pepLosses.mono, pepLosses.average);
        mod.setReqPepNeutralLoss(requiredPepLosses.mono, requiredPepLosses.average);
    }

    // Type and residues have to be in place before the delta, because `setDelta` computes masses
    // just for residues whose bit is set. With sites S and T, a delta of 79.966331 and a table
    // mass of 87.032028 for S, the stored mass for S is 166.998359.
    static void setSites(zv_modification& mod, const SiteGroup& group, MassPair delta) {
        mod.type_ = group.type;
        for (const std::string& site : group.sites) {
            // Names longer than one letter, such as those of a terminus, set no residue bit; the
            // group's type already carries that part.
            if (site.size() == 1 && isAsciiLetter(site[0])) {
                mod.residues_.set(residueIndex(site[0]));
            }
        }
        if (group.type == MOD_TYPE_RESIDUE) {
            mod.setDelta(delta.mono, delta.average);
        } else {
            // `setTerminusMass` wants the full mass and subtracts the terminus again to get the
            // delta. With 1.007825 for the N-terminus, a delta of 42.010565 is passed as 43.018390
            // and comes back as 42.010565.
            mod.setTerminusMass(delta + mod.unmodifiedTerminus());
        }
    }

    std::shared_ptr<const zv_masses> masses_;
};

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

bool zv_modification::getFromUnimod(const char* name, const zv_umod_configfile* unimod) {
    // Copied before `defaultValues`, since `name` may point into this object's own title, which
    // the reset overwrites.
    const std::string wanted(viewOf(name));
    defaultValues();
    const zv_umod_modification* record =
        unimod ? unimod->getModificationByNumber(unimod->findModFileName(wanted.c_str())) : nullptr;
    const auto group = record ? findSiteGroup(*record, wanted) : std::nullopt;
    // If nothing matches, the modification stays at its defaults and the result is false. The
    // temporary generator may go at once, as the new modification shares ownership of the mass
    // table.
    if (group) {
        *this = ModificationGenerator(*unimod).generate(*record, *group);
    }
    return group.has_value();
}

zv_modvector::zv_modvector(const zv_umod_modification& mod, const zv_umod_configfile& unimod) {
    const ModificationGenerator generator(unimod);
    for (const SiteGroup& group : siteGroupsOf(mod)) {
        modifications_.emplace_back(generator.generateListed(mod, group));
    }
    // Stable, so titles that differ just in case keep the order of their site groups.
    std::ranges::stable_sort(modifications_, LessIgnoringCase(),
                             [](const auto& entry) { return entry->getTitle(); });
}

void zv_modvector::copyFrom(const zv_umod_modification* mod, const zv_umod_configfile* unimod) {
    *this = mod && unimod ? zv_modvector(*mod, *unimod) : zv_modvector();
}

zv_modfile::zv_modfile(const zv_umod_configfile& unimod, unsigned int flags) {
    copyFrom(&unimod, flags);
}

// A null `unimod` leaves an empty file with the built-in masses, because the reset comes before
// the test.
void zv_modfile::copyFrom(const zv_umod_configfile* unimod, unsigned int flags) {
    defaultValues();
    if (!unimod) {
        return;
    }
    const ModificationGenerator generator(*unimod);
    // The file takes the same table as its entries, so both refer to identical masses.
    masses_ = generator.masses();
    for (int i = 0; i < unimod->getNumberOfModifications(); ++i) {
        const zv_umod_modification& record = *unimod->getModificationByNumber(i);
        for (const SiteGroup& group : siteGroupsOf(record)) {
            // The leader's flags decide for the whole group; its other sites are not consulted.
            if (isSelected(*group.leader, flags)) {
                modifications_.entries.adopt(
                    std::make_unique<zv_modification>(generator.generateListed(record, group)));
            }
        }
    }
    // Entries were adopted in the order of the Unimod records, so they are put in title order at
    // the end.
    sortModifications();
}

} // namespace zentavo
