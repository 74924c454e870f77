#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/text.hpp"
#include "summary/inference/family.hpp"

namespace kestrix_internal {

namespace {

constexpr std::chrono::seconds kKeepAliveInterval{2};

using Subset = LeadsAndSubsets::Subset;

struct SameSetMember {
    zv_protein* protein;
    zv_protein* lead;
};

/// The rows of the smeared matrix by their place in their same-set.
struct SameSets {
    std::vector<zv_protein*> leads;
    std::vector<SameSetMember> members;
    std::vector<zv_protein*> discarded;

    explicit SameSets(const PeptideMatrix& matrix) {
        for (int row = 0; row < matrix.numRows(); ++row) {
            if (matrix.isLead(row))
                leads.push_back(matrix.protein(row));
            else if (matrix.leadOf(row) == PeptideMatrix::kDiscarded)
                discarded.push_back(matrix.protein(row));
            else
                members.push_back({matrix.protein(row), matrix.protein(matrix.leadOf(row))});
        }
    }
};

std::string namesByScore(std::vector<zv_protein*> proteins) {
    std::ranges::stable_sort(proteins, scoreOrder());
    return join(proteins, ", ", [](const zv_protein* protein) { return protein->getAccession(); });
}

std::string nameUnder(const zv_protein* protein, const zv_protein* lead) {
    return concat(protein->getAccession(), "[", lead->getAccession(), "], ");
}

void logSameSets(zv_errs& log, const zv_protein& start, const SameSets& sameSets) {
    const auto describe = [](const SameSetMember& member) {
        return concat("[", member.protein->getAccession(), " - ", member.lead->getAccession(), "]");
    };
    KESTRIX_LOG(log, zv_log::LOGMSG_PROTINFER_GROUP_FAMILY_START, start.getAccession(),
                sameSets.leads.size(), sameSets.members.size(), sameSets.discarded.size());
    KESTRIX_LOG(log, zv_log::LOGMSG_PROTINFER_GROUP_FAMILY_SAMESET_PARENT_LIST,
                join(sameSets.members, "; ", describe));
    KESTRIX_LOG(log, zv_log::LOGMSG_PROTINFER_GROUP_FAMILY_SAMESET_LEAD_LIST,
                namesByScore(sameSets.leads));
    KESTRIX_LOG(log, zv_log::LOGMSG_PROTINFER_GROUP_FAMILY_DISCARDED_SL_LIST,
                namesByScore(sameSets.discarded));
}

void keepAlive(InferenceContext& context) {
    InferenceContext::Progress& progress = context.progress;
    const auto now = std::chrono::steady_clock::now();
    if (now - progress.lastReport < kKeepAliveInterval)
        return;
    progress.lastReport = now;
    context.engine.getResfile().outputKeepAlive(zv_vorlexresfilebase::KA_GROUPPROTEINS_GP,
                                                progress.percent, progress.accession.c_str(),
                                                progress.position, 0);
}

/// The start of the search leads the hit unless it turned out not to be needed.
zv_protein* chooseLead(const PeptideMatrix& smeared, const LeadsAndSubsets& chosen) {
    const bool discarded = smeared.leadOf(0) == PeptideMatrix::kDiscarded;
    zv_protein* start = smeared.protein(discarded ? 0 : smeared.leadOf(0));
    const bool isSubset = std::ranges::count(chosen.subsets, start, &Subset::protein) > 0;
    return (discarded || isSubset) && !chosen.leads.empty() ? chosen.leads.front() : start;
}

void recordFamily(InferenceContext& context, const zv_protein& lead,
                  std::vector<zv_protein*> members) {
    std::erase(members, &lead);
    for (zv_protein* member : members) {
        member->setGrouping(zv_protein::GROUP_FAMILY);
        member->setSimilarProtein(&lead);
        context.relations.addRelation(Relation::Family, lead, *member);
    }
    KESTRIX_LOG(
        context.log(), zv_log::LOGMSG_PROTINFER_GROUP_FAMILY_ELIMINATION_MEMBER_LIST,
        join(members, "", [&](const zv_protein* member) { return nameUnder(member, &lead); }));
}

void recordSameSets(InferenceContext& context, SameSets sameSets) {
    KESTRIX_LOG(context.log(), zv_log::LOGMSG_PROTINFER_GROUP_FAMILY_ELIMINATION_LEAD_LIST,
                join(sameSets.members, "", [](const SameSetMember& member) {
                    return nameUnder(member.protein, member.lead);
                }));
    std::ranges::stable_sort(sameSets.members, context.order(), &SameSetMember::protein);
    for (const auto& [member, lead] : sameSets.members) {
        member->setGrouping(zv_protein::GROUP_COMPLETE);
        member->setSimilarProtein(lead);
        context.relations.addRelation(Relation::SameSet, *lead, *member);
    }
    for (zv_protein* protein : sameSets.discarded)
        protein->setGrouping(zv_protein::GROUP_COMPLETE);
}

/// Marks a subset, and says whether it is to be listed under its parents.
bool markSubset(InferenceContext& context, const Subset& subset) {
    zv_protein& protein = *subset.protein;
    if (!subset.parents.empty() && protein.getGrouping() != zv_protein::GROUP_UNKNOWN &&
        protein.getGrouping() != zv_protein::GROUP_SUBSET)
        return false;
    protein.setGrouping(zv_protein::GROUP_SUBSET);

    const zentavo::DATABASE_TYPE type = context.databaseTypeOf(protein);
    if (type == zentavo::SL || type == zentavo::SLREF)
        return false;
    for (const zv_protein* parent : subset.parents)
        KESTRIX_LOG(context.log(), zv_log::LOGMSG_PROTINFER_GROUP_FAMILY_ELIMINATION_SUBSET_LIST,
                    protein.getAccession(), parent->getAccession());
    return !subset.parents.empty();
}

void recordSubsets(InferenceContext& context, const zv_protein& lead,
                   const std::vector<Subset>& subsets) {
    std::vector<Subset> listed;
    for (const Subset& subset : subsets) {
        if (markSubset(context, subset))
            listed.push_back(subset);
    }
    std::ranges::stable_sort(listed, context.order(), &Subset::protein);
    for (auto& [protein, parents] : listed) {
        std::ranges::stable_sort(parents, context.order());
        for (const zv_protein* parent : parents) {
            context.relations.addRelation(Relation::Subset, *parent, *protein);
            protein->setSimilarProtein(parent);
        }
        context.relations.addRelation(Relation::AllSubset, lead, *protein);
    }
}

} // namespace

FamilyOutcome groupFamily(InferenceContext& context, const FamilyMatrices& matrices) {
    SameSets sameSets(matrices.smeared);
    logSameSets(context.log(), *matrices.smeared.protein(0), sameSets);

    const LeadsAndSubsets chosen = eliminate_intersections(
        matrices, context.settings.minNumSigUniqueSeqs, context.log(), [&] { keepAlive(context); });
    KESTRIX_LOG(context.log(), zv_log::LOGMSG_PROTINFER_GROUP_FAMILY_ELIMINATION,
                chosen.leads.size(), chosen.subsets.size());

    zv_protein* lead = chooseLead(matrices.smeared, chosen);
    recordFamily(context, *lead, chosen.leads);
    recordSameSets(context, std::move(sameSets));
    recordSubsets(context, *lead, chosen.subsets);
    return {lead, !chosen.leads.empty()};
}

} // namespace kestrix_internal
