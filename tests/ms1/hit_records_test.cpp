// Stored protein hits found again in the current summary, and the ratio records of hits.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/hit_records.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quantitation/ratios.hpp"
#include "support/labelled_search.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

namespace zentavo {
namespace {

using namespace kestrix_test;
using testing::HasSubstr;
using HitRef = zv_ms1quant_hit_body::HitRef;

// Looks a stored hit up by accession and database, not by its old number. In the third case P1 was
// stored as hit 5 and is now hit 1, so the hit is renumbered, {5, 0} maps to {1, 0}, and a message
// names both numbers.
TEST(HitRecords, StoredHitsAreFoundWhereverTheSummaryNowHasThem) {
    // P1 has two peptides and so is hit 1; P2 is hit 2.
    OpenSearch search(labelledSearch({{"PEPTIDEK"}, {"SAMPLERK"}, {"LIGHTERK", false, "P2"}}));
    zv_ms1quantitation quant(search.summary(), precursorMethod());
    const struct {
        int hit;
        std::string accession;
        // With -1 the protein is found by accession alone; with 2 it is not found, although P1
        // exists in database 1.
        int db;
        bool found;
        HitRef resolved;
        std::string message; // empty: none
    } cases[] = {
        {1, "P1", -1, true, {1, 0}, ""},
        {2, "P2", 1, true, {2, 0}, ""},
        {5, "P1", 1, true, {1, 0}, "Protein hit reference has changed for protein P1 from 5 to 1"},
        {2, "P1", -1, true, {1, 0}, "Protein hit reference has changed for protein P1 from 2 to 1"},
        {1, "GONE", -1, false, {1, 0}, "Protein hit not found for protein GONE at reference 1"},
        {1, "P1", 2, false, {1, 0}, "Protein hit not found for protein P1 at reference 1"},
    };
    for (const auto& c : cases) {
        zv_ms1quant_hit_body hit(quant);
        hit.hitNumber = c.hit;
        hit.accession = c.accession;
        hit.db = c.db;
        std::map<HitRef, HitRef> changed;
        zv_errs errors(zv_errs::sev_debug2, false);
        // The result is true even for a protein that is not found. That outcome shows only in the
        // null protein, the empty map and the message.
        EXPECT_TRUE(hit.resolveHitReference(changed, errors));
        EXPECT_EQ(hit.protein != nullptr, c.found) << c.accession << c.hit;
        if (c.found) {
            EXPECT_EQ(hit.protein->getAccession(), c.accession);
            EXPECT_EQ(HitRef(hit.hitNumber, hit.memberNumber), c.resolved);
            // An unchanged reference is entered too, as {1, 0} to {1, 0}, so the map covers every
            // hit that was found.
            EXPECT_EQ(changed, (std::map<HitRef, HitRef>{{{c.hit, 0}, c.resolved}}));
            EXPECT_EQ(hit.description, "Protein " + c.accession);
        } else {
            EXPECT_TRUE(changed.empty());
        }
        if (c.message.empty()) {
            EXPECT_EQ(errors.getNumberOfErrors(), 0) << c.accession << c.hit;
        } else {
            ASSERT_EQ(errors.getNumberOfErrors(), 1) << c.accession << c.hit;
            EXPECT_THAT(errors.getErrorString(1), HasSubstr(c.message));
        }
    }
}

TEST(HitRecords, ARatioOfOnePeptideIsNeverSignificant) {
    // A hypothesis p-value of 0: significant by its own test.
    const zv_protein_quant_ratio one("P1", 1, "H/L", 2.0, 1.0, 0.0, 0.0, 0.9, 1);
    const zv_ms1quant_hit_ratio_body single(one);
    // The sample size of 1, the last argument above, overrides the p-value; the ratio itself stays
    // valid.
    EXPECT_FALSE(single.significant);
    EXPECT_TRUE(single.valid);
    EXPECT_EQ(single.ratioName, "H/L");
    EXPECT_EQ(single.sampleSize, 1u);
    // Built without a value, the ratio counts as missing and its record is not valid.
    const zv_ms1quant_hit_ratio_body missing(zv_protein_quant_ratio("P1", 1, "H/L"));
    EXPECT_FALSE(missing.valid);
}

} // namespace
} // namespace zentavo
