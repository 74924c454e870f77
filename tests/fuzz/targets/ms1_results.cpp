// Damaged precursor quantitation results: a match's stream record with the cache file it points
// into, and whole XML result documents.

#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/storage/cache_file.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "kestrix/summary/peptide.hpp"
#include "support/files.hpp"
#include "support/labelled_search.hpp"
#include "support/open_search.hpp"
#include "targets.hpp"

#include <memory>
#include <string>

namespace kestrix_test {
namespace {

using namespace zentavo;

/// A small labelled search summarised, quantified and saved once, for every run to read against.
/// Every run reads through the one summary, since the search keeps each summary made of it.
struct Saved {
    // The members are set up in their order of declaration, so the summary exists before the body
    // quantifies it, and the files are written before the cache is opened.
    Saved()
        : search(labelledSearch({{"PEPTIDEK"}, {"PEPTIDEK", true}, {"SAMPLERK", false, "P2"}})),
          summary(search.summary()),
          method(readQuantMethod(labelledMethodDocument(lightHeavyMethod(
              "<precursor/>", "<quality pep_threshold_type=\"at least identity\"/>")))) {
        zv_ms1quantitation quant(summary, method);
        const zv_quant_component& light = *method.getComponentByNumber(0);
        const zv_quant_component& heavy = *method.getComponentByNumber(1);
        for (int query = 1; query <= 3; ++query) {
            // Query 2 is the heavy form of the peptide in query 1, so both go under hit 1 with
            // different components; query 3 is the light peptide of P2, filed under hit 2.
            zv_peptide* peptide = nullptr;
            quant.getPeptideSummary().getPeptide(query, 1, peptide);
            const bool isHeavy = query == 2;
            quant.addMatchPeptide(quant.getPeptideSummary().getHit(query == 3 ? 2 : 1), peptide,
                                  isHeavy ? heavy : light, isHeavy ? "heavy" : "light");
        }
        for (int n = 1; n <= quant.getNumMatches(); ++n) {
            // Ratios and matrices are set by hand, so the saved records carry them: match 1 gets
            // 1.5, match 2 gets 3.
            zv_ms1quant_match_ratio ratio;
            ratio.setValue("H/L", 1.5 * n, 0.1, false, true);
            ratio.setFitexy(zv_fitexy_result(1, 1, 0, 0, 1.5, 0.2, 1, 0.5));
            quant.getMatch(n).setPeptideRatio("H/L", ratio);
            quant.getMatch(n).getCorrectionMatrix() = zv_matrix(2, 2, 0.5);
        }
        quant.calc_complete();
        quant.saveCdbFile(folder.path("results.cdb"), folder.path("results.cache"));
        quant.saveXmlFile(folder.path("results.xml"), true);
        // Opened only after saveCdbFile has written it, and read-only, so that each run finds the
        // same cache whatever earlier runs read.
        cache = std::make_shared<zv_cache_file>();
        cache->open(folder.path("results.cache"), zv_cache_file::OPEN_FLAG_READ_ONLY);
    }

    // Declared first and so destroyed last, after the cache file inside it has been let go.
    TemporaryDirectory folder;
    OpenSearch search;
    // Refers to a summary that the search owns, so it must stay below it.
    const zv_peptidesummary& summary;
    zv_quant_method method;
    std::shared_ptr<zv_cache_file> cache;
};

Saved& saved() {
    // Built by the first call, whether from a run or from the seeds, and kept until the program
    // ends.
    static Saved instance;
    return instance;
}

void readMatchRecord(std::string_view input) {
    Saved& results = saved();
    zv_ms1quantitation quant(results.summary, results.method);
    zv_ms1quant_match_body match(quant);
    zv_cache_stream stream;
    stream.addBytes(input.data(), input.size());
    // Only the record comes from the input; the cache that it points into is the sound one.
    match.loadStream(stream, results.cache, {{{1, 0}, {1, 0}}, {{2, 0}, {2, 0}}});
}

void readXmlResults(std::string_view input) {
    Saved& results = saved();
    const std::string path = results.folder.path("fuzzed.xml");
    // Each run writes over the same path, so no document outlives the next run.
    writeFile(path, std::string(input));
    const auto quant =
        zv_ms1quantitation::openQuantitationXmlResults(results.summary, results.method, path, "");
    // The count comes from the document read, so one without matches goes straight to the protein
    // ratio.
    for (int n = 1; n <= quant->getNumMatches(); ++n)
        quant->getMatch(n).getComponent(1).getXic(-1).getNumPoints();
    quant->getProteinRatio("P1", 1, "H/L");
}

// The position is the letter's number, so the seeds must keep this order.
constexpr void (*kReaders[])(std::string_view) = {readMatchRecord, readXmlResults};

/// A letter for the kind of input, and the input.
void run(std::string_view input) {
    // The index is evaluated before the argument, so the reader receives the input without its
    // letter.
    kReaders[takeChoice(input, std::size(kReaders))](input);
}

Inputs seeds() {
    Saved& results = saved();
    zv_tinycdb cdb(results.folder.path("results.cdb").c_str(), "1", nullptr);
    cdb.openIndexFile(false);
    return {letterFor(0) + cdb.getValueFromKey("PM:0"),
            letterFor(1) + readFile(results.folder.path("results.xml"))};
}

} // namespace

const FuzzTarget kMs1Results{"ms1_results", run, seeds};

} // namespace kestrix_test
