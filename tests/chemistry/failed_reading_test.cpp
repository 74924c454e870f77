/*
 * Checks that an object whose reading failed does not write over its file, since the save would
 * lose whatever it could not read. A template reads a faulty file, tries to save, clears the
 * errors and saves again, and a table runs it for masses, enzymes, modifications and fragmentation
 * rules. The remaining tests mark the limits of that block: a good file, a bad text read after a
 * good file, and a path where no file exists yet.
 */
#include "chemistry_support.hpp"
#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/chemistry/fragmentation_rules_file.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/chemistry/modification_file.hpp"

#include <functional>

using namespace zentavo;
using namespace kestrix_test;
using namespace testing;

namespace {

/// Reads the file, saves it, clears the errors and saves again, and tells what each step did.
struct Outcome {
    std::vector<int> errorsAfterReading;
    std::vector<int> errorsAfterSaving;
    // Kept apart from the list because the refused save adds its own error to those of the
    // reading, and it has to be the latest one.
    int lastErrorAfterSaving = zv_errs::ERR_NO_ERROR;
    bool keptTheFile = false;
    bool savedOnceCleared = false;
};

// The order of the steps matters: the first save must meet the errors still in place, and what it
// did is recorded before they are cleared.
template <class ConfigFile>
Outcome readAndSave(const std::string& text) {
    const TemporaryDirectory directory;
    const std::string path = directory.write("file", text);
    ConfigFile file(path.c_str());
    Outcome outcome;
    outcome.errorsAfterReading = errorNumbers(file);
    file.save_file();
    outcome.errorsAfterSaving = errorNumbers(file);
    outcome.lastErrorAfterSaving = file.getLastError();
    outcome.keptTheFile = readFile(path) == text;
    file.clearAllErrors();
    file.save_file();
    // Being valid is not enough, as the file must also have changed to prove that the save wrote
    // it. A text used here therefore needs something that does not come back out in the same form.
    outcome.savedOnceCleared = file.isValid() && readFile(path) != text;
    return outcome;
}

// With its two leading characters the line is 2000 long, which the readers given this comment
// refuse. The instrument case makes do with 202.
const std::string kLongComment = "# " + std::string(1998, 'c') + "\n";

// Good entries that the cases below combine with a fault. Placed after it, they are what a
// careless save would wipe out.
const std::string kEnzymes = "Title:Trypsin\nCleavage:KR\nRestrict:P\nCterm\n*\n"
                             "Title:Asp-N\nCleavage:BD\nNterm\n*\n";
const std::string kModifications = "Title:Acetyl (K)\nResidues:K 170.105528 170.2090\n*\n"
                                   "Title:Oxidation (M)\nResidues:M 147.035400 147.1955\n*\n";
const std::string kInstruments = "title:ESI-TRAP\n1\n8\n13\n*\ntitle:MALDI-TOF\n1\n9\n*\n";
const std::string kMasses = "# residues\nA: 71.037114, 71.0779\nC: 103.009185, 103.1429\n";

TEST(FailedReading, KeepsTheFileFromASaveUntilTheErrorsAreCleared) {
    const struct {
        const char* what;
        // std::function lets one table hold the template's instances for four different classes.
        std::function<Outcome(const std::string&)> readAndSave;
        std::string text;
        int readError;
    } cases[] = {
        {"masses, unknown line", readAndSave<zv_masses>,
         "A: 71.037114, 71.0779\nAB: 1, 2\n" + kMasses, zv_errs::ERR_KTX_IN_MASSES_FILE},
        {"masses, long comment", readAndSave<zv_masses>, kLongComment + kMasses,
         zv_errs::ERR_KTX_IN_MASSES_FILE},
        {"enzymes, misspelt keyword", readAndSave<zv_enzymefile>,
         "Title:Trypsin\nCleavage:KR\nCtrem\n*\n" + kEnzymes, zv_errs::ERR_KTX_ENZYME_FILE_FORMAT},
        {"enzymes, long comment", readAndSave<zv_enzymefile>, kLongComment + kEnzymes,
         zv_errs::ERR_KTX_ENZYME_FILE_FORMAT},
        {"modifications, long comment", readAndSave<zv_modfile>, kLongComment + kModifications,
         zv_errs::ERR_KTX_IN_MODS_FILE},
        {"modifications, bad line", readAndSave<zv_modfile>,
         "Title:Bad\nResidues:M 147.0354\n*\n" + kModifications, zv_errs::ERR_KTX_IN_MODS_FILE},
        {"instruments, long comment", readAndSave<zv_fragrulesfile>,
         kInstruments + "# " + std::string(200, 'c') + "\n" + kInstruments,
         zv_errs::ERR_KTX_FRAGMENTATION_RULES},
        {"instruments, short title", readAndSave<zv_fragrulesfile>,
         "title:A\n1\n8\n*\n" + kInstruments, zv_errs::ERR_KTX_FRAGMENTATION_RULES},
        {"instruments, series without title", readAndSave<zv_fragrulesfile>, kInstruments + "4\n",
         zv_errs::ERR_KTX_FRAGMENTATION_RULES},
    };
    for (const auto& c : cases) {
        const Outcome outcome = c.readAndSave(c.text);
        // Contains leaves room for further errors beside the expected one, since one fault may
        // cause several.
        EXPECT_THAT(outcome.errorsAfterReading, Contains(c.readError)) << c.what;
        EXPECT_THAT(outcome.errorsAfterSaving, Contains(c.readError)) << c.what;
        EXPECT_EQ(outcome.lastErrorAfterSaving, zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE) << c.what;
        EXPECT_TRUE(outcome.keptTheFile) << c.what;
        EXPECT_TRUE(outcome.savedOnceCleared) << c.what;
    }
}

TEST(FailedReading, OfAGoodFileLetsItBeSaved) {
    const TemporaryDirectory directory;
    const std::string path = directory.write("enzymes", kEnzymes);
    zv_enzymefile file(path.c_str());
    // Here the entry is removed on purpose after a clean reading, so the shorter text may replace
    // the file.
    file.deleteEnzymeByName("Asp-N");
    file.save_file();
    EXPECT_THAT(errorNumbers(file), IsEmpty());
    EXPECT_EQ(readFile(path), "Title:Trypsin\nCleavage:KR\nRestrict:P\nCterm\n*\n");
}

TEST(FailedReading, OfATextStillKeepsTheFile) {
    const TemporaryDirectory directory;
    const std::string path = directory.write("enzymes", kEnzymes);
    zv_enzymefile file(path.c_str());
    // The entry has residues but no Cterm or Nterm line. Although the fault lies in this text and
    // not in the file, saving to the file is refused.
    file.read_buffer("Title:Bad\nCleavage:KR\n*\n");
    file.save_file();
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE);
    EXPECT_THAT(file.getLastErrorString(), HasSubstr("last reading of it failed"));
    EXPECT_EQ(readFile(path), kEnzymes);

    // Reading appends, so a good text read afterwards does not make up for the lost entries.
    file.read_buffer(kEnzymes.c_str());
    file.save_file();
    EXPECT_EQ(readFile(path), kEnzymes);

    // The reset has to come before the reading, because reading alone would append to the entries
    // still held.
    file.defaultValues();
    file.setFileName(path.c_str());
    file.read_file();
    file.save_file();
    EXPECT_THAT(errorNumbers(file), IsEmpty());
}

TEST(FailedReading, OfAMissingFileLetsASaveCreateIt) {
    const TemporaryDirectory directory;
    const std::string path = directory.path("masses");
    zv_masses masses(path.c_str());
    // A file that cannot be opened because it is missing has no content to lose, so this error
    // does not block the save, and a successful save removes it.
    EXPECT_THAT(errorNumbers(masses), ElementsAre(zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE));
    masses.setElectronMass(0.000549);
    masses.save_file();
    EXPECT_THAT(errorNumbers(masses), IsEmpty());
    // The mass that was set is the one line written; the built-in values are left out of the new
    // file.
    EXPECT_EQ(readFile(path), "ELECTRON: 0.000549, 0.000549\n");
}

} // namespace
