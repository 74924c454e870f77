/*
 * Checks the values that describe a search: its databases, tolerances, parameters, masses and
 * modifications. The tests write chosen lines into the header, parameters, masses and library
 * parts and compare what the file or its search parameters make of them. Some figures exist per
 * database and in total. Where a line is absent or malformed, the expected default is stated, and
 * it differs from getter to getter.
 */
#include "results/results_file_access.hpp"
#include "results_fixture.hpp"

namespace kestrix_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class SearchValues : public ResultsTest {};

TEST_F(SearchValues, FiguresAreGivenForEachDatabaseAndInAll) {
    // The library's reference is database 3, which has no entry of its own in the list. It is
    // known through the library and the header line for its release.
    const auto file = open({.databases = {{"Lib", "SL", 30, /*reference=*/3}, {"Genes", "NA", 500}},
                            .header = {{"decoy_type", "1"},
                                       {"et_sequences2", "4"},
                                       {"library_reference_release3", "ref.fasta"},
                                       {"pmf_queries_used", "1, 3,x,7"}}});
    // The reference adds nothing to the total: 30 + 500 = 530.
    EXPECT_EQ(file->getNumSeqs(), 530);
    EXPECT_EQ(file->getNumSeqsAfterTax(2), 500);
    EXPECT_EQ(file->getNumResidues(1), 12000);
    EXPECT_EQ(file->getNumLibraryEntries(), 30);
    // Genes is no library, which is given as -1 and not as an empty library with 0 entries.
    EXPECT_EQ(file->getNumLibraryEntries(2), -1);
    EXPECT_EQ(file->getNumEtSeqsSearched(2), 4);
    EXPECT_EQ(file->getNumEtSeqsSearched(3), -1);
    EXPECT_EQ(file->getFastaPath(2), "/sequences/Genes.fasta");
    EXPECT_EQ(file->getFastaVer(3), "ref.fasta");
    EXPECT_EQ(file->getDecoyTypeForDB(2), 1);
    // Database 4 does not exist, and AA is the answer for such a number.
    EXPECT_THAT((std::vector{file->getDatabaseType(1), file->getDatabaseType(2),
                             file->getDatabaseType(3), file->getDatabaseType(4)}),
                ElementsAre(zentavo::SL, zentavo::NA, zentavo::SLREF, zentavo::AA));
    EXPECT_EQ(file->getReferenceDatabaseNumberOfSL(1), 3);
    EXPECT_THAT(file->getSLDatabaseNumbersOfReference(3), ElementsAre(1));
    // -1 is also the answer for a database without a reference. Asked with it, the call must not
    // list Genes.
    EXPECT_THAT(file->getSLDatabaseNumbersOfReference(-1), IsEmpty());
    EXPECT_EQ(file->params().getDB(3), "Lib_reference");
    EXPECT_EQ(file->getJobNumber(), 1);
    // The blank before 3 is dropped, and the x is skipped without ending the list.
    EXPECT_THAT(kestrix_internal::ResultsFileAccess::getPMFqueriesUsed(*file),
                ElementsAre(1, 3, 7));
}

TEST_F(SearchValues, DatabaseTypesMustBeCompleteAndSane) {
    // The numbers have gaps: neither DB nor DB3 is there. A type is stated for database 1 alone,
    // so the types do not count as available.
    const auto partial = openParts({{"parameters", "DB2=b\nDB4=d\n"}, {"header", "db_type1=NA\n"}});
    EXPECT_EQ(partial->params().getNumberOfDatabases(), 2);
    EXPECT_FALSE(partial->isDatabaseTypeAvailable());

    // Types are compared with their case, so na is replaced by AA and reported. A reference number
    // far beyond any database is refused with -1.
    const auto odd = openParts({{"header", "db_type1=na\nlibrary_reference_id=2000000000\n"}});
    EXPECT_THAT(errorTexts(*odd), ElementsAre("Invalid database type 'na'. Forcing to AA."));
    EXPECT_EQ(odd->getReferenceDatabaseNumberOfSL(1), -1);
}

TEST_F(SearchValues, LibraryToleranceComesFromTheHeaderOrTheCommandLine) {
    // The header line needs a number and a unit; lacking either, the tolerance is 0 with an empty
    // unit. Otherwise the command line is used, where /M means Da and /MPPM means ppm, before or
    // after /LIB. Its path must have a folder named like the database, so the bare word Lib is not
    // enough. The folder decides and not the number in the key, as sl_exec_command2 serves Lib
    // too.
    const struct {
        std::string header;
        double tolerance;
        const char* unit;
    } cases[] = {
        {"sl_itol1=20,ppm", 20, "ppm"},
        {"sl_itol1=20", 0, ""},
        {"sl_itol1=wide,Da", 0, ""},
        {"sl_exec_command1=run /MPPM 30 /LIB /data/Lib/current /M 0.4", 0.4, "Da"},
        {"sl_exec_command2=run /LIB c:\\data\\Lib /MPPM 30", 30, "ppm"},
        {"sl_exec_command1=run /LIB /data/Other /M 0.4", 0, ""},
        {"sl_exec_command1=run /LIB Lib /M 0.4", 0, ""},
    };
    for (const auto& c : cases) {
        const auto file =
            openParts({{"parameters", "DB=Lib\nDB2=Other\n"}, {"header", c.header + "\n"}});
        EXPECT_EQ(file->getSLFragmentTolerance(), c.tolerance) << c.header;
        EXPECT_EQ(file->getSLFragmentToleranceUnit(), c.unit) << c.header;
        // No database has the number 9, and the answer is 0 as for one without a tolerance.
        EXPECT_EQ(file->getSLFragmentTolerance(9), 0) << c.header;
    }
}

TEST_F(SearchValues, ParametersAreConvertedByTheirKind) {
    // The values are spelled unusually on purpose, to show which kinds accept another case, a unit
    // after the number or a list with holes.
    const auto file = openParts(
        {{"parameters",
          "MASS=average\nOVERVIEW=oN\nICAT=yes\nDECOY=oN\nLIBRARY_SEARCH=On\nPERCOLATE=on\nTOL=1.5 Da\n"
          "ITOL=0.3\nSEARCH=mis\nUSER00=first\nUSER12=last\n_a=1\n_errortolerantsearchparent=../F12.dat\n"
          "INTERNALS=-5,2000\nML_ADAPTER_PARAM=\"ab\", cd ,,x,\"ef\nMULTI_SITE_MODS=1\n"}});
    const zentavo::zv_searchparams params(*file);
    EXPECT_EQ(params.getMASS(), "Average");
    EXPECT_EQ(params.getMassType(), zentavo::MASS_TYPE_AVE);
    EXPECT_TRUE(params.getOVERVIEW());
    // OVERVIEW takes on in either case, but yes does not count as true.
    EXPECT_FALSE(params.getICAT());
    // These three are numbers and not flags: On gives 1 for the library search, while oN and on
    // give 0 for the other two.
    EXPECT_THAT((std::vector{params.getDECOY(), params.getLIBRARY_SEARCH(), params.getPERCOLATE()}),
                ElementsAre(0, 1, 0));
    // TOL is read up to its unit. The minimum of -5 is raised to 0, while the maximum is taken as
    // stated.
    EXPECT_THAT((std::vector{params.getTOL(), params.getITOL(), params.getMinInternalMass(),
                             params.getMaxInternalMass()}),
                ElementsAre(1.5, 0.3, 0, 2000));
    EXPECT_THAT((std::vector{params.getUSERField(-1), params.getUSERField(0),
                             params.getUSERField(12), params.getUSERField(13)}),
                ElementsAre("", "first", "last", ""));
    // This text holds the parameters whose names begin with an underscore. USER00 and USER12 are
    // reached by number instead.
    EXPECT_EQ(params.getAllUSERParams(), "_a=1\n_errortolerantsearchparent=../F12.dat\n");
    EXPECT_EQ(params.getErrTolParentFilename(), "../F12.dat");
    // Quotes and blanks are removed, even where the closing quote is missing. Empty entries and
    // the one-letter x are left out.
    EXPECT_THAT(params.getML_ADAPTER_PARAM(), ElementsAre("ab", "cd", "ef"));
    EXPECT_EQ(params.getMULTI_SITE_MODS(), zentavo::zv_searchparams::MSM_EXCLUSIVE_PLUS_VARIABLE);
    EXPECT_FALSE(file->isMSMS());

    // The file is a temporary that is gone after this line, so the parameters must hold their own
    // copies of all that the calls below ask for.
    const zentavo::zv_searchparams unstated(*openParts({}));
    // An unstated number is -1 for most of these but 0 for USERID.
    EXPECT_THAT((std::vector{unstated.getSEG(), unstated.getUSERID(), unstated.getDECOY(),
                             unstated.getPERCOLATE()}),
                ElementsAre(-1, 0, -1, -1));
    EXPECT_EQ(unstated.getMassType(), zentavo::MASS_TYPE_MONO);
    EXPECT_EQ(unstated.getMaxInternalMass(), 700);
    EXPECT_FALSE(unstated.hasINTERNALS());
}

TEST_F(SearchValues, MassesAndModificationsShareASection) {
    // Number 32 is the last variable modification that is read, so delta33 is there to be passed
    // over. Slave losses stand before master losses to show that the order of the file does not
    // count.
    const auto file = openParts(
        {{"masses",
          "A=71.5\ndelta1=15.99\ndelta32=79.97,Phospho (S,T)\ndelta33=1,Beyond\nNeutralLoss32=98\n"
          "NeutralLoss32_slave=3\nNeutralLoss32_master=1,,2\nNeutralLoss1_master=5\nPepNeutralLoss32=97.98,,64\n"
          "ReqPepNeutralLoss32=18\nFixedMod1=57.02,Label one,x\nFixedModResidues1=C\nFixedModNeutralLoss1=7\n"
          "FixedMod2=12\nElectron=\n"},
         {"spectral_library", "Mod1=Oxidation,15.99\nMod2=Bare\nMod4=Skipped\n"}});
    const auto& params = file->params();
    EXPECT_EQ(params.getResidueMass('A'), 71.5);
    // Residues are looked up by capital letter only.
    EXPECT_EQ(params.getResidueMass('a'), 0);
    // delta1 has no name after its mass and is therefore not taken. Its master loss is dropped
    // with it, as the empty list below shows.
    EXPECT_EQ(params.getVarModsDelta(1), 0);
    // The name runs to the end of the line and keeps its comma. For a fixed modification it ends
    // at the next comma, so "Label one" loses the x.
    EXPECT_EQ(params.getVarModsName(32), "Phospho (S,T)");
    EXPECT_EQ(params.getVarModsName(33), "");
    EXPECT_EQ(params.getVarModsNeutralLoss(32), 98);
    // The modification's own loss comes first, then the masters, then the slaves. The empty master
    // entry is skipped.
    EXPECT_THAT(params.getVarModsNeutralLosses(32), ElementsAre(98, 1, 2, 3));
    EXPECT_THAT(params.getVarModsNeutralLosses(1), IsEmpty());
    // Here an empty entry ends the list, so 64 is not reached.
    EXPECT_THAT(params.getVarModsPepNeutralLoss(32), ElementsAre(97.98));
    EXPECT_THAT(params.getVarModsReqPepNeutralLoss(32), ElementsAre(18));
    EXPECT_EQ(params.getFixedModsName(1), "Label one");
    EXPECT_EQ(params.getFixedModsResidues(1), "C");
    // FixedMod2 has no name, so its mass is not taken and its delta is 0.
    EXPECT_THAT((std::vector{params.getFixedModsDelta(1), params.getFixedModsNeutralLoss(1),
                             params.getFixedModsDelta(2)}),
                ElementsAre(57.02, 7, 0));
    // Counting stops at the first gap: Mod3 is absent, so Mod4 does not count. Mod2 has a name
    // without a mass and still does.
    EXPECT_EQ(params.getNumberOfLibraryMods(), 2);
    EXPECT_EQ(params.getLibraryModDelta(1), 15.99);
    EXPECT_EQ(params.getLibraryModName(2), "Bare");

    std::vector<std::string> keys;
    std::vector<double> values;
    file->getMassesKeyValues(keys, values);
    // Lines of modifications are left out, since they only share the section. The Electron line
    // has no value and is listed with 0.
    EXPECT_THAT(keys, ElementsAre("A", "Electron"));
    EXPECT_THAT(values, ElementsAre(71.5, 0));
    EXPECT_EQ(file->getMassValue("delta1"), 0);
}

} // namespace
} // namespace kestrix_test
