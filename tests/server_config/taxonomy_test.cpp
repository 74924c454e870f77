/*
 * Writes small taxonomy lists and node tables to a temporary folder, loads them and checks
 * entries, parents, genetic codes and descent. A zv_taxonomytree answers either from an array in
 * memory or from .cdb index files written next to the node files, and both ways must agree. The
 * fixture collects node files in its rules, and each load() builds a new tree over the same
 * folder, so a later load meets the indexes that an earlier one left. The fault tests fill the
 * disk, damage the input or cut an index short, and expect recorded errors instead of a crash or a
 * wrong parent.
 */
#include "server_config/configuration_text.hpp"

#include "kestrix/server_config/taxonomy_file.hpp"
#include "kestrix/server_config/taxonomy_tree.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "platform/file.hpp"
#include "platform/little_endian.hpp"
#include "support/files.hpp"
#include "support/full_disk.hpp"
#include "support/system_calls.hpp"

#include <filesystem>
#include <unistd.h>

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::ElementsAre;
using testing::IsEmpty;

using kestrix_internal::pathExists;
using testing::Contains;
using testing::Pair;

TEST(TaxonomyFile, KeepsItsCommentsAndWritesEdits) {
    // The blank after "title:" is part of the title, so the second entry is found as " Rodents"
    // and not as "Rodents". It is closed by "end", which is written back as "*".
    const std::string text = "# first\nTitle:All, really\nInclude: 1\nExclude:\n*\n\n"
                             "title: Rodents\n# inside\ninclude: 9989, 10088,,5\nExclude: 10090\n";
    const TemporaryDirectory directory;
    zv_taxonomyfile file(directory.write("taxonomy", text + "end\n# last\n").c_str());
    EXPECT_THAT(errorsOf(file), IsEmpty());
    EXPECT_EQ(file.getEntryByName("ALL, really"), file.getEntryByNumber(0));
    EXPECT_EQ(file.getEntryByName("Rodents"), nullptr);

    zv_taxonomychoice choice = *file.getEntryByName(" Rodents");
    choice.setTitle("More");
    // A title with a line break would split the entry in the file, so it is refused and "More"
    // stays.
    choice.setTitle("two\nlines");
    // Reading the list stopped at the empty item in "9989, 10088,,5", so 5 is not part of it and
    // the rewritten line is 9989,10088,7. The original entry keeps its text.
    choice.appendIncludeTaxonomy(7);
    file.appendEntry(&choice);
    file.save_file();
    EXPECT_EQ(readFile(file.getFileName()),
              text + "*\n# last\nTitle:More\n# inside\nExclude: 10090\nInclude: 9989,10088,7\n*\n");
    file.read_file();
    EXPECT_NE(file.getEntryByName("More"), nullptr);
}

TEST(TaxonomyFile, KeepsTheEntriesBeforeAFault) {
    const struct {
        std::string text;
        int error;
        int entries;
    } cases[] = {
        {"Include: 1\nTitle:B\n*\n", zv_errs::ERR_KTX_TAXONOMY_NO_TITLE, 1},
        {"Title:B\nInclude: man\n*\n", zv_errs::ERR_KTX_TAXONOMY_WRONG_LINE, 2},
        {"Title:B\nEND\nTitle:C\n*\n", zv_errs::ERR_KTX_TAXONOMY_DEFINITION_END, 1},
        {"Title:B\n", zv_errs::ERR_KTX_TAXONOMY_DEFINITION_END, 1},
        {"<BODY><H1>Vorlex search status page</H1>", zv_errs::ERR_KTX_VORLEX_NOT_RUNNING, 1},
        {std::string(40000, '#') + "\nTitle:B\n*\n", zv_errs::ERR_KTX_FAILED_TO_READ_FILE, 1},
    };
    for (const auto& c : cases) {
        zv_taxonomyfile file;
        // Entry A comes first in each text and must survive. B counts when it was closed, even
        // with a bad Include line. END in capitals does not close an entry, so Title:C meets B
        // still open. The status page and the overlong line stand for input that is no taxonomy
        // list at all.
        file.read_buffer(("Title:A\n*\n" + c.text).c_str());
        EXPECT_THAT(errorsOf(file), ElementsAre(c.error));
        EXPECT_EQ(file.getNumberOfEntries(), c.entries);
    }
}

// One row of a node table, with fields separated by a bar between tabs. The nuclear code is the
// seventh field and the mitochondrial one the ninth; the rest is filler.
std::string nodeLine(int id, int parent, int code = 1, int mitochondrialCode = 2) {
    return std::to_string(id) + "\t|\t" + std::to_string(parent) +
           "\t|\tspecies\t|\tHS\t|\t5\t|\t1\t|\t" + std::to_string(code) + "\t|\t1\t|\t" +
           std::to_string(mitochondrialCode) + "\t|\t1\t|\n";
}

std::pair<int, int> parentAndCode(const zv_taxonomytree& tree, int id) {
    std::pair<int, int> node;
    // getParent() fills both numbers through references. An unknown ID must give parent 0 together
    // with a false result, which the next line checks on each call.
    const bool isKnown = tree.getParent(id, node.first, node.second);
    EXPECT_EQ(isKnown, node.first != 0);
    return node;
}

class TaxonomyTree : public testing::Test {
protected:
    // The order of the calls is the order of the files in the rules, which matters when two files
    // define the same ID.
    void addFile(const char* name, const std::string& content) {
        folder_.write(name, content);
        zv_taxnodesfiles file;
        file.setFileName(name);
        rules_.appendNodesFile(&file);
    }

    zv_taxonomytree load(bool useIndex = true, bool keepInMemory = false) const {
        return zv_taxonomytree(&rules_, folder_.path().c_str(), useIndex, keepInMemory,
                               folder_.path("preparing").c_str(), folder_.path("old").c_str());
    }

    TemporaryDirectory folder_;
    zv_taxonomyrules rules_;
};

TEST_F(TaxonomyTree, AnswersAlikeFromMemoryAndFromItsIndex) {
    // 1 > 2 > {3 > 4, 5}; 7 hangs from the unknown 6; 10 leads into the cycle 11 > 12 > 13.
    addFile("nodes.dmp", "# header\n" + nodeLine(1, 1) + nodeLine(2, 1) + nodeLine(3, 2, 11) +
                             nodeLine(4, 3, 0) + "5\t|\t2\r\n" + nodeLine(7, 6) + nodeLine(10, 11) +
                             nodeLine(11, 12) + nodeLine(12, 13) + nodeLine(13, 11));
    zv_taxonomychoice choice;
    choice.appendIncludeTaxonomy(2);
    choice.appendIncludeTaxonomy(13);
    choice.appendExcludeTaxonomy(3);

    // The first pass works in memory, the second with an index, and the third finds the index
    // files of the second already there.
    for (const bool useIndex : {false, true, true}) {
        const zv_taxonomytree tree = load(useIndex);
        EXPECT_THAT(errorsOf(tree), IsEmpty());
        EXPECT_EQ(tree.usingIndex(), useIndex);
        EXPECT_EQ(tree.getTaxIDArray() == nullptr, useIndex);

        EXPECT_THAT(parentAndCode(tree, 3), Pair(2, 11));
        // Node 4 has code 0, which is answered as 1 and not as the 11 of its parent.
        EXPECT_THAT(parentAndCode(tree, 4), Pair(3, 1));
        // 6 is named as a parent but has no row of its own, so it is as unknown as 99.
        for (const int unknown : {-1, 0, 6, 99})
            EXPECT_THAT(parentAndCode(tree, unknown), Pair(0, 1));

        // A node descends from itself. The path of 7 leaves the table at 6, so it counts as below
        // 0, whereas that of 4 ends at the root 1 and never gets to 0. For 10 the walk enters a
        // cycle: it must find 13 there, and must also stop when asked for 1.
        for (const auto& [parent, child] :
             {std::pair{1, 4}, {4, 4}, {0, 0}, {6, 7}, {0, 7}, {13, 10}})
            EXPECT_TRUE(tree.isSpeciesDescendantOf(parent, child)) << parent << " " << child;
        for (const auto& [parent, child] : {std::pair{4, 1}, {5, 4}, {1, 7}, {0, 4}, {1, 10}})
            EXPECT_FALSE(tree.isSpeciesDescendantOf(parent, child)) << parent << " " << child;

        std::vector<int> included;
        for (int id = -1; id <= 10; ++id) {
            if (tree.isIncludedIn(id, &choice))
                included.push_back(id);
        }
        // 2 and 5 come from the first inclusion and 10 from 13; 3 is excluded and takes 4 with it.
        // 0 and 1 are included although they lie under neither.
        EXPECT_THAT(included, ElementsAre(0, 1, 2, 5, 10));
    }
}

TEST_F(TaxonomyTree, TheLastFileWins) {
    addFile("a", nodeLine(5, 2));
    addFile("b", nodeLine(5, 3) + nodeLine(9, 3));
    const std::string paths =
        "Taxonomy files: " + folder_.path("a") + " " + folder_.path("b") + ". ";

    const zv_taxonomytree inMemory = load(false);
    EXPECT_THAT(errorsOf(inMemory), ElementsAre(zv_errs::ERR_KTX_TAXONOMY_CONFLICT_PARENTS));
    // The message names the earlier file, whose parent for 5 was overruled.
    EXPECT_THAT(inMemory.getLastErrorString(), testing::EndsWith("files: " + folder_.path("a")));
    EXPECT_THAT(parentAndCode(inMemory, 5), Pair(3, 1));
    EXPECT_EQ(inMemory.getTaxonomyAndIndexFiles(), paths + "No index files are used.");

    const zv_taxonomytree indexed = load();
    EXPECT_THAT(parentAndCode(indexed, 5), Pair(3, 1));
    EXPECT_EQ(indexed.getTaxonomyAndIndexFiles(),
              paths + "Index files: " + folder_.path("a.cdb") + " " + folder_.path("b.cdb") + ". ");
}

TEST_F(TaxonomyTree, RuleSetsDoNotGetEachOthersGeneticCodes) {
    addFile("nodes.dmp", nodeLine(2, 1, 11, 5));
    const zv_taxonomytree nuclear = load();
    // Both trees use the same node file, whose row has 11 as the nuclear and 5 as the
    // mitochondrial code. The second load must not take over the index of the first, nor change
    // what the first tree answers afterwards.
    rules_.setMitochondrialTranslation(true);
    const zv_taxonomytree mitochondrial = load();

    EXPECT_TRUE(mitochondrial.usingIndex());
    EXPECT_THAT(parentAndCode(mitochondrial, 2), Pair(1, 5));
    EXPECT_THAT(parentAndCode(nuclear, 2), Pair(1, 11));
}

TEST_F(TaxonomyTree, KeepsEveryFileInMemoryWhicheverIndexIsNew) {
    addFile("a", nodeLine(2, 1));
    // This leaves an index for a, so that the next load has to write one for b alone. The array
    // must still get the rows of both.
    load();
    addFile("b", nodeLine(4, 2));
    const zv_taxonomytree tree = load(true, true);
    // The array is indexed by ID, so the highest ID, 4, needs five places. The unused place 3 has
    // the default code 1.
    ASSERT_EQ(tree.getTaxIDArray()->size(), 5u);
    EXPECT_EQ(tree.getTaxIDArray()->at(2).parent, 1);
    EXPECT_EQ(tree.getTaxIDArray()->at(3).geneticCode, 1);
}

TEST_F(TaxonomyTree, WorksFromMemoryWhenNoIndexCanBeWritten) {
    addFile("nodes.dmp", nodeLine(2, 1));
    {
        // The disk is full as long as this object lives. The load after the block shows that the
        // failure leaves nothing behind that prevents an index later.
        const FullDisk disk(100);
        const zv_taxonomytree tree = load();
        EXPECT_FALSE(tree.usingIndex());
        EXPECT_THAT(parentAndCode(tree, 2), Pair(1, 1));
    }
    EXPECT_TRUE(load().usingIndex());
}

TEST_F(TaxonomyTree, SurvivesFaultyFiles) {
    std::string longLine = nodeLine(2, 1);
    // The digits go in before the line break, so the row of 2 starts well and then runs on far
    // beyond a normal length.
    longLine.insert(longLine.size() - 1, std::string(600000, '7'));
    addFile("nodes.dmp", longLine + "3\n" + nodeLine(2147483647, 1) + nodeLine(4, 2));
    addFile("empty.dmp", "");

    const zv_taxonomytree tree = load();
    EXPECT_EQ(std::ranges::count(errorsOf(tree), zv_errs::ERR_KTX_TAXONOMY_INVALID_NODE_FILE), 2);
    EXPECT_THAT(errorsOf(tree), Contains(zv_errs::ERR_KTX_TAXONOMY_MISSING_NODE_FILE));
    // The path from 4 to 1 goes through 2, so the overlong row must still have given its parent.
    EXPECT_TRUE(tree.isSpeciesDescendantOf(1, 4));
    // The largest 32-bit ID must not size the array, which ends at 4.
    EXPECT_EQ(tree.getTaxIDArray()->size(), 5u);
}

TEST_F(TaxonomyTree, AnIndexCutShortUnderItsReaderGivesAnErrorAndNoCrash) {
    // Enough IDs that the records span several pages.
    std::string nodes = nodeLine(1, 1);
    // Each node hangs from the one before it, which makes the record of 1500 differ from the
    // others and easy to find by its bytes.
    for (int id = 2; id <= 2000; ++id)
        nodes += nodeLine(id, id - 1, 4);
    addFile("nodes.dmp", nodes);
    const zv_taxonomytree tree = load();
    ASSERT_TRUE(tree.usingIndex());
    ASSERT_THAT(errorsOf(tree), IsEmpty());

    // The record of 1500 is its ID, then its parent and its genetic code, 32 bits each.
    std::string record;
    for (const std::int32_t number : {1500, 1499, 4})
        kestrix_internal::appendLittleEndian(record, number);
    const std::string index = folder_.path("nodes.dmp.cdb");
    const std::size_t at = readFile(index).find(record);
    ASSERT_NE(at, std::string::npos);
    // Cut to nothing as that record is read, so that the pages of its value are gone.
    const CutShortOnRead cut(index, static_cast<std::int64_t>(at), 0);
    EXPECT_THAT(parentAndCode(tree, 1500), Pair(1499, 4));
    // Without this check the test would also pass if the file had never been cut.
    ASSERT_TRUE(cut.hasCut());
    // Later lookups answer as for an unknown ID, and one error in total is recorded.
    EXPECT_THAT(parentAndCode(tree, 1000), Pair(0, 1));
    EXPECT_THAT(errorsOf(tree), ElementsAre(zv_errs::ERR_INVALID_CDB_FILE));
    EXPECT_THAT(tree.getLastErrorString(), testing::HasSubstr(index));
}

TEST_F(TaxonomyTree, AnEarlierFileDoesNotAnswerForALaterOneWhoseIndexIsCutShort) {
    addFile("a", nodeLine(5, 2) + nodeLine(7, 2));
    addFile("b", nodeLine(5, 3) + nodeLine(9, 3));
    const zv_taxonomytree tree = load();
    ASSERT_THAT(errorsOf(tree), IsEmpty());
    ASSERT_THAT(parentAndCode(tree, 7), Pair(2, 1));

    // The file is emptied while the tree has it open. The last file wins, and b can no longer tell
    // whether it defines an ID, so even 7, which just a contains, becomes unknown. Each of the two
    // lookups records an error.
    ASSERT_EQ(::truncate(folder_.path("b.cdb").c_str(), 0), 0);
    EXPECT_THAT(parentAndCode(tree, 5), Pair(0, 1));
    EXPECT_THAT(parentAndCode(tree, 7), Pair(0, 1));
    EXPECT_THAT(errorsOf(tree),
                ElementsAre(zv_errs::ERR_INVALID_CDB_FILE, zv_errs::ERR_INVALID_CDB_FILE));
    EXPECT_THAT(tree.getLastErrorString(), testing::HasSubstr(folder_.path("b.cdb")));
}

TEST_F(TaxonomyTree, InstallsPreparedFiles) {
    addFile("nodes.dmp", nodeLine(3, 1));
    zv_taxspeciesfiles names;
    names.setFileName("names.dmp");
    rules_.appendSpeciesFile(&names);
    folder_.write("preparing/nodes.dmp", nodeLine(3, 2));
    folder_.write("preparing/names.dmp", "");
    folder_.write("preparing/gencode.dmp", "");

    // The first run installs the prepared files and the second finds the work done. It must give
    // the same parent and leave the replaced table in "old" as it was.
    for (int run = 0; run < 2; ++run) {
        const zv_taxonomytree tree = load();
        EXPECT_THAT(errorsOf(tree), IsEmpty());
        EXPECT_TRUE(tree.usingIndex());
        EXPECT_THAT(parentAndCode(tree, 3), Pair(2, 1));
    }
    EXPECT_EQ(readFile(folder_.path("old/nodes.dmp")), nodeLine(3, 1));
    // gencode.dmp is installed although no rule names it, while names.dmp, a species file of the
    // rules, stays where it was prepared.
    EXPECT_TRUE(pathExists(folder_.path("gencode.dmp")));
    EXPECT_TRUE(pathExists(folder_.path("preparing/names.dmp")));
    EXPECT_FALSE(pathExists(folder_.path("preparing/nodes.dmp.cdb")));
}

TEST_F(TaxonomyTree, CleaningAFolderMovesAllButTheFilesOfTheRules) {
    addFile("nodes.dmp", "");
    for (const char* name : {"from/nodes.dmp", "from/gencode.dmp", "from/blocked", "to/blocked/x"})
        folder_.write(name, "");
    std::string message = "Before";
    // nodes.dmp stays because the rules name it. "blocked" cannot be moved, as a folder with
    // content has that name at the target; the others are moved all the same.
    EXPECT_FALSE(cleanTaxonomyFolder(folder_.path("from"), folder_.path("to"), message, &rules_));
    EXPECT_TRUE(pathExists(folder_.path("from/nodes.dmp")));
    EXPECT_TRUE(pathExists(folder_.path("to/gencode.dmp")));
    // The failure is appended to the text that the caller passed in.
    EXPECT_THAT(message, testing::StartsWith("Before (rename " + folder_.path("from/blocked")));
    EXPECT_TRUE(message.ends_with("])\n"));

    message.clear();
    std::filesystem::remove_all(folder_.path("to/blocked"));
    // Without rules no file is held back, so nodes.dmp moves as well.
    EXPECT_TRUE(cleanTaxonomyFolder(folder_.path("from"), folder_.path("to"), message, nullptr));
    EXPECT_EQ(message, "");
    EXPECT_TRUE(pathExists(folder_.path("to/nodes.dmp")));
    EXPECT_TRUE(pathExists(folder_.path("to/blocked")));
}

} // namespace
} // namespace kestrix_test
