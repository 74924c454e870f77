/*
 * Checks how visibility rules, kept in one base file and a file for each group, decide which
 * modifications and sites a user sees, and how edits are written back to those files. A test
 * writes rule files into a temporary directory, then builds a configuration object for a named
 * user, or a helper for a session or a set of groups, and compares flags, positions in the list or
 * the text of the files. Security is switched on for the length of a test, so a user's name is
 * enough to settle the groups. Objects are mostly built anew for a check, which makes them read
 * what was saved just before.
 */
#include "kestrix/chemistry/visibility_helper.hpp"

#include "chemistry/visibility/files.hpp"
#include "chemistry_support.hpp"
#include "kestrix/chemistry/modification_file.hpp"
#include "kestrix/security/security.hpp"
#include "kestrix/security/session.hpp"
#include "support/full_disk.hpp"

using namespace zentavo;
using namespace kestrix_test;
using namespace testing;
using Helper = zv_mod_visibility_helper;
using Names = std::vector<std::string>;

namespace {

constexpr int kLab = 7;
constexpr int kCore = 8;

std::string element(const std::string& name, const std::string& content) {
    return "<vsv:" + name + ">" + content + "</vsv:" + name + ">";
}

/// `flags` has a digit each for the short list, the long list and error-tolerant searches.
std::string site(const std::string& name, const std::string& position, const std::string& flags) {
    // An empty position leaves its element out instead of writing an empty one, so tests can cover
    // rules that name no position. `flags` needs three characters: the third element is empty with
    // two of them, and substr throws with fewer.
    return element("specificity", element("site", name) +
                                      (position.empty() ? "" : element("position", position)) +
                                      element("showInShortList", flags.substr(0, 1)) +
                                      element("showInLongList", flags.substr(1, 1)) +
                                      element("useInErrorTolerant", flags.substr(2, 1)));
}

// The two states use different spellings, "Yes" and "false", so the tests depend on the reader
// accepting both. Without sites the specificities element is still written, but empty.
std::string rule(const std::string& title, bool isPrivate, const std::string& sites = "") {
    return element("modification", element("title", title) +
                                       element("isPrivate", isPrivate ? "Yes" : "false") +
                                       element("specificities", sites));
}

template <class T>
std::string flagsOf(const T& item) {
    // A bool added to '0' gives '0' or '1', in the same order as the digits that `site` takes, so
    // what a rule says and what a user gets can be compared as text. As a template it serves
    // Unimod sites and mod_file entries alike.
    return {char('0' + item.inShortList()), char('0' + item.inLongList()),
            char('0' + item.inErrorTolerant())};
}

/// Ann is in the lab, Bob in both the lab and the core facility, and Eve is an administrator.
struct Visibility : Test {
    Visibility() {
        zv_security::enable({{zv_group::GROUPID_ADMINISTRATORS, "Administrators", {103}},
                             {kLab, "Lab", {101, 102}},
                             {kCore, "Core", {102}}},
                            {{"ann", 101}, {"bob", 102}, {"eve", 103}});
        // The configuration files are copied because rules are looked for beside them; in the
        // temporary directory a test can write rules without touching the shared data.
        directory.write("unimod.xml", readFile(dataPath("unimod.xml")));
        directory.write("mod_file", readFile(dataPath("mod_file")));
    }
    // The security set-up does not belong to the fixture object, so it has to be switched off here
    // or it would still be in force for the next test.
    ~Visibility() override { zv_security::disable(); }

    /// `group` is empty for the base file.
    std::string writeRules(const std::string& group, const std::string& rules) const {
        // `group` brings its own dot: ".7" gives specificity_visibility.7.conf, which is the lab's
        // file. The path is returned for tests that read the file back.
        return directory.write(
            "unimod/specificity_visibility" + group + ".conf",
            "<vsv:specificity_visibility "
            "xmlns:vsv='http://zentavo.example/xmlns/schema/specificity_visibility_1_0'>" +
                element("modifications", rules) + "</vsv:specificity_visibility>");
    }

    static zv_connection_settings settingsOf(const char* user) { return {user, "", "", ""}; }

    zv_umod_configfile unimodFor(const char* user) const {
        const zv_connection_settings settings = settingsOf(user);
        // `settings` is a local variable, so its address is good only while the object is being
        // constructed; the object returned outlives it.
        return {directory.path("unimod.xml").c_str(), nullptr, &settings};
    }

    zv_modfile modFileFor(const char* user) const {
        const zv_connection_settings settings = settingsOf(user);
        return zv_modfile(directory.path("mod_file").c_str(), nullptr, false, &settings);
    }

    std::string acetylFlags(const char* user) const {
        // The temporary configuration lives until the end of the whole expression, so the site is
        // still there when its flags are read. Each call reads the files again and therefore sees
        // the latest save.
        return flagsOf(*unimodFor(user).getModificationByName("Acetyl")->getSpecificity(0));
    }

    TemporaryDirectory directory;
    // Initialised from `directory`, which must stay declared before it. It has neither group nor
    // ending: tests append ".conf" or ".7.conf".
    const std::string base = directory.path("unimod/specificity_visibility");
};

} // namespace

TEST_F(Visibility, RulesLieBesideTheConfigurationFile) {
    using kestrix_internal::visibilityBaseBeside;
    // A backslash counts as a separator and is kept, while the added part uses forward slashes. A
    // bare file name is taken to lie in the current directory, hence the "./" below.
    EXPECT_EQ(visibilityBaseBeside("..\\config\\mod_file"),
              "..\\config/unimod/specificity_visibility");
    EXPECT_EQ(visibilityBaseBeside("mod_file"), "./unimod/specificity_visibility");
}

TEST_F(Visibility, WithoutABaseFileOnlySubstitutionsAreHidden) {
    writeRules(".7", rule("Acetyl", true, site("K", "", "000")));
    // The lab's rule would make Acetyl private, yet Ann sees it with all flags set: group files
    // have no effect while the base file does not exist. The substitution below keeps only its use
    // in error-tolerant searches.
    EXPECT_EQ(acetylFlags("ann"), "111");
    EXPECT_EQ(flagsOf(*unimodFor("ann").getModificationByName("Gly->Ala")->getSpecificity(0)),
              "001");
}

TEST_F(Visibility, GroupsReplaceTheBaseAndTheMostGenerousWins) {
    writeRules("", rule("Acetyl", false, site("K", "Anywhere", "011")));
    writeRules(".7", rule("Acetyl", false, site("K", "", "100")));
    writeRules(".8", rule("Acetyl", false, site("K", "Anywhere", "001")));
    EXPECT_EQ(acetylFlags("stranger"), "011");
    // Ann gets exactly the lab's 100, not 111, so a group's rule replaces the base rule 011 and is
    // not combined with it. Bob has two groups, and a flag set by either counts: 100 and 001 give
    // 101. The lab's rule names no position and still applies to the site.
    EXPECT_EQ(acetylFlags("ann"), "100");
    EXPECT_EQ(acetylFlags("bob"), "101");
}

TEST_F(Visibility, APrivateModificationIsShownOnlyToThoseGrantedIt) {
    writeRules("", rule("Phospho", true));
    writeRules(".7", rule("Phospho", true) + rule("Acetyl", true));
    writeRules(".8", rule("Phospho", false));
    // The base file hides Phospho, the core facility grants it to Bob, and Eve sees it as an
    // administrator. Where it is hidden, Acetyl moves up from number 1 to number 0. Ann still
    // finds Acetyl although the lab's file calls it private, because the base file has no rule for
    // it.
    for (const auto& [user, sees] :
         {std::pair("stranger", false), {"ann", false}, {"bob", true}, {"eve", true}}) {
        const zv_umod_configfile unimod = unimodFor(user);
        EXPECT_EQ(unimod.findModification("Phospho"), sees ? 0 : -1) << user;
        EXPECT_EQ(unimod.findModification("Acetyl"), sees ? 1 : 0) << user;
    }

    zv_umod_configfile unimod = unimodFor("eve");
    // Visibility can be applied again to the same object with other groups. With the
    // administrators among them Phospho is present but still marked private; with the lab alone it
    // is gone.
    unimod.applyVisibility(std::vector<int>{kLab, zv_group::GROUPID_ADMINISTRATORS});
    EXPECT_TRUE(unimod.getModificationByName("Phospho")->isPrivate());
    unimod.applyVisibility(std::vector<int>{kLab});
    EXPECT_EQ(unimod.findModification("Phospho"), -1);

    // The rule files are unchanged here, so finding Phospho for Ann shows that private rules hide
    // nothing once security is off.
    zv_security::disable();
    EXPECT_EQ(unimodFor("ann").findModification("Phospho"), 0);
}

TEST_F(Visibility, AModFileEntryFollowsItsFirstSite) {
    // The added entry has no site to follow, and it is missing from the titles expected below, as
    // is Carbamidomethyl, which is private.
    directory.write("mod_file", readFile(dataPath("mod_file")) + "Title:No sites\n*\n");
    writeRules("", rule("Carbamidomethyl", true) +
                       rule("Phospho", false, site("T", "Anywhere", "000")) +
                       rule("Acetyl", false, site("N-term", "Protein N-term", "010")) +
                       rule("Gln->pyro-Glu", false, site("Q", "Any N-term", "100")));
    const zv_modfile file = modFileFor("ann");
    ASSERT_THAT(titlesOf(file),
                ElementsAre("Acetyl (Protein N-term)", "Gln->pyro-Glu (N-term Q)", "Phospho (ST)"));
    EXPECT_EQ(flagsOf(*file.getModificationByNumber(0)), "010");
    EXPECT_EQ(flagsOf(*file.getModificationByNumber(1)), "100");
    // The rule for T switches everything off, but the entry's first site is S, for which there is
    // no rule, so all three flags stay set.
    EXPECT_EQ(flagsOf(*file.getModificationByNumber(2)), "111");
}

TEST_F(Visibility, AMissingElementEndsTheReadingOfItsFile) {
    // B lacks its isPrivate element. A, read before it, is kept, while C, which comes after it, is
    // never reached.
    Helper rules(writeRules("", rule("A", true) + element("modification", element("title", "B")) +
                                    rule("C", true)));
    EXPECT_EQ(rules.getLastErrorString(), "Cannot find vsv:isPrivate element");
    EXPECT_TRUE(rules.getModVisibility("A", false)->isPrivate());
    EXPECT_EQ(rules.getModVisibility("C", false), nullptr);

    const std::string before = readFile(base + ".conf");
    // Saving is refused after an incomplete reading, since writing back what was read would lose
    // the rule for C.
    EXPECT_FALSE(rules.saveToFile(base + ".conf", false));
    EXPECT_EQ(readFile(base + ".conf"), before);
}

TEST_F(Visibility, ADamagedFileGivesAWarningAndTheOthersStillApply) {
    // The base file has no rules but must exist, or the group files would be ignored.
    writeRules("", "");
    directory.write("unimod/specificity_visibility.7.conf", "<broken");
    writeRules(".8", rule("Acetyl", false, site("K", "", "001")));
    EXPECT_EQ(acetylFlags("bob"), "001");
    // A damaged group file counts as a warning: the object stays valid, and the message naming the
    // file can still be fetched.
    EXPECT_TRUE(unimodFor("bob").isValid());
    EXPECT_THAT(unimodFor("bob").getLastErrorString(), HasSubstr("visibility.7.conf"));
    EXPECT_THAT(modFileFor("bob").getLastErrorString(), HasSubstr("visibility.7.conf"));
}

TEST_F(Visibility, AUsersEditsGoToTheGroupFileAndHoldOnlyWhatChanged) {
    const std::string baseText = readFile(writeRules("", rule("Oxidation", true)));
    const zv_session ann("ann");
    zv_umod_configfile unimod = sampleUnimod();
    Helper rules(&ann, base, &unimod);
    zv_umod_specificity lysine = *unimod.getModificationByName("Acetyl")->getSpecificity(0);
    // Taken by reference, so that the change made through `acetyl` ends up in `rules` and is saved
    // with it.
    zv_mod_visibility& acetyl = *rules.getModVisibility("Acetyl", false);
    // Nothing differs yet, so no update is reported; only the changed long-list flag below makes
    // one. The flags then go from 111 to 101.
    EXPECT_FALSE(acetyl.updateVisibilities(&lysine));
    lysine.showInLongList(false);
    EXPECT_TRUE(acetyl.updateVisibilities(&lysine));
    EXPECT_TRUE(rules.saveToGroupFiles(&ann, base, false));

    EXPECT_EQ(acetylFlags("ann"), "101");
    EXPECT_EQ(readFile(base + ".conf"), baseText);
    Helper saved(base + ".7.conf");
    EXPECT_EQ(saved.getModVisibility(0)->getNumberOfSpecs(), 1);
    // Number 1 lies past the end, since the private Oxidation of the base file was not copied into
    // the group file. Numbers out of range, -1 included, give one shared object with an empty name
    // and not a null pointer.
    EXPECT_EQ(saved.getModVisibility(1)->getName(), "");
    EXPECT_EQ(saved.getModVisibility(-1), saved.getModVisibility(1));
}

TEST_F(Visibility, AResetShowsEverythingAndADeletionReachesEveryFile) {
    writeRules("", rule("Acetyl", false, site("K", "", "001")) + rule("Phospho", true));
    writeRules(".8", rule("Phospho", false));
    const zv_session eve("eve");
    zv_umod_configfile unimod = sampleUnimod();
    Helper rules(&eve, base, &unimod);
    rules.removeModVisibilty("Phospho");
    EXPECT_TRUE(rules.saveToGroupFiles(&eve, base, /*reset=*/true));

    // The old rule 001 is gone after the reset, and a user without groups finds the site in both
    // lists.
    EXPECT_EQ(acetylFlags("stranger"), "110");
    EXPECT_THAT(readFile(base + ".conf"), Not(HasSubstr("Phospho")));
    // Eve is not in the core facility, but the deletion reaches its file too. The lab had no file,
    // and the deletion does not create one, so reading it throws.
    EXPECT_THAT(readFile(base + ".8.conf"), Not(HasSubstr("Phospho")));
    EXPECT_ANY_THROW(readFile(base + ".7.conf"));
}

TEST_F(Visibility, ADeletionLeavesTheRulesOfOthersInPlace) {
    for (const char* user : {"eve", "ann"}) {
        SCOPED_TRACE(user);
        // Written again in each round because the round before has removed Oxidation from both
        // files.
        writeRules("", rule("Phospho", true) + rule("Oxidation", true));
        writeRules(".8", rule("Phospho", false) + rule("Oxidation", false));
        const zv_session session(user);
        zv_umod_configfile unimod = sampleUnimod();
        Helper rules(&session, base, &unimod);
        rules.removeModVisibilty("Oxidation");
        EXPECT_TRUE(rules.saveToGroupFiles(&session, base, /*reset=*/false));

        EXPECT_THAT(readFile(base + ".conf") + readFile(base + ".8.conf"),
                    Not(HasSubstr("Oxidation")));
        // Ann belongs to neither of the two files changed, yet her deletion must leave Phospho
        // private in the base file and granted in the core facility's file, just as Eve's must.
        EXPECT_EQ(unimodFor("stranger").findModification("Phospho"), -1);
        EXPECT_EQ(unimodFor("bob").findModification("Phospho"), 0);
    }
}

TEST_F(Visibility, AnAdministratorWhoIsInAnotherGroupKeepsTheBaseRules) {
    writeRules("", rule("Phospho", true) + rule("Acetyl", false, site("K", "", "001")));
    zv_umod_configfile unimod = sampleUnimod();
    // The groups are given directly, so no session is needed, and null is passed when saving.
    Helper rules({zv_group::GROUPID_ADMINISTRATORS, kLab}, base, &unimod);
    rules.getModVisibility("Oxidation", false)->updateIsPrivate(true);
    EXPECT_TRUE(rules.saveToGroupFiles(nullptr, base, /*reset=*/false));

    // A user without groups depends on the base file alone, so these three checks show that the
    // new rule went there and that the older ones survived.
    EXPECT_EQ(unimodFor("stranger").findModification("Oxidation"), -1);
    EXPECT_EQ(unimodFor("stranger").findModification("Phospho"), -1);
    EXPECT_EQ(acetylFlags("stranger"), "001");
    // readFile throws for a file that does not exist, so this also requires that the lab's file
    // was written, without a copy of the base rules.
    EXPECT_THAT(readFile(base + ".7.conf"), Not(HasSubstr("Phospho")));
}

TEST_F(Visibility, AModificationIsGrantedAndWithdrawnGroupByGroup) {
    writeRules("", rule("Phospho", true));
    const zv_session ann("ann");
    Names others, own;
    // The groups the user is not in come first, then the user's own. The calls below take their
    // lists in the same order: withheld, then granted.
    Helper::getDefaultUserGroups(&ann, others, own);
    EXPECT_THAT(others, ElementsAre("Core"));
    EXPECT_THAT(own, ElementsAre("Lab"));

    EXPECT_TRUE(Helper::setUserGroupVisibilty(&ann, "Phospho", base, others, own));
    Names withheld, granted;
    Helper::getUserGroupVisibilty(&ann, "Phospho", base, withheld, granted);
    EXPECT_EQ(withheld, others);
    EXPECT_EQ(granted, own);
    EXPECT_EQ(unimodFor("ann").findModification("Phospho"), 0);

    // The lab is in both lists, and withholding wins over granting.
    EXPECT_TRUE(Helper::setUserGroupVisibilty(&ann, "Phospho", base, own, own));
    EXPECT_EQ(unimodFor("ann").findModification("Phospho"), -1);
}

TEST_F(Visibility, AGrantThatCannotBeStoredIsReported) {
    const std::string damaged = directory.write("unimod/specificity_visibility.7.conf", "<broken");
    const zv_session ann("ann");
    zv_errs errors;
    // The lab's file cannot be read, so its grant is refused and the file stays as it was. The
    // grant for the core facility is stored all the same, and the call as a whole reports failure.
    EXPECT_FALSE(
        Helper::setUserGroupVisibilty(&ann, "Phospho", base, {}, {"Lab", "Core"}, &errors));
    EXPECT_FALSE(errors.isValid());
    EXPECT_EQ(readFile(damaged), "<broken");
    EXPECT_THAT(readFile(base + ".8.conf"), HasSubstr("Phospho"));

    // Created last, because the steps above need a disk that accepts their writes. The grant below
    // names only the core facility, whose file was stored successfully a moment ago.
    const FullDisk fullDisk(10);
    EXPECT_FALSE(Helper::setUserGroupVisibilty(&ann, "Acetyl", base, {}, {"Core"}));
}
