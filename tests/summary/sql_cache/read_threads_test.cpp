#include "summary/sql_cache/read_fixture.hpp"

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

constexpr int kHits = 40;
constexpr int kThreads = 8;
constexpr std::array<const char*, 4> kAccessions = {"ALPHA", "BETA", "GAMMA", "AB'12"};

/// Hit h is led by protein 1001 + h % 4, holds query h at rank 1 and query h + 100 at rank 2,
/// and ignores query h + 200; so does its protein.
std::string manyHits() {
    std::string sql = "INSERT INTO cached_stats__general_stats (params_id, num_hits) VALUES ($P, " +
                      std::to_string(kHits) + ");";
    for (int hit = 1; hit <= kHits; ++hit) {
        const std::string h = std::to_string(hit);
        const std::string protein = std::to_string(1001 + hit % 4);
        sql += "INSERT INTO cached_protein_inference__accessions VALUES ($P, " + h + ", 0, " +
               protein + ");";
        sql += "INSERT INTO cached_protein_inference__q_p_list VALUES ($P, " + h + ", 0, " + h +
               ", 1, 0, NULL, NULL), ($P, " + h + ", 0, " + std::to_string(hit + 100) +
               ", 2, 0, NULL, NULL), ($P, " + h + ", 0, " + std::to_string(hit + 200) +
               ", 1, 1, NULL, NULL);";
        sql += "INSERT INTO cached_data__q_p_info VALUES ($P, " + h + ", 1, 1, " + h + ", 1, '" +
               h + ",', 0, '');";
        sql += "INSERT INTO cached_protein_inference__q_p_proteins VALUES ($P, " + protein + ", " +
               h + ", 1, 0), ($P, " + protein + ", " + std::to_string(hit + 100) +
               ", 2, 0), ($P, " + protein + ", " + std::to_string(hit + 200) + ", 1, 1);";
    }
    return sql + "INSERT INTO cached_protein_inference__master_accessions VALUES "
                 "($P, 1, 'BETA', 1);"
                 "INSERT INTO cached_protein_inference__protein_families VALUES "
                 "($P, 1002, 0, 1003);";
}

/// Visits every hit three times over, `visit(hit, round, step)`, from a start of the thread's
/// own, so that the threads read different blocks at once.
template <typename Visit>
void walkHitsOf(int thread, const Visit& visit) {
    for (int round = 0; round < 3; ++round) {
        for (int step = 0; step < kHits; ++step)
            visit((step + thread * 7) % kHits + 1, round, step);
    }
}

/// Runs `work(thread)` on kThreads threads at once, numbered from 0, and waits for them all.
template <typename Work>
void runOnEveryThread(const Work& work) {
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back(work, thread);
    for (std::thread& thread : threads)
        thread.join();
}

TEST_F(SqlCacheReading, EightThreadsReadOneCache) {
    store(manyHits());
    const auto cache = reader();

    std::atomic<int> wrong = 0;
    const auto walk = [&](int thread) {
        walkHitsOf(thread, [&](int hit, int round, int /*step*/) {
            std::string first;
            int db = 0;
            const auto proteins = cache->getAccessions(hit, first, db);
            const std::string expected = kAccessions[hit % 4];
            wrong += first != expected || db != 1 || proteins.size() != 1;
            const kestrix_internal::QueryRankList matches{{hit, 1}, {hit + 100, 2}, {hit + 200, 1}};
            wrong += cache->getAllQpList(hit) != matches;
            int prettyRank = 0;
            int firstProtein = 0;
            bool unique = false;
            int group = 0;
            wrong += cache->getQPinfo(hit, 1, &prettyRank, &firstProtein, &unique, &group,
                                      nullptr) != std::vector<int>{hit};
            wrong += firstProtein != hit;
            wrong += cache->getNumHits() != kHits;
            // The protein's matches are those of its hits, in the order of the hits.
            kestrix_internal::QueryRankList ofProtein;
            for (int other = hit % 4; other <= kHits; other += 4) {
                if (other >= 1) {
                    ofProtein.emplace_back(other, 1);
                    ofProtein.emplace_back(other + 100, 2);
                }
            }
            wrong += cache->getQPlistForAccession(1, expected, false, 1001 + hit % 4) != ofProtein;
            kestrix_internal::ProteinKeyList family, sameSet, subSet, allSubSet;
            cache->getInferenceGroups(round % 2 ? "BETA" : "NOPE", 1, family, sameSet, subSet,
                                      allSubSet);
            wrong += family != (round % 2 ? kestrix_internal::ProteinKeyList{{1, "GAMMA"}}
                                          : kestrix_internal::ProteinKeyList{});
        });
    };
    runOnEveryThread(walk);
    EXPECT_EQ(wrong, 0);
    EXPECT_THAT(errors(), testing::IsEmpty());
}

/// Besides the hits: a query list, a tree of each protein's hit, and five unassigned matches,
/// queries 301 to 305 with scores 1 to 5 and intensities 10 to 50.
std::string listsAndTrees() {
    std::string sql = "INSERT INTO cached_data__query_list (params_id, flag, query_list) "
                      "VALUES ($P, 2, '1,5,9');";
    for (int protein = 1001; protein <= 1004; ++protein)
        sql += "INSERT INTO cached_protein_inference__protein_hit_tree (params_id, protein_id, "
               "tree_cluster_method, \"left\", \"right\", distance) VALUES ($P, " +
               std::to_string(protein) + ", 1, " + std::to_string(protein) + ", -1, 0.5);";
    for (int match = 1; match <= 5; ++match)
        sql += "INSERT INTO cached_protein_inference__q_p_list (params_id, hit_id, query_shift, "
               "local_q, p, ignored, score, intensity) VALUES ($P, 0, 0, " +
               std::to_string(300 + match) + ", 1, 0, " + std::to_string(match) + ", " +
               std::to_string(10 * match) + ");";
    return sql;
}

// What is read once in a while (the query lists, a hit's tree, the unassigned list) shares the
// connection with the hits that other threads read at the same time, each under a hold of the
// file that begins and ends on its own thread.
TEST_F(SqlCacheReading, ThreadsHoldingReadsAskForListsTreesAndHitsAtOnce) {
    store(manyHits() + listsAndTrees());
    const auto cache = reader();

    std::atomic<int> wrong = 0;
    const auto ask = [&](int thread) {
        walkHitsOf(thread, [&](int hit, int /*round*/, int step) {
            const auto hold = cache->holdReads();
            wrong += hold == nullptr;
            std::string first;
            int db = 0;
            cache->getAccessions(hit, first, db);
            wrong += first != kAccessions[hit % 4];
            wrong += cache->getQueryList(2) != "1,5,9";
            std::vector<int> left, right;
            std::vector<double> distance;
            cache->getProteinHitTree(hit, "", 1, left, right, distance, 1);
            wrong += left != std::vector<int>{1001 + hit % 4} || right != std::vector<int>{-1} ||
                     distance != std::vector<double>{0.5};
            if ((step + thread) % 8 != 0)
                return;
            const auto unassigned = cache->readUnassignedMatches();
            wrong += unassigned.size() != 5;
            for (std::size_t i = 0; i < unassigned.size(); ++i) {
                const auto n = static_cast<int>(i) + 1;
                wrong += unassigned[i].query != 300 + n || unassigned[i].rank != 1 ||
                         unassigned[i].score != n || unassigned[i].intensity != 10 * n;
            }
        });
    };
    runOnEveryThread(ask);
    EXPECT_EQ(wrong, 0);
    EXPECT_THAT(errors(), testing::IsEmpty());
}

} // namespace
} // namespace kestrix_test
