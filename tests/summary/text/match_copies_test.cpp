#include "kestrix/summary/linker_site.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/engine_numbers.hpp"
#include "summary/records/peptide_impl.hpp"
#include "support/engine_numbers.hpp"
#include "support/generated_search.hpp"
#include "support/open_search.hpp"
#include "support/search_kinds.hpp"
#include "support/summary_walk.hpp"
#include "support/system_calls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::EngineNumber;
using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using zentavo::zv_protein;

/// The values of a match that a summary reads from the results file when they are asked for.
std::string spectrumValuesOf(const zv_peptide& match) {
    std::ostringstream values;
    values.precision(17);
    values << match.getQuery() << ' ' << match.getRank() << ' ' << match.getPeptideStr() << ' '
           << match.getVarModsStr() << ' ' << match.getMrCalc() << ' ' << match.getDelta() << ' '
           << match.getObserved() << ' ' << match.getCharge() << ' ' << match.getNumIonsMatched()
           << ' ' << match.getSeriesUsedStr() << ' ' << match.getMissedCleavages();
    return values.str();
}

struct Place {
    int query;
    int rank;
};

/// The matches of every hit's lead protein.
std::vector<Place> matchesOfHits(const zv_peptidesummary& summary) {
    std::vector<Place> places;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        const zv_protein* protein = summary.getHit(hit);
        for (int n = 1; protein && n <= protein->getNumPeptides(); ++n)
            places.push_back({protein->getPeptideQuery(n), protein->getPeptideP(n)});
    }
    return places;
}

/// A text results file in memory, the same through its index, the same search as a results
/// database, the text file in memory summarised keeping no details of the matches, the database
/// summarised so too, and the text file through its index summarised again from the cache that an
/// earlier summary wrote, whose matches are read again without their details until a caller asks
/// for some.
enum class Format {
    InMemory,
    ThroughTheIndex,
    ResultsDatabase,
    DiscardingDetails,
    DatabaseDiscardingDetails,
    FromTheCache
};

std::string nameOf(Format format) {
    constexpr const char* kNames[] = {
        "InMemory",          "ThroughTheIndex",           "ResultsDatabase",
        "DiscardingDetails", "DatabaseDiscardingDetails", "FromTheCache"};
    return kNames[static_cast<int>(format)];
}

bool isDatabase(Format format) {
    return format == Format::ResultsDatabase || format == Format::DatabaseDiscardingDetails;
}

bool discardsDetails(Format format) {
    return format == Format::DiscardingDetails || format == Format::DatabaseDiscardingDetails;
}

class MatchCopies : public testing::TestWithParam<Format> {
protected:
    MatchCopies() {
        const Search search = generatedSearch("typical", 400).value();
        if (isDatabase(GetParam()))
            database_.emplace(search);
        else
            text_.emplace(search,
                          OpenOptions{.throughIndex = GetParam() == Format::ThroughTheIndex ||
                                                      GetParam() == Format::FromTheCache});
    }

    zentavo::zv_vorlexresfilebase& fileOf() {
        return text_ ? static_cast<zentavo::zv_vorlexresfilebase&>(text_->file())
                     : database_->file();
    }

    std::unique_ptr<zv_peptidesummary> summarise() {
        zentavo::zv_vorlexresfilebase& file = fileOf();
        SummaryOptions options;
        if (discardsDetails(GetParam()))
            options.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
        if (GetParam() == Format::FromTheCache) {
            options = kCachedReport;
            // The first summary writes the cache that those after it read.
            if (!std::exchange(wroteCache_, true))
                zv_peptidesummary writer(file, options.params());
            EXPECT_FALSE(zv_peptidesummary::willCreateCache(file, options.params()));
        }
        return std::make_unique<zv_peptidesummary>(file, options.params());
    }

    std::optional<OpenSearch> text_;
    std::optional<OpenDatabase> database_;
    bool wroteCache_ = false;
};

/// Copies each match at `places`, after the summary has let go of what it read for it, as a walk
/// does after each hit; `expected` gets what the summary's own match gave first.
void copyEachMatch(zv_peptidesummary& summary, const std::vector<Place>& places,
                   std::vector<std::string>& expected, std::vector<zv_peptide>& copies) {
    for (const auto [query, rank] : places) {
        zv_peptide* match = nullptr;
        ASSERT_TRUE(summary.getPeptide(query, rank, match));
        expected.push_back(spectrumValuesOf(*match));
        summary.freeHit(1);
        copies.push_back(summary.getPeptide(query, rank));
    }
}

TEST_P(MatchCopies, OutliveTheirSummaryWithAllTheirValues) {
    auto summary = summarise();
    const std::vector<Place> places = matchesOfHits(*summary);
    ASSERT_GT(places.size(), 100u);
    std::vector<std::string> expected;
    std::vector<zv_peptide> copies;
    ASSERT_NO_FATAL_FAILURE(copyEachMatch(*summary, places, expected, copies));
    const std::vector<zv_peptide> copiesOfCopies = copies;
    zv_peptide assigned;
    // Asked before the summary goes, and after: the copy of a copy, and an assigned copy.
    EXPECT_EQ(spectrumValuesOf(copies.front()), expected.front());
    assigned = copies.back();
    summary.reset();
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(spectrumValuesOf(copies[i]), expected[i]) << "copy " << i;
        EXPECT_EQ(spectrumValuesOf(copiesOfCopies[i]), expected[i]) << "copy of a copy " << i;
    }
    EXPECT_EQ(spectrumValuesOf(assigned), expected.back());
}

// A copy is a value of its own: another thread may read it while this one goes on with the
// summary.
TEST_P(MatchCopies, AreReadByAnotherThreadWhileTheSummaryIsWalked) {
    auto summary = summarise();
    const std::vector<Place> places = matchesOfHits(*summary);
    ASSERT_GT(places.size(), 100u);
    std::vector<std::string> expected;
    std::vector<zv_peptide> copies;
    ASSERT_NO_FATAL_FAILURE(copyEachMatch(*summary, places, expected, copies));
    std::vector<std::string> read(copies.size());
    std::thread reader([&] {
        for (std::size_t i = 0; i < copies.size(); ++i)
            read[i] = spectrumValuesOf(copies[i]);
    });
    std::vector<std::string> walked;
    for (const auto [query, rank] : places) {
        zv_peptide* match = nullptr;
        if (summary->getPeptide(query, rank, match))
            walked.push_back(spectrumValuesOf(*match));
        summary->freeHit(1);
    }
    reader.join();
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(read, expected);
}

/// One getter of a match, its answer as text.
struct Getter {
    const char* name;
    std::string (*answer)(const zv_peptide&);
    /// What a copy answers once its summary is gone, where that is not what it answered before.
    const char* withoutSummary = nullptr;
};

template <typename T>
std::string textOf(const T& value) {
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

std::string proteinsOf(const zv_peptide& match) {
    std::string hits;
    for (const int hit : match.getProteins())
        hits += textOf(hit) + ' ';
    return hits;
}

std::string terminationOf(const zv_peptide& match) {
    bool nTerminal = false;
    bool cTerminal = false;
    match.getAnyProteinTermination(nTerminal, cTerminal);
    return textOf(nTerminal) + ' ' + textOf(cTerminal);
}

std::string percolatorOf(const zv_peptide& match) {
    double values[4] = {};
    match.getPercolatorScores(&values[0], &values[1], &values[2], &values[3]);
    return textOf(match.anyPercolatorResults()) + ' ' + textOf(values[0]) + ' ' +
           textOf(values[1]) + ' ' + textOf(values[2]) + ' ' + textOf(values[3]);
}

std::string allPropertiesOf(const zv_peptide& match) {
    int query = 0, rank = 0, prettyRank = 0, missedCleavages = 0, charge = 0, ionsMatched = 0,
        peaks1 = 0, peaks2 = 0, peaks3 = 0;
    double mrCalc = 0, delta = 0, observed = 0, ionsScore = 0;
    std::string peptide, varMods, summedMods, localMods, monoLink, series, primaryNl, summedNl,
        localNl, component;
    const bool any = match.getAllProperties(
        query, rank, prettyRank, missedCleavages, mrCalc, delta, observed, charge, ionsMatched,
        peptide, peaks1, varMods, summedMods, localMods, monoLink, ionsScore, series, peaks2,
        peaks3, primaryNl, summedNl, localNl, component);
    std::ostringstream text;
    text.precision(17);
    text << any << ' ' << query << ' ' << rank << ' ' << prettyRank << ' ' << missedCleavages << ' '
         << mrCalc << ' ' << delta << ' ' << observed << ' ' << charge << ' ' << ionsMatched << ' '
         << peptide << ' ' << peaks1 << ' ' << varMods << ' ' << summedMods << ' ' << localMods
         << ' ' << monoLink << ' ' << ionsScore << ' ' << series << ' ' << peaks2 << ' ' << peaks3
         << ' ' << primaryNl << ' ' << summedNl << ' ' << localNl << ' ' << component;
    return text.str();
}

/// Every getter of a match.
const Getter kGetters[] = {
    {"getQuery", [](const zv_peptide& m) { return textOf(m.getQuery()); }},
    {"getRank", [](const zv_peptide& m) { return textOf(m.getRank()); }},
    {"getPrettyRank", [](const zv_peptide& m) { return textOf(m.getPrettyRank()); }},
    {"getAmbiguityGroupId", [](const zv_peptide& m) { return textOf(m.getAmbiguityGroupId()); }},
    {"getAnyMatch", [](const zv_peptide& m) { return textOf(m.getAnyMatch()); }},
    {"getLessThanMinPepLen", [](const zv_peptide& m) { return textOf(m.getLessThanMinPepLen()); }},
    {"getIsFromLibrary", [](const zv_peptide& m) { return textOf(m.getIsFromLibrary()); }},
    {"getIsFromErrorTolerant",
     [](const zv_peptide& m) { return textOf(m.getIsFromErrorTolerant()); }},
    {"getObserved", [](const zv_peptide& m) { return textOf(m.getObserved()); }},
    {"getCharge", [](const zv_peptide& m) { return textOf(m.getCharge()); }},
    {"getMrExperimental", [](const zv_peptide& m) { return textOf(m.getMrExperimental()); }},
    {"getDelta", [](const zv_peptide& m) { return textOf(m.getDelta()); }},
    {"getNum13C",
     [](const zv_peptide& m) { return textOf(m.getNum13C(0.5, "Da", "Monoisotopic")); }},
    {"getNumIonsMatched", [](const zv_peptide& m) { return textOf(m.getNumIonsMatched()); }},
    {"getPeaksUsedFromIons1",
     [](const zv_peptide& m) { return textOf(m.getPeaksUsedFromIons1()); }},
    {"getPeaksUsedFromIons2",
     [](const zv_peptide& m) { return textOf(m.getPeaksUsedFromIons2()); }},
    {"getPeaksUsedFromIons3",
     [](const zv_peptide& m) { return textOf(m.getPeaksUsedFromIons3()); }},
    {"getSeriesUsedStr", [](const zv_peptide& m) { return m.getSeriesUsedStr(); }},
    {"getIonsIntensity", [](const zv_peptide& m) { return textOf(m.getIonsIntensity()); }},
    {"getPeptideStr", [](const zv_peptide& m) { return m.getPeptideStr(); }},
    {"getPeptideStr unsubstituted", [](const zv_peptide& m) { return m.getPeptideStr(false); }},
    {"getPeptideLength", [](const zv_peptide& m) { return textOf(m.getPeptideLength()); }},
    {"getMissedCleavages", [](const zv_peptide& m) { return textOf(m.getMissedCleavages()); }},
    {"getMrCalc", [](const zv_peptide& m) { return textOf(m.getMrCalc()); }},
    {"getAmbiguityString", [](const zv_peptide& m) { return m.getAmbiguityString(); }},
    {"getComponentStr", [](const zv_peptide& m) { return m.getComponentStr(); }},
    {"getVarModsStr", [](const zv_peptide& m) { return m.getVarModsStr(); }},
    {"getSummedModsStr", [](const zv_peptide& m) { return m.getSummedModsStr(); }},
    {"getLocalModsStr", [](const zv_peptide& m) { return m.getLocalModsStr(); }},
    {"getParsedLocalModsStr", [](const zv_peptide& m) { return m.getParsedLocalModsStr(); }},
    {"getMonoLinkStr", [](const zv_peptide& m) { return m.getMonoLinkStr(); }},
    {"getPrimaryNlStr", [](const zv_peptide& m) { return m.getPrimaryNlStr(); }},
    {"getSummedModsNlStr", [](const zv_peptide& m) { return m.getSummedModsNlStr(); }},
    {"getLocalModsNlStr", [](const zv_peptide& m) { return m.getLocalModsNlStr(); }},
    {"getNumberOfLinkedPeptides",
     [](const zv_peptide& m) { return textOf(m.getNumberOfLinkedPeptides()); }},
    {"getIntactLinks", [](const zv_peptide& m) { return textOf(m.getIntactLinks().size()); }},
    {"getLoopLinks", [](const zv_peptide& m) { return textOf(m.getLoopLinks().size()); }},
    {"isSamePeptideStr", [](const zv_peptide& m) { return textOf(m.isSamePeptideStr(&m)); }},
    {"isSameVarModsStr", [](const zv_peptide& m) { return textOf(m.isSameVarModsStr(&m)); }},
    {"isSameSummedModsStr", [](const zv_peptide& m) { return textOf(m.isSameSummedModsStr(&m)); }},
    {"getIonsScore", [](const zv_peptide& m) { return textOf(m.getIonsScore()); }},
    {"getExpectationValue", [](const zv_peptide& m) { return textOf(m.getExpectationValue()); },
     "0"},
    {"getInternalSortingScore",
     [](const zv_peptide& m) { return textOf(m.getInternalSortingScore()); }},
    {"getPercolatorScores", percolatorOf},
    {"getNumProteins", [](const zv_peptide& m) { return textOf(m.getNumProteins()); }},
    {"getProteins", proteinsOf},
    {"getFirstProtAppearedIn",
     [](const zv_peptide& m) { return textOf(m.getFirstProtAppearedIn()); }},
    {"getProtein", [](const zv_peptide& m) { return textOf(m.getProtein(1) != nullptr); }, "0"},
    {"getAnyProteinTermination", terminationOf},
    {"getAllProperties", allPropertiesOf},
};

/// A copy of each match of every hit, and of every unassigned query's best match.
std::vector<zv_peptide> copiesOfMatches(zv_peptidesummary& summary) {
    std::vector<zv_peptide> copies;
    for (const auto [query, rank] : matchesOfHits(summary))
        copies.push_back(summary.getPeptide(query, rank));
    if (summary.createUnassignedList()) {
        for (int n = 1; n <= summary.getNumberOfUnassigned(); ++n)
            copies.push_back(summary.getUnassigned(n));
    }
    return copies;
}

TEST_P(MatchCopies, AnswerAsBeforeOnceTheirSummaryAndFileAreGoneButForTheSummarysOwnFigures) {
    auto summary = summarise();
    std::vector<zv_peptide> copies = copiesOfMatches(*summary);
    ASSERT_GT(copies.size(), 1000u);
    const zv_protein* firstHit = summary->getHit(1);
    ASSERT_GT(firstHit->getNumDistinctPeptides(), 0);
    copies.push_back(firstHit->getDistinctPeptide(1, 1));
    std::vector<std::vector<std::string>> before;
    for (const zv_peptide& copy : copies) {
        auto& answers = before.emplace_back();
        for (const Getter& getter : kGetters)
            answers.push_back(getter.answer(copy));
    }
    summary.reset();
    text_.reset();
    database_.reset();
    for (std::size_t g = 0; g < std::size(kGetters); ++g) {
        const Getter& getter = kGetters[g];
        SCOPED_TRACE(getter.name);
        int changed = 0;
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const std::string after = getter.answer(copies[i]);
            changed += after != before[i][g];
            ASSERT_EQ(after, getter.withoutSummary ? getter.withoutSummary : before[i][g])
                << "copy " << i;
        }
        // What the summary gives is more than its default for most copies.
        if (getter.withoutSummary) {
            EXPECT_GT(changed * 2, std::ssize(copies));
        }
    }
}

/// Every getter's answer of `match`, one a line.
std::string everyAnswerOf(const zv_peptide& match) {
    std::string answers;
    for (const Getter& getter : kGetters)
        answers.append(getter.name).append(": ").append(getter.answer(match)).append("\n");
    return answers;
}

// A copy shares what the summary's match reads for it. Whichever comes first, the copy or a
// getter of the summary's match, and whether or not the summary let go of the hit in between,
// the summary's match, its copies and the copies of those answer every getter alike.
TEST_P(MatchCopies, AnswerEveryGetterAsTheSummarysMatchWhicheverReadsFirst) {
    auto summary = summarise();
    std::vector<Place> places;
    forEachMatchOfHits(*summary, [&](int query, int rank) { places.push_back({query, rank}); });
    int differences = 0;
    for (const auto [query, rank] : places) {
        const zv_peptide copy = summary->getPeptide(query, rank);
        zv_peptide* match = nullptr;
        ASSERT_TRUE(summary->getPeptide(query, rank, match));
        const std::string expected = everyAnswerOf(*match);
        const zv_peptide copyOfCopy = copy;
        summary->freeHit(1);
        const zv_peptide later = summary->getPeptide(query, rank);
        for (const zv_peptide* other : {&copy, &copyOfCopy, &later}) {
            const std::string answers = everyAnswerOf(*other);
            if (answers != expected && differences++ == 0) {
                EXPECT_EQ(answers, expected) << "query " << query << " rank " << rank;
            }
        }
    }
    EXPECT_GT(places.size(), 1000u);
    EXPECT_EQ(differences, 0);
}

// A setter changes only the match it is called on, though copies share what they read.
TEST_P(MatchCopies, ChangedByASetterLeaveTheSummarysMatchAndOtherCopiesAsTheyWere) {
    auto summary = summarise();
    const std::vector<Place> places = matchesOfHits(*summary);
    ASSERT_GT(places.size(), 100u);
    const auto [query, rank] = places.front();
    zv_peptide changed = summary->getPeptide(query, rank);
    const zv_peptide unchanged = changed;
    const std::string original = everyAnswerOf(unchanged);
    changed.setIonsIntensity(123.5);
    changed.setComponentStr("changed");
    EXPECT_EQ(changed.getIonsIntensity(), 123.5);
    EXPECT_EQ(changed.getComponentStr(), "changed");
    EXPECT_EQ(everyAnswerOf(unchanged), original);
    zv_peptide* match = nullptr;
    ASSERT_TRUE(summary->getPeptide(query, rank, match));
    EXPECT_EQ(everyAnswerOf(*match), original);

    // And the other way round: a copy taken after the summary's match changed gets the change.
    match->setIonsIntensity(7.25);
    EXPECT_EQ(everyAnswerOf(unchanged), original);
    EXPECT_EQ(changed.getIonsIntensity(), 123.5);
    EXPECT_EQ(summary->getPeptide(query, rank).getIonsIntensity(), 7.25);
}

// A copy shares its part with the summary's match, which another thread may change by a setter
// while this one reads the copy: the change must not reach the copy, nor race with its reads.
TEST_P(MatchCopies, AreReadByAnotherThreadWhileTheSummarysMatchesAreChanged) {
    auto summary = summarise();
    const std::vector<Place> places = matchesOfHits(*summary);
    ASSERT_GT(places.size(), 100u);
    std::vector<zv_peptide> copies;
    std::vector<std::string> expected;
    for (const auto [query, rank] : places) {
        copies.push_back(summary->getPeptide(query, rank));
        expected.push_back(spectrumValuesOf(copies.back()) + ' ' +
                           textOf(copies.back().getIonsIntensity()));
    }
    std::vector<std::string> read(copies.size());
    std::thread reader([&] {
        for (std::size_t i = 0; i < copies.size(); ++i)
            read[i] = spectrumValuesOf(copies[i]) + ' ' + textOf(copies[i].getIonsIntensity());
    });
    for (const auto [query, rank] : places) {
        zv_peptide* match = nullptr;
        if (summary->getPeptide(query, rank, match)) {
            match->setIonsIntensity(99);
            match->setComponentStr("changed");
        }
    }
    reader.join();
    EXPECT_EQ(read, expected);
}

// The details that a copy shares with the summary's match count their owners, and the last owner
// to go may be a copy let go on another thread while this one copies the same match again, changes
// it by a setter (which gives it details of its own) and lets the summary go: none of that may
// race with the other thread's copies of copies and their destruction, nor free the details twice
// or never.
TEST_P(MatchCopies, AreLetGoOnAnotherThreadWhileTheSummaryCopiesChangesAndDropsTheirMatches) {
    auto summary = summarise();
    const std::vector<Place> places = matchesOfHits(*summary);
    ASSERT_GT(places.size(), 100u);
    std::vector<std::string> expected;
    for (const auto [query, rank] : places) {
        zv_peptide* match = nullptr;
        ASSERT_TRUE(summary->getPeptide(query, rank, match));
        expected.push_back(spectrumValuesOf(*match));
    }
    std::mutex lock;
    std::condition_variable handedOver;
    std::deque<zv_peptide> handed;
    bool done = false;
    std::vector<std::string> read;
    std::thread letGo([&] {
        for (;;) {
            std::optional<zv_peptide> copy;
            {
                std::unique_lock hold(lock);
                handedOver.wait(hold, [&] { return done || !handed.empty(); });
                if (handed.empty())
                    return;
                copy.emplace(handed.front());
                handed.pop_front();
            }
            // A copy of the copy, both let go here, outside the lock.
            const zv_peptide again(*copy);
            read.push_back(spectrumValuesOf(again));
        }
    });
    const auto handOver = [&](zv_peptide copy) {
        {
            const std::lock_guard hold(lock);
            handed.push_back(copy);
        }
        handedOver.notify_one();
    };
    for (const auto [query, rank] : places) {
        handOver(summary->getPeptide(query, rank));
        const zv_peptide mine = summary->getPeptide(query, rank);
        zv_peptide* match = nullptr;
        if (summary->getPeptide(query, rank, match))
            match->setIonsIntensity(99);
        summary->freeHit(1);
    }
    // Copies of every match again, let go there while the summary goes here.
    for (const auto [query, rank] : places)
        handOver(summary->getPeptide(query, rank));
    summary.reset();
    {
        const std::lock_guard hold(lock);
        done = true;
    }
    handedOver.notify_one();
    letGo.join();
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(read, twice);
}

// A summary's matches name it by a small number, which another summary takes once it is free: a
// copy that outlives its summary must not find the later one behind that number.
TEST_P(MatchCopies, AnswerNothingFromTheSummariesMadeAfterTheirsIsGone) {
    auto summary = summarise();
    std::vector<zv_peptide> copies = copiesOfMatches(*summary);
    copies.resize(std::min<std::size_t>(copies.size(), 50));
    ASSERT_EQ(copies.size(), 50u);
    const EngineNumber::Value theirs = summary->getEngine()->matchNumber();
    ASSERT_NE(theirs, EngineNumber::kNone);
    summary.reset();
    const auto answersOf = [&] {
        std::vector<std::string> answers;
        for (zv_peptide& copy : copies) {
            copy.clearReloadableInfo();
            for (const Getter& getter : kGetters)
                answers.push_back(getter.answer(copy));
        }
        return answers;
    };
    const std::vector<std::string> gone = answersOf();
    // More engines than there are numbers, each taking the next free one: numbers taken for a
    // summary that lives on and given back one after another, far cheaper than a summary each;
    // none may be the number that the copies keep.
    constexpr int kMoreThanNumbers = 1 << 16;
    const auto holder = summarise();
    for (int made = 1; made <= kMoreThanNumbers; ++made) {
        const EngineNumber later(*holder->getEngine());
        ASSERT_NE(later.value(), theirs) << "after " << made << " more numbers";
        if (made % 4096 == 0) {
            ASSERT_EQ(answersOf(), gone) << "after " << made << " more numbers";
        }
    }
    for (int made = 0; made < 2; ++made) {
        const auto later = summarise();
        ASSERT_EQ(answersOf(), gone) << "with a whole summary made after the others";
    }
}

/// Whether an engine made now may take `number`. `engine` takes the other numbers meanwhile, and
/// must outlive the call.
bool isEngineNumberFree(const kestrix_internal::zv_vorlexresultsbase& engine,
                        EngineNumber::Value number) {
    const auto taken = takeEveryEngineNumber(engine);
    return std::ranges::any_of(taken, [&](const auto& one) { return one->value() == number; });
}

// The copies of a summary's matches keep its number from every engine made after it while any of
// them lives, whatever is done to them once the summary is gone; the number is free again once
// the last of them is gone.
TEST_P(MatchCopies, KeepTheirSummarysNumberTakenExactlyWhileAnyOfThemLives) {
    const struct {
        const char* name;
        /// Done to the copies once the summary is gone; may leave others in `more`.
        void (*treat)(std::vector<zv_peptide>& copies, std::vector<zv_peptide>& more);
    } cases[] = {
        {"as made", [](std::vector<zv_peptide>&, std::vector<zv_peptide>&) {}},
        {"copied again, the first copies gone",
         [](std::vector<zv_peptide>& copies, std::vector<zv_peptide>& more) {
             more = copies;
             copies.clear();
         }},
        {"changed by a setter beside copies of them",
         [](std::vector<zv_peptide>& copies, std::vector<zv_peptide>& more) {
             more = copies;
             for (zv_peptide& copy : copies)
                 copy.setIonsIntensity(1234.5);
         }},
        {"letting their details go",
         [](std::vector<zv_peptide>& copies, std::vector<zv_peptide>&) {
             for (zv_peptide& copy : copies)
                 copy.clearReloadableInfo();
         }},
    };
    const auto holder = summarise();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto summary = summarise();
        const EngineNumber::Value theirs = summary->getEngine()->matchNumber();
        ASSERT_NE(theirs, EngineNumber::kNone);
        std::vector<zv_peptide> copies = copiesOfMatches(*summary);
        ASSERT_GT(copies.size(), 100u);
        summary.reset();
        std::vector<zv_peptide> more;
        c.treat(copies, more);
        EXPECT_FALSE(isEngineNumberFree(*holder->getEngine(), theirs));
        // The first copies go before the others, and the others then live on alone.
        copies.clear();
        if (!more.empty()) {
            EXPECT_FALSE(isEngineNumberFree(*holder->getEngine(), theirs));
        }
        more.clear();
        EXPECT_TRUE(isEngineNumberFree(*holder->getEngine(), theirs));
    }
}

// A copy may be read on another thread while its summary, and then its file, are destroyed: each
// answer is then the one it gave while the summary lived or the one it gives once it is gone, and
// the copy never reaches a summary half destroyed. Copies that let their details go read them
// again from the summary while it lives; a summary made while every small number is taken names
// itself to its copies by a serial.
TEST_P(MatchCopies, AreReadByAnotherThreadWhileTheirSummaryIsDestroyed) {
    for (const bool numberless : {false, true}) {
        SCOPED_TRACE(numberless ? "a summary without a number" : "a numbered summary");
        std::unique_ptr<zv_peptidesummary> holder;
        std::vector<std::unique_ptr<EngineNumber>> taken;
        if (numberless) {
            holder = summarise();
            taken = takeEveryEngineNumber(*holder->getEngine());
        }
        auto summary = summarise();
        ASSERT_EQ(summary->getEngine()->matchNumber() == EngineNumber::kNone, numberless);
        std::vector<zv_peptide> copies = copiesOfMatches(*summary);
        constexpr std::size_t kCopies = 200;
        ASSERT_GT(copies.size(), kCopies);
        copies.resize(kCopies);
        // A copy of each of the last few copies, with its details let go.
        for (std::size_t i = kCopies - 20; i < kCopies; ++i) {
            zv_peptide copy = copies[i];
            copy.clearReloadableInfo();
            copies.push_back(copy);
        }
        const auto answersOf = [&](std::size_t i) {
            std::vector<std::string> answers;
            for (const Getter& getter : kGetters)
                answers.push_back(getter.answer(copies[i]));
            return answers;
        };
        std::vector<std::vector<std::string>> before;
        for (std::size_t i = 0; i < copies.size(); ++i)
            before.push_back(answersOf(i));

        std::atomic<int> passes = 0;
        std::atomic<bool> stop = false;
        std::vector<std::vector<std::vector<std::string>>> read;
        std::thread reader([&] {
            while (!stop.load()) {
                auto& pass = read.emplace_back();
                for (std::size_t i = 0; i < copies.size(); ++i)
                    pass.push_back(answersOf(i));
                ++passes;
            }
        });
        while (passes.load() < 1)
            std::this_thread::yield();
        summary.reset();
        text_.reset();
        database_.reset();
        const int passesBefore = passes.load();
        while (passes.load() < passesBefore + 2)
            std::this_thread::yield();
        stop = true;
        reader.join();
        holder.reset();
        taken.clear();

        std::vector<std::vector<std::string>> gone;
        for (std::size_t i = 0; i < copies.size(); ++i)
            gone.push_back(answersOf(i));
        for (std::size_t p = 0; p < read.size(); ++p) {
            for (std::size_t i = 0; i < copies.size(); ++i) {
                for (std::size_t g = 0; g < std::size(kGetters); ++g) {
                    const std::string& answer = read[p][i][g];
                    ASSERT_TRUE(answer == before[i][g] || answer == gone[i][g])
                        << kGetters[g].name << " of copy " << i << " in pass " << p << ": "
                        << answer << " against " << before[i][g] << " before and " << gone[i][g]
                        << " after";
                }
            }
        }
        // Those that kept their details answer as before, but for the summary's own figures.
        for (std::size_t g = 0; g < std::size(kGetters); ++g) {
            EXPECT_EQ(gone.front()[g],
                      kGetters[g].withoutSummary ? kGetters[g].withoutSummary : before.front()[g])
                << kGetters[g].name;
        }
        // The file and summary are made anew for the second round.
        if (isDatabase(GetParam()))
            database_.emplace(generatedSearch("typical", 400).value());
        else
            text_.emplace(generatedSearch("typical", 400).value(),
                          OpenOptions{.throughIndex = GetParam() == Format::ThroughTheIndex ||
                                                      GetParam() == Format::FromTheCache});
        wroteCache_ = false;
    }
}

// A caller may keep the summary's engine through getResultsPtr() past the summary: the engine then
// lives on, and so do the answers of the copies of its matches, those that let their details go
// too, which read them again from it.
TEST_P(MatchCopies, AnswerAsBeforeWhileTheEngineOfTheirGoneSummaryIsKept) {
    auto summary = summarise();
    std::vector<zv_peptide> copies = copiesOfMatches(*summary);
    copies.resize(std::min<std::size_t>(copies.size(), 100));
    ASSERT_EQ(copies.size(), 100u);
    const auto answersOf = [&] {
        std::vector<std::string> answers;
        for (const zv_peptide& copy : copies) {
            for (const Getter& getter : kGetters)
                answers.push_back(getter.answer(copy));
        }
        return answers;
    };
    const std::vector<std::string> before = answersOf();
    const auto engine = summary->getResultsPtr();
    summary.reset();
    EXPECT_EQ(answersOf(), before);
    for (zv_peptide& copy : copies)
        copy.clearReloadableInfo();
    EXPECT_EQ(answersOf(), before) << "once the copies have let their details go";
}

/// Calls `check` with `search` written as a text results file, and then as a results database.
template <typename Check>
void inBothFormats(const Search& search, const Check& check) {
    {
        SCOPED_TRACE("text");
        OpenSearch text(search);
        check(text);
    }
    SCOPED_TRACE("results database");
    OpenDatabase database(search);
    check(database);
}

/// What a caller who holds a copy reaches of its hits: each hit's lead protein, the matches it
/// lists, and a copy of the first of each of its distinct peptides.
std::string hitsReachedFrom(const zv_peptide& copy) {
    std::ostringstream text;
    text.precision(17);
    for (int position = 1; position <= copy.getNumProteins(); ++position) {
        const zv_protein* protein = copy.getProtein(position);
        if (!protein) {
            text << "none\n";
            continue;
        }
        text << protein->getHitNumber() << ' ' << protein->getAccession() << ' '
             << protein->getScore() << ' ' << protein->getNumPeptides() << ':';
        for (int n = 1; n <= protein->getNumPeptides(); ++n)
            text << ' ' << protein->getPeptideQuery(n) << '.' << protein->getPeptideP(n) << '/'
                 << protein->getPeptideIonsScore(n) << '/' << protein->getPeptideDuplicate(n);
        for (int n = 1; n <= protein->getNumDistinctPeptides(); ++n)
            text << " | " << spectrumValuesOf(protein->getDistinctPeptide(n, 1));
        text << '\n';
    }
    return text.str();
}

// A summary read back from its caches reads a hit again from them whenever it is asked for one it
// has let go. A caller who keeps its engine past the summary, and copies of its matches, reaches
// those hits through the copies, and their proteins' matches and distinct peptides, as while the
// summary lived.
TEST(MatchCopiesOfACachedSummary, ReachTheirHitsThroughItsKeptEngineOnceTheSummaryIsGone) {
    const auto check = [](auto& open) {
        open.summary(kCachedReport); // writes the caches
        ASSERT_FALSE(zv_peptidesummary::willCreateCache(open.file(), kCachedReport.params()));
        auto summary = std::make_unique<zv_peptidesummary>(open.file(), kCachedReport.params());
        std::vector<zv_peptide> copies;
        forEachMatchOfHits(*summary, [&](int query, int rank) {
            if (copies.size() < 300)
                copies.push_back(summary->getPeptide(query, rank));
        });
        ASSERT_EQ(copies.size(), 300u);
        const auto answersOf = [&] {
            std::vector<std::string> answers;
            for (const zv_peptide& copy : copies)
                answers.push_back(hitsReachedFrom(copy));
            return answers;
        };
        const auto letEveryHitGo = [&] {
            for (int hit = 1; hit <= summary->getNumberOfHits(); ++hit)
                summary->freeHit(hit);
        };
        letEveryHitGo();
        const std::vector<std::string> before = answersOf();
        ASSERT_EQ(std::ranges::count(before, std::string()), 0);
        ASSERT_EQ(
            std::ranges::count_if(
                before, [](const std::string& hits) { return hits.find("none") != hits.npos; }),
            0);
        letEveryHitGo();
        const auto engine = summary->getResultsPtr();
        summary.reset();
        EXPECT_EQ(answersOf(), before);
    };
    const Search search = generatedSearch("typical", 400).value();
    {
        SCOPED_TRACE("text");
        OpenSearch text(search, {.throughIndex = true});
        check(text);
    }
    SCOPED_TRACE("results database");
    OpenDatabase database(search);
    check(database);
}

// A copy of a results database's match that let its details go reads them again from its summary
// while that lives, on the thread that reads the copy, while the summary's own thread goes on
// walking it and letting go of what it read for each hit. Each answers as the summary's own
// matches do.
TEST(MatchCopiesThatLetTheirDetailsGo, ReadThemAgainOnAnotherThreadWhileTheSummaryIsWalked) {
    const auto check = [](auto& open) {
        SummaryOptions options;
        options.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
        zv_peptidesummary& summary = open.summary(options);
        const std::vector<Place> places = matchesOfHits(summary);
        ASSERT_GT(places.size(), 100u);
        std::vector<std::string> expected;
        std::vector<zv_peptide> copies;
        ASSERT_NO_FATAL_FAILURE(copyEachMatch(summary, places, expected, copies));
        for (zv_peptide& copy : copies)
            ASSERT_TRUE(copy.clearReloadableInfo());
        const auto walk = [&](std::vector<std::string>& answers) {
            forEachMatchOfHits(summary, [&](int query, int rank) {
                zv_peptide* match = nullptr;
                if (summary.getPeptide(query, rank, match))
                    answers.push_back(spectrumValuesOf(*match));
            });
        };
        std::vector<std::string> walkedAlone;
        walk(walkedAlone);

        constexpr int kPasses = 3;
        std::vector<std::vector<std::string>> read(kPasses);
        std::thread reader([&] {
            for (auto& pass : read) {
                for (zv_peptide& copy : copies) {
                    pass.push_back(spectrumValuesOf(copy));
                    copy.clearReloadableInfo();
                }
            }
        });
        std::vector<std::vector<std::string>> walked(kPasses);
        for (auto& pass : walked)
            walk(pass);
        reader.join();
        for (int pass = 0; pass < kPasses; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            EXPECT_EQ(read[pass], expected);
            EXPECT_EQ(walked[pass], walkedAlone);
        }
    };
    OpenDatabase database(generatedSearch("typical", 400).value());
    check(database);
}

// So also a copy taken, on the thread that reads the copies, of one that let its details go: it
// reads them when it is made, there, while the summary's own thread walks it.
TEST(MatchCopiesThatLetTheirDetailsGo, AreCopiedOnAnotherThreadWhileTheSummaryIsWalked) {
    OpenDatabase open(generatedSearch("typical", 400).value());
    SummaryOptions options;
    options.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
    zv_peptidesummary& summary = open.summary(options);
    const std::vector<Place> places = matchesOfHits(summary);
    ASSERT_GT(places.size(), 100u);
    std::vector<std::string> expected;
    std::vector<zv_peptide> copies;
    ASSERT_NO_FATAL_FAILURE(copyEachMatch(summary, places, expected, copies));
    for (zv_peptide& copy : copies)
        ASSERT_TRUE(copy.clearReloadableInfo());

    std::vector<std::string> read;
    std::thread reader([&] {
        for (const zv_peptide& copy : copies) {
            const zv_peptide again = copy;
            read.push_back(spectrumValuesOf(again));
        }
    });
    forEachMatchOfHits(summary, [&](int query, int rank) {
        zv_peptide* match = nullptr;
        if (summary.getPeptide(query, rank, match))
            spectrumValuesOf(*match);
    });
    reader.join();
    EXPECT_EQ(read, expected);
}

// A copy that let its details go and read them again while its summary lived keeps them, the
// query's mass over charge among them, which the results file gives: once the summary is gone it
// answers as a copy that never let them go.
TEST(MatchCopiesThatLetTheirDetailsGo, AndReadThemAgainKeepThemOnceTheSummaryIsGone) {
    const auto check = [](auto& open) {
        SummaryOptions options;
        options.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
        auto summary = std::make_unique<zv_peptidesummary>(open.file(), options.params());
        std::vector<zv_peptide> copies;
        std::vector<std::string> expected;
        for (const auto [query, rank] : matchesOfHits(*summary)) {
            zv_peptide* match = nullptr;
            ASSERT_TRUE(summary->getPeptide(query, rank, match));
            expected.push_back(allPropertiesOf(*match));
            copies.push_back(summary->getPeptide(query, rank));
            ASSERT_TRUE(copies.back().clearReloadableInfo());
            ASSERT_GT(copies.back().getCharge(), 0);
        }
        ASSERT_GT(copies.size(), 100u);
        summary.reset();
        for (std::size_t i = 0; i < copies.size(); ++i)
            ASSERT_EQ(allPropertiesOf(copies[i]), expected[i]) << "copy " << i;
    };
    inBothFormats(generatedSearch("typical", 400).value(), check);
}

// A getter that reaches the summary more than once for one answer, as reading the details of a
// copy again and then the query's mass from the results file does, answers wholly as while the
// summary lived or wholly as once it is gone, though the summary is destroyed on another thread
// meanwhile.
TEST(MatchCopiesThatLetTheirDetailsGo, AnswerWhollyFromBeforeOrAfterTheirSummaryIsDestroyed) {
    OpenSearch open(generatedSearch("typical", 400).value());
    SummaryOptions options;
    options.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto summary = std::make_unique<zv_peptidesummary>(open.file(), options.params());
        std::vector<zv_peptide> copies;
        for (const auto [query, rank] : matchesOfHits(*summary))
            copies.push_back(summary->getPeptide(query, rank));
        copies.resize(std::min<std::size_t>(copies.size(), 50));
        std::vector<std::string> before;
        for (zv_peptide& copy : copies) {
            before.push_back(allPropertiesOf(copy));
            ASSERT_TRUE(copy.clearReloadableInfo());
        }
        std::atomic<bool> started = false;
        std::atomic<bool> stop = false;
        std::vector<std::vector<std::string>> read(copies.size());
        std::thread reader([&] {
            while (!stop.load()) {
                for (std::size_t i = 0; i < copies.size(); ++i) {
                    read[i].push_back(allPropertiesOf(copies[i]));
                    copies[i].clearReloadableInfo();
                }
                started = true;
            }
        });
        while (!started.load())
            std::this_thread::yield();
        summary.reset();
        stop = true;
        reader.join();
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const std::string gone = allPropertiesOf(copies[i]);
            ASSERT_NE(gone, before[i]);
            for (const std::string& answer : read[i])
                ASSERT_TRUE(answer == before[i] || answer == gone)
                    << "copy " << i << ": " << answer << "\nbefore: " << before[i]
                    << "\ngone: " << gone;
        }
    }
}

// The residues around a peptide come from the results file whenever they are asked for.
TEST(MatchCopiesOfBothFormats, TellWhereTheirPeptideEndsOnlyWhileTheSummaryLives) {
    using Occurrence = kestrix_test::Occurrence;
    const Search search{
        .queries = {
            {.matches = {{.sequence = "MDTKLINEAR",
                          .score = 60,
                          .proteins = {Occurrence{.accession = "P1", .before = '-'}}}}},
            {.matches = {{.sequence = "PEPTIDEK",
                          .score = 60,
                          .proteins = {Occurrence{.accession = "P2", .after = '-'}}}}},
        }};
    const auto ends = [](const zv_peptide& match) {
        bool nTerminal = false;
        bool cTerminal = false;
        match.getAnyProteinTermination(nTerminal, cTerminal);
        return std::pair(nTerminal, cTerminal);
    };
    const auto check = [&](auto& open) {
        auto summary = std::make_unique<zv_peptidesummary>(open.file(), SummaryOptions{}.params());
        std::vector<zv_peptide> copies = {summary->getPeptide(1, 1), summary->getPeptide(2, 1)};
        EXPECT_EQ(ends(copies[0]), std::pair(true, false));
        EXPECT_EQ(ends(copies[1]), std::pair(false, true));
        EXPECT_NE(copies[0].getProtein(1), nullptr);
        summary.reset();
        for (const zv_peptide& copy : copies) {
            EXPECT_EQ(ends(copy), std::pair(false, false));
            EXPECT_EQ(copy.getProtein(1), nullptr);
            EXPECT_EQ(copy.getNumProteins(), 1);
        }
    };
    inBothFormats(search, check);
}

// Every small number is taken, so the summary made then has none: a copy kept past it must still
// answer as the copies of a summary that had one, as must a copy of that copy.
TEST(MatchCopiesOfASummaryWithoutANumber, AnswerAsTheOthersOnceItIsGone) {
    OpenSearch open(Search{.queries = {{.matches = {{.sequence = "PEPTIDEK", .score = 60}}}}});
    const auto copyFromASummary = [&](EngineNumber::Value* number) {
        const zv_peptidesummary summary(open.file(), SummaryOptions{}.params());
        *number = summary.getEngine()->matchNumber();
        zv_peptide copy = summary.getPeptide(1, 1);
        EXPECT_NE(copy.getProtein(1), nullptr);
        EXPECT_GT(copy.getExpectationValue(), 0);
        return copy;
    };
    const auto answersOf = [](const zv_peptide& copy) {
        std::vector<std::string> answers;
        for (const Getter& getter : kGetters)
            answers.push_back(getter.answer(copy));
        return answers;
    };
    const auto answersWithoutDetailsOf = [&](zv_peptide copy) {
        copy.clearReloadableInfo();
        return answersOf(copy);
    };
    EngineNumber::Value number = EngineNumber::kNone;
    const zv_peptide numbered = copyFromASummary(&number);
    ASSERT_NE(number, EngineNumber::kNone);
    const std::vector<std::string> gone = answersOf(numbered);
    for (std::size_t g = 0; g < std::size(kGetters); ++g) {
        if (kGetters[g].withoutSummary) {
            EXPECT_EQ(gone[g], kGetters[g].withoutSummary) << kGetters[g].name;
        }
    }

    // Taking every number for one summary that lives on costs far less than a summary a number.
    const zv_peptidesummary holder(open.file(), SummaryOptions{}.params());
    auto taken = takeEveryEngineNumber(*holder.getEngine());
    const zv_peptide numberless = copyFromASummary(&number);
    ASSERT_EQ(number, EngineNumber::kNone);
    EXPECT_EQ(answersOf(numberless), gone);
    EXPECT_EQ(answersWithoutDetailsOf(numberless), answersWithoutDetailsOf(numbered));
    const zv_peptide copyOfCopy = numberless;
    EXPECT_EQ(answersOf(copyOfCopy), gone);

    // The numbers are free again once they are let go.
    taken.clear();
    const zv_peptide renumbered = copyFromASummary(&number);
    EXPECT_NE(number, EngineNumber::kNone);
    EXPECT_EQ(answersOf(renumbered), gone);
}

INSTANTIATE_TEST_SUITE_P(, MatchCopies,
                         testing::Values(Format::InMemory, Format::ThroughTheIndex,
                                         Format::ResultsDatabase, Format::DiscardingDetails,
                                         Format::DatabaseDiscardingDetails, Format::FromTheCache),
                         [](const auto& format) { return nameOf(format.param); });

// A summary is for one thread at a time, a results database's too: the first copy of a match
// reads its details into the summary's own match, and those of the next hits' matches ahead,
// which nothing guards, so that threads taking first copies at once would corrupt the summary.
// Once one thread has taken a copy of every match of the hits, as here, the summary holds what
// their copies read: threads that then take copies of those matches at once, and do nothing
// else with the summary, find what the one thread found.

constexpr int kThreads = 3;

/// Made without the cache, and read back from the cache that an earlier summary wrote.
enum class Source { Uncached, FromTheCache };

class MatchCopiesByThreads : public testing::TestWithParam<Source> {};

TEST_P(MatchCopiesByThreads, OfOneDatabaseSummaryAreMadeWhileItsMatchesAreRead) {
    OpenDatabase open(generatedSearch("typical", 400).value());
    // A report's summary, whose hits have families: copies read ahead the matches of the next
    // hits' members.
    const SummaryOptions& options = GetParam() == Source::FromTheCache ? kCachedReport : kReport;
    if (GetParam() == Source::FromTheCache)
        open.summary(options); // Writes the cache that the next reads.
    zv_peptidesummary& summary = open.summary(options);
    const std::vector<Place> places = matchesOfHits(summary);
    ASSERT_GT(places.size(), 100u);
    std::vector<std::string> expected;
    for (const auto [query, rank] : places)
        expected.push_back(spectrumValuesOf(summary.getPeptide(query, rank)));

    // Each thread starts at its own place and goes round, so that neighbouring queries are asked
    // for by different threads at once.
    std::vector<std::vector<std::string>> copied(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            auto& copies = copied[static_cast<std::size_t>(thread)];
            copies.assign(places.size(), "");
            for (std::size_t step = 0; step < places.size(); ++step) {
                const std::size_t i = (step + static_cast<std::size_t>(thread) * 7) % places.size();
                const auto [query, rank] = places[i];
                copies[i] = spectrumValuesOf(summary.getPeptide(query, rank));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < kThreads; ++thread) {
        const auto& copies = copied[static_cast<std::size_t>(thread)];
        for (std::size_t i = 0; i < places.size(); ++i)
            ASSERT_EQ(copies[i], expected[i]) << "thread " << thread << ", copy " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(, MatchCopiesByThreads,
                         testing::Values(Source::Uncached, Source::FromTheCache),
                         [](const auto& source) {
                             return source.param == Source::Uncached ? "Uncached" : "FromTheCache";
                         });

TEST(MatchCopiesThroughTheIndex, ReadTheResultsFileWhenMadeAndNeverAfter) {
    OpenSearch open(generatedSearch("typical", 400).value(), {.throughIndex = true});
    zv_peptidesummary& summary = open.summary();
    const std::vector<Place> places = matchesOfHits(summary);
    ASSERT_GT(places.size(), 100u);

    std::vector<zv_peptide> copies;
    {
        const CountedReads reads(open.path());
        for (const auto [query, rank] : places)
            copies.push_back(summary.getPeptide(query, rank));
        EXPECT_GT(reads.reads(), 0);
    }
    const CountedReads reads(open.path());
    std::size_t residues = 0;
    for (const zv_peptide& copy : copies) {
        residues += copy.getPeptideStr().size();
        EXPECT_GT(copy.getCharge(), 0);
    }
    EXPECT_GT(residues, 8 * places.size());
    EXPECT_EQ(reads.reads(), 0);
}

/// Changes the first byte of the file at `path` and its modification time, as an editor might,
/// and waits until readers look at the file again.
void changeInPlace(const std::string& path) {
    const auto modified = std::filesystem::last_write_time(path);
    std::fstream(path, std::ios::in | std::ios::out).write("X", 1);
    // The clock of the file system may not have moved on since the file was written.
    std::filesystem::last_write_time(path, modified + std::chrono::seconds(10));
    // Readers look at the file again once a clock tick (a few milliseconds) has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Once the results file has changed, nothing more is read from it: the summary's own matches then
// lack their spectrum's values, and a copy, even of a match copied before, lacks them too.
TEST(MatchCopiesOfAChangedFile, GiveWhatTheSummarysOwnMatchesGive) {
    for (const bool throughIndex : {false, true}) {
        SCOPED_TRACE(throughIndex ? "through the index" : "in memory");
        OpenSearch open(generatedSearch("typical", 400).value(), {.throughIndex = throughIndex});
        zv_peptidesummary& summary = open.summary();
        const std::vector<Place> places = matchesOfHits(summary);
        ASSERT_GT(places.size(), 100u);
        for (const auto [query, rank] : places)
            ASSERT_GT(summary.getPeptide(query, rank).getCharge(), 0);

        changeInPlace(open.path());
        std::vector<std::string> expected;
        std::vector<std::string> copied;
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
            const zv_protein* protein = summary.getHit(hit);
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                const int query = protein->getPeptideQuery(n), rank = protein->getPeptideP(n);
                summary.freeHit(hit);
                zv_peptide* match = nullptr;
                ASSERT_TRUE(summary.getPeptide(query, rank, match));
                expected.push_back(spectrumValuesOf(*match));
                summary.freeHit(hit);
                copied.push_back(spectrumValuesOf(summary.getPeptide(query, rank)));
            }
        }
        EXPECT_EQ(copied, expected);
        // What a match gives without its spectrum's values.
        EXPECT_EQ(summary.getPeptide(places.front().query, places.front().rank).getCharge(), -1);
    }
}

/// Every getter's answer for the match at `query` and `rank`: by the pointer form and by a copy.
std::pair<std::string, std::string> answersOfMatch(zv_peptidesummary& summary, int query,
                                                   int rank) {
    const auto answersOf = [](const zv_peptide& match) {
        std::string answers;
        for (const Getter& getter : kGetters)
            answers.append(getter.name).append(": ").append(getter.answer(match)).append("\n");
        return answers;
    };
    zv_peptide* match = nullptr;
    std::pair<std::string, std::string> answers;
    if (summary.getPeptide(query, rank, match))
        answers.first = answersOf(*match);
    answers.second = answersOf(summary.getPeptide(query, rank));
    return answers;
}

// A summary read back from its cache reads ahead the lines of the matches of the hits to come.
// Once the results file has changed, nothing more is read from it, and what was read before
// serves nobody: the summary's matches of those hits, by pointer and by copy, answer none of
// their spectrum's values, as the matches of a summary made without the cache do.
TEST(MatchesReadBackFromTheCache, OfAFileChangedDuringTheWalkGiveNothingReadBeforeTheChange) {
    OpenSearch open(generatedSearch("typical", 2'000).value(), {.throughIndex = true});
    zv_peptidesummary(open.file(), kCachedReport.params()); // writes the cache
    ASSERT_FALSE(zv_peptidesummary::willCreateCache(open.file(), kCachedReport.params()));
    zv_peptidesummary& uncached = open.summary(kReport);
    zv_peptidesummary& reread = open.summary(kCachedReport);
    ASSERT_EQ(reread.getNumberOfHits(), uncached.getNumberOfHits());

    // The file changes just after a hit for which the summary read ahead (a few megabytes where
    // the hits' own matches take a few hundred kilobytes), so that the next hits are served by
    // what was read before the change.
    constexpr std::int64_t kReadAheadBytes = 2 << 20;
    int changedAfter = 0;
    int matchesAfter = 0;
    int withValues = 0;
    int uncachedWithValues = 0;
    for (int hit = 1; hit <= reread.getNumberOfHits(); ++hit) {
        SCOPED_TRACE("hit " + std::to_string(hit));
        // Each match is loaded again from the file, in both summaries.
        uncached.freeHit(hit);
        reread.freeHit(hit);
        const CountedReads reads(open.path());
        forEachMatchOfHit(reread, hit, [&](int query, int rank) {
            const auto expected = answersOfMatch(uncached, query, rank);
            const auto actual = answersOfMatch(reread, query, rank);
            if (changedAfter == 0) {
                ASSERT_EQ(actual.first, expected.first) << "match " << query << ' ' << rank;
                ASSERT_EQ(actual.second, expected.second) << "copy of " << query << ' ' << rank;
                return;
            }
            ++matchesAfter;
            ASSERT_EQ(actual.first, actual.second) << "match " << query << ' ' << rank;
            zv_peptide* match = nullptr;
            withValues += reread.getPeptide(query, rank, match) && match->getCharge() > 0;
            withValues += reread.getPeptide(query, rank).getCharge() > 0;
            uncachedWithValues += uncached.getPeptide(query, rank).getCharge() > 0;
        });
        if (changedAfter == 0 && reads.bytes() > kReadAheadBytes) {
            changedAfter = hit;
            changeInPlace(open.path());
        }
    }
    ASSERT_NE(changedAfter, 0) << "the walk never read ahead";
    EXPECT_GT(matchesAfter, 1000);
    EXPECT_EQ(uncachedWithValues, 0);
    EXPECT_EQ(withValues, 0) << "of " << matchesAfter << " matches after hit " << changedAfter;
}

// A copy without its details answers as a match that cannot load them once its summary is gone,
// its peptide string too, which the summary's table gave before.
TEST(MatchCopiesWithoutTheirDetails, AnswerTheirDefaultsOnceTheSummaryIsGone) {
    for (const bool changedFile : {true, false}) {
        SCOPED_TRACE(changedFile ? "of a changed file" : "that let them go");
        OpenSearch open(generatedSearch("typical", 400).value());
        SummaryOptions options;
        if (!changedFile)
            options.flags2 = zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
        auto summary = std::make_unique<zv_peptidesummary>(open.file(), options.params());
        const Place first = matchesOfHits(*summary).front();
        zv_peptide* match = nullptr;
        ASSERT_TRUE(summary->getPeptide(first.query, first.rank, match));
        const std::string peptide = match->getPeptideStr();
        ASSERT_FALSE(peptide.empty());
        if (changedFile) {
            changeInPlace(open.path());
            summary->freeHit(1);
        }
        zv_peptide copy = summary->getPeptide(first.query, first.rank);
        EXPECT_EQ(copy.getPeptideStr(), peptide);
        EXPECT_EQ(copy.getCharge() > 0, !changedFile);
        if (!changedFile) {
            EXPECT_TRUE(copy.clearReloadableInfo());
        }
        summary.reset();
        EXPECT_EQ(copy.getPeptideStr(), "");
        EXPECT_EQ(copy.getCharge(), -1);
        EXPECT_EQ(copy.getQuery(), first.query);
    }
}

/// What copies of every match of the hits give, and how often the results file at `path` was read
/// for them.
struct CopiesWalked {
    std::vector<std::string> values;
    std::int64_t reads = 0;
};

CopiesWalked copyEveryMatchOfHits(zv_peptidesummary& summary, const std::string& path) {
    CopiesWalked walked;
    const CountedReads counted(path);
    forEachMatchOfHits(summary, [&](int query, int rank) {
        walked.values.push_back(spectrumValuesOf(summary.getPeptide(query, rank)));
    });
    walked.reads = counted.reads();
    return walked;
}

/// A report's summary: every hit at 1 % FDR, with the subsets in its family.
SummaryOptions familiesOfEveryHit() {
    using zentavo::zv_vorlexresults;
    return {
        .flags = zv_vorlexresults::ZVRES_CLUSTER_PROTEINS | zv_vorlexresults::ZVRES_SHOW_SUBSETS |
                 zv_vorlexresults::ZVRES_MAXHITS_OVERRIDES_MINPROB,
        .maxHits = 0,
        .targetFdr = 0.01,
    };
}

// The members of a family share most of their matches, and a report copies each member's in turn.
TEST(MatchCopiesThroughTheIndex, ReadEachMatchOfAHitOnceThoughItsMembersShareIt) {
    OpenSearch open(generatedSearch("typical", 2'000).value(), {.throughIndex = true});
    zv_peptidesummary& summary = open.summary(familiesOfEveryHit());
    std::vector<std::string> expected;
    std::int64_t distinctInHits = 0;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        std::set<std::pair<int, int>> ofHit;
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                const int query = protein->getPeptideQuery(n), rank = protein->getPeptideP(n);
                zv_peptide* match = nullptr;
                expected.push_back(summary.getPeptide(query, rank, match) ? spectrumValuesOf(*match)
                                                                          : "");
                ofHit.emplace(query, rank);
            }
        }
        distinctInHits += std::ssize(ofHit);
        summary.freeHit(hit);
    }
    // Enough shared matches to tell reading each copy from reading each match.
    ASSERT_GT(std::ssize(expected), distinctInHits * 5 / 4);

    const auto [copied, reads] = copyEveryMatchOfHits(summary, open.path());
    EXPECT_EQ(copied, expected);
    EXPECT_LE(reads, distinctInHits);
}

// A walk by copies takes the matches of each hit in turn, which lie all over the file. A summary
// that keeps what it reads for copies reads a query's lines once for all its matches in hits,
// which then answer as those read one at a time do.
TEST(MatchCopiesThroughTheIndex, ReadTheLinesOfEachQueryOnceForAWalkByCopies) {
    OpenSearch open(generatedSearch("typical", 1'000).value(), {.throughIndex = true});
    zv_peptidesummary& summary = open.summary(familiesOfEveryHit());
    std::vector<std::string> expected;
    std::set<std::pair<int, int>> matches;
    std::set<int> queries;
    forEachMatchOfHits(summary, [&](int query, int rank) {
        zv_peptide* match = nullptr;
        expected.push_back(summary.getPeptide(query, rank, match) ? spectrumValuesOf(*match) : "");
        matches.emplace(query, rank);
        queries.insert(query);
    });
    // Enough queries with several matches in hits to tell reading each query from each match.
    ASSERT_GT(std::ssize(matches), std::ssize(queries) * 3 / 2);

    const auto [copied, reads] = copyEveryMatchOfHits(summary, open.path());
    EXPECT_EQ(copied, expected);
    EXPECT_LE(reads, std::ssize(queries));
}

// A hit also claims matches that only its subsets, or proteins left out of its family, list. A
// report that copies every match of every member never copies those: reading the details of a
// query's matches for its copies keeps them only for the matches that members list.
TEST(MatchCopiesOfBothFormats, WalkedOverTheHitsKeepDetailsOnlyForMatchesThatMembersList) {
    inBothFormats(generatedSearch("typical", 1'000).value(), [](auto& open) {
        zv_peptidesummary& summary = open.summary(familiesOfEveryHit());
        std::set<std::pair<int, int>> listed;
        forEachMatchOfHits(summary, [&](int query, int rank) {
            listed.emplace(query, rank);
            EXPECT_EQ(summary.getPeptide(query, rank).getQuery(), query);
        });
        std::int64_t unlisted = 0, unlistedHolding = 0, listedHolding = 0;
        for (int query = 1; query <= summary.getResfile().getNumQueries(); ++query) {
            for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank) {
                zv_peptide* match = nullptr;
                if (!summary.getPeptide(query, rank, match) || match->getFirstProtAppearedIn() < 1)
                    continue;
                const bool holds =
                    kestrix_internal::zv_peptide_implbase::of(*match).holdsReloadable();
                if (listed.contains({query, rank})) {
                    listedHolding += holds ? 1 : 0;
                } else {
                    ++unlisted;
                    unlistedHolding += holds ? 1 : 0;
                }
            }
        }
        ASSERT_GT(unlisted, 0) << "no match of a hit that its members do not list";
        EXPECT_EQ(unlistedHolding, 0);
        EXPECT_EQ(listedHolding, std::ssize(listed));
    });
}

// A caller who copies a match that only a subset, or a protein left out of the family, lists
// walks those proteins too: from then on the first copy of a query's match keeps the details of
// every other match of a hit that its query has in the same section, as it did before any table
// of the members' matches, and those copies read nothing more.
TEST(MatchCopiesOfBothFormats, CopiedBeyondTheMembersKeepDetailsForEveryMatchOfTheHitsAgain) {
    inBothFormats(generatedSearch("typical", 1'000).value(), [](auto& open) {
        zv_peptidesummary& summary = open.summary(familiesOfEveryHit());
        std::set<std::pair<int, int>> listed;
        for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
            forEachMatchOfHit(summary, hit,
                              [&](int query, int rank) { listed.emplace(query, rank); });
        std::vector<std::pair<int, int>> unlisted;
        for (int query = 1; query <= summary.getResfile().getNumQueries(); ++query) {
            for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank) {
                zv_peptide* match = nullptr;
                if (summary.getPeptide(query, rank, match) &&
                    match->getFirstProtAppearedIn() >= 1 && !listed.contains({query, rank}))
                    unlisted.emplace_back(query, rank);
            }
        }
        ASSERT_GT(unlisted.size(), 1u) << "no match of a hit that its members do not list";

        const auto [firstQuery, firstRank] = unlisted.front();
        EXPECT_EQ(summary.getPeptide(firstQuery, firstRank).getQuery(), firstQuery);
        for (const auto& [query, rank] : listed)
            EXPECT_EQ(summary.getPeptide(query, rank).getRank(), rank);
        std::int64_t expectedHolding = 0, holding = 0;
        for (const auto& [query, rank] : unlisted) {
            if (query == firstQuery)
                continue;
            const auto section = summary.getSrcSection(query, rank);
            bool copiedAlongside = false;
            for (int other = 1; other <= summary.getMaxRankValue(); ++other)
                copiedAlongside =
                    copiedAlongside || (listed.contains({query, other}) &&
                                        summary.getSrcSection(query, other) == section);
            zv_peptide* match = nullptr;
            ASSERT_TRUE(summary.getPeptide(query, rank, match));
            expectedHolding += copiedAlongside ? 1 : 0;
            holding += kestrix_internal::zv_peptide_implbase::of(*match).holdsReloadable() ? 1 : 0;
        }
        EXPECT_GT(expectedHolding, 0);
        EXPECT_EQ(holding, expectedHolding);
    });
}

// Where a summary keeps what it reads for copies, the first copy of a match reads the parts of its
// query's other matches in hits too. Every kind of match then answers, in the copies and in the
// summary's own matches, as a summary that took no copy answers.
TEST(MatchCopiesOfEachKind, AnswerAsWithoutCopiesWhenTheirQueryIsReadForThemAll) {
    using zentavo::zv_vorlexresults;
    const auto kinds = searchKinds();
    const auto kind = [&](std::string_view name) {
        return std::ranges::find(kinds, name, &std::pair<std::string, Search>::first)->second;
    };
    Search decoys = kind("Decoy");
    // Decoys that score as targets do, so that they make hits.
    decoys.queries[0].decoys = {{"AFETLENVLK", 60, {{"###REV###ALBU"}}},
                                {"LEKTAFVNE", 55, {{"###REV###P2"}}}};
    Search errorTolerant = kind("ErrorTolerant");
    errorTolerant.queries[0].errorTolerant.push_back(
        {.sequence = "PEPTKIDE",
         .score = 45,
         .proteins = {{"P2"}},
         .unsuspectedMod = UnsuspectedMod{.position = 5}});
    Search library = kind("Library");
    library.queries[0].library.push_back(
        {.sequence = "LIBRARYR", .score = 60, .proteins = {{"L2", 0, 2}}});
    library.queries[0].matches = {{"PEPTIDEK", 50}};
    const unsigned int kUsual = SummaryOptions{}.flags;
    const struct {
        const char* name;
        Search search;
        unsigned int flags;
        unsigned int flags2;
        /// Whether a query has several matches in hits, which its first copy reads for the rest.
        bool several;
    } cases[] = {
        {"plain", kind("Plain"), kUsual, 0, true},
        {"decoys", decoys, kUsual | zv_vorlexresults::ZVRES_DECOY, 0, true},
        {"error-tolerant", errorTolerant, kUsual | zv_vorlexresults::ZVRES_ERR_TOL, 0, true},
        // The library's match takes the place of the target's.
        {"library", library, kUsual, zv_peptidesummary::ZVPEPSUM_SL_INTEGRATED, false},
        {"library only", library, kUsual, zv_peptidesummary::ZVPEPSUM_SL_ONLY, true},
    };
    for (const auto& c : cases) {
        for (const bool throughIndex : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (throughIndex ? ", through the index" : ""));
            const SummaryOptions options{.flags = c.flags, .flags2 = c.flags2};
            OpenSearch open(c.search, {.throughIndex = throughIndex});
            std::vector<std::string> expected;
            std::map<int, int> matchesOfQuery;
            zv_peptidesummary& withoutCopies = open.summary(options);
            forEachMatchOfHits(withoutCopies, [&](int query, int rank) {
                zv_peptide* match = nullptr;
                expected.push_back(
                    withoutCopies.getPeptide(query, rank, match) ? everyAnswerOf(*match) : "");
                ++matchesOfQuery[query];
            });
            ASSERT_EQ(std::ranges::any_of(matchesOfQuery, [](auto m) { return m.second > 1; }),
                      c.several);

            zv_peptidesummary& summary = open.summary(options);
            std::vector<std::string> copied;
            std::vector<std::string> held;
            forEachMatchOfHits(summary, [&](int query, int rank) {
                copied.push_back(everyAnswerOf(summary.getPeptide(query, rank)));
            });
            forEachMatchOfHits(summary, [&](int query, int rank) {
                zv_peptide* match = nullptr;
                held.push_back(summary.getPeptide(query, rank, match) ? everyAnswerOf(*match) : "");
            });
            EXPECT_EQ(copied, expected);
            EXPECT_EQ(held, expected);
        }
    }
}

// A summary that keeps its matches' details keeps what it read for a copy when the hit is let go,
// so that walking the hits again by copies reads nothing more; one made to discard them lets it
// go with the hit, as it does what a getter read.
TEST(MatchCopiesThroughTheIndex, ReadTheResultsFileOnceOverWalksUnlessTheSummaryDiscardsDetails) {
    for (const bool discarding : {false, true}) {
        SCOPED_TRACE(discarding ? "discarding details" : "keeping details");
        OpenSearch open(generatedSearch("typical", 400).value(), {.throughIndex = true});
        SummaryOptions options = familiesOfEveryHit();
        if (discarding)
            options.flags2 |= zv_peptidesummary::ZVPEPSUM_DISCARD_RELOADABLE;
        zv_peptidesummary& summary = open.summary(options);
        const auto walkByCopies = [&] {
            std::vector<std::string> walked;
            forEachMatchOfHits(summary, [&](int query, int rank) {
                walked.push_back(spectrumValuesOf(summary.getPeptide(query, rank)));
            });
            return walked;
        };
        const std::vector<std::string> first = walkByCopies();
        ASSERT_GT(first.size(), 100u);
        const CountedReads reads(open.path());
        EXPECT_EQ(walkByCopies(), first);
        if (discarding) {
            EXPECT_GT(reads.reads(), 0);
        } else {
            EXPECT_EQ(reads.reads(), 0);
        }
    }
}

// A copy reads its match's few hundred bytes again. Were each such read through the mapping of a
// file in memory, a read far from the others would map the pages around it and spend their size
// of what the mapped pages may hold, so that once the matches read spread over more than that, all
// pages would be given back every few hundred copies, and mapped again by the next.
TEST(MatchCopiesInMemory, OfALargeFileReadTheirValuesAndSeldomGiveTheMappedPagesBack) {
    // The matches of its hits spread over more than the mapped pages may hold. Every fourth match
    // of the walk is copied: still spread all over the file, and a quarter of the work.
    OpenSearch open(heldInMemory(generatedSearch("typical", 12'500).value()));
    constexpr int kCopyEvery = 4;
    zv_peptidesummary& summary = open.summary(familiesOfEveryHit());
    std::vector<std::string> expected;
    forEachMatchOfHits(summary, [&, walked = 0](int query, int rank) mutable {
        zv_peptide* match = nullptr;
        if (walked++ % kCopyEvery == 0)
            expected.push_back(summary.getPeptide(query, rank, match) ? spectrumValuesOf(*match)
                                                                      : "");
    });

    std::vector<std::string> copied;
    std::int64_t releases = 0;
    {
        const CountedReleases released;
        forEachMatchOfHits(summary, [&, walked = 0](int query, int rank) mutable {
            if (walked++ % kCopyEvery == 0)
                copied.push_back(spectrumValuesOf(summary.getPeptide(query, rank)));
        });
        releases = released.releases();
    }
    ASSERT_EQ(copied.size(), expected.size());
    const auto differs = std::ranges::mismatch(copied, expected);
    EXPECT_TRUE(differs.in1 == copied.end()) << "copy " << differs.in1 - copied.begin() << ": "
                                             << *differs.in1 << ", not " << *differs.in2;
    // Through the mapping they went back once in about 650 copies here. Read past the budget,
    // they go back only for the whole queries that a walk reads between, far more seldom.
    constexpr std::int64_t kCopiesPerRelease = 2000;
    EXPECT_LT(releases * kCopiesPerRelease, std::ssize(copied));
}

} // namespace
} // namespace kestrix_test
