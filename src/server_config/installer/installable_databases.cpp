/*
 * Judges whether a configuration's entry for one of the two installable databases is usable, and
 * creates or repairs that entry from a template. checkSeqDBInstallRequest() compares the entry's
 * parse rules with known texts, then looks at its path and the files there, and returns its
 * findings as bits ORed together. updateForInstallerDatabase() acts on those bits and edits a copy
 * of the entry before putting it into the caller's databases. The entry names its rules by number,
 * so the caller must keep the databases and the rules together.
 */
#include "server_config/installer/installable_databases.hpp"

#include "logging/log_macros.hpp"
#include "platform/file.hpp"
#include "platform/numbers.hpp"
#include "system/directories.hpp"

#include <algorithm>
#include <span>

namespace kestrix_internal {

using namespace zentavo;

namespace {

using enum zv_datfile::SEQDB_INSTALL;

/// A SwissProt sequence has two identifiers, and a server may use either: ">sp|P01308|INS_HUMAN".
enum class Identifier { kUnknown, kAccession, kEntryName };

/// A text of a parse rule that an installer has written at some time.
struct KnownRule {
    std::string_view text;
    Identifier takes = Identifier::kUnknown;
    unsigned int findings = 0;
};

// The part between \( and \) is what a rule takes. From ">sp|P01308|INS_HUMAN" the first rule
// takes INS_HUMAN and the second P01308. The last two expect no two-letter field in front, as in
// ">P01308|INS_HUMAN", and are reported as old.
constexpr KnownRule kSwissProtAccessionRules[] = {
    {R"(>..|[^|]*|\([^ ]*\))", Identifier::kEntryName},
    {R"(>..|\([^|]*\))", Identifier::kAccession},
    {R"(>[^|]*|\([^ ]*\))", Identifier::kEntryName, SEQDB_INSTALL_OLD_RULES},
    {R"(>\([^|]*\))", Identifier::kAccession, SEQDB_INSTALL_OLD_RULES},
};
constexpr KnownRule kSwissProtDescriptionRules[] = {{R"(>[^ ]* \(.*\))"}};
constexpr KnownRule kSwissProtReferenceRules[] = {
    {R"(^ID   \([^ ]*\))", Identifier::kEntryName},
    {R"(^AC   \([^ ;]*\))", Identifier::kAccession},
};
constexpr KnownRule kContaminantsAccessionRules[] = {{R"(>\([^ ]*\))"}};

// A number without a rule gives an empty text, which identify() turns into
// SEQDB_INSTALL_INVALID_CONFIG.
std::string textOfRule(const zv_parseoptions& rules, int number) {
    const zv_zaroveule* rule = rules.getZarovEule(number);
    return rule != nullptr ? rule->getRuleStr() : std::string();
}

// Texts are compared character by character, so a rule that matches the same lines but is written
// differently counts as customised.
KnownRule identify(std::string_view text, std::span<const KnownRule> knownRules) {
    const auto known = std::ranges::find(knownRules, text, &KnownRule::text);
    if (known != knownRules.end())
        return *known;
    return {{},
            Identifier::kUnknown,
            text.empty() ? SEQDB_INSTALL_INVALID_CONFIG : SEQDB_INSTALL_CUSTOMISED};
}

unsigned int checkRules(const zv_databaseoptions& database, const zv_parseoptions& rules) {
    const std::string accessionText = textOfRule(rules, database.getAccessionZarovEuleIndex());
    if (database.getName() == kContaminants.name)
        return identify(accessionText, kContaminantsAccessionRules).findings;

    const KnownRule accession = identify(accessionText, kSwissProtAccessionRules);
    const KnownRule description = identify(
        textOfRule(rules, database.getDescriptionZarovEuleIndex()), kSwissProtDescriptionRules);
    const KnownRule reference = identify(
        textOfRule(rules, database.getAccessionRefZarovEuleIndex()), kSwissProtReferenceRules);

    unsigned int findings = accession.findings | description.findings | reference.findings;
    // With a local reference file, both rules must take the same kind of identifier. If the
    // accession rule takes P01308 while the reference rule reads the "ID" line, which holds
    // INS_HUMAN, entries could not be found by accession. A rule of unknown kind is not held
    // against the other.
    if (database.isLocalRefFile() && accession.takes != Identifier::kUnknown &&
        reference.takes != Identifier::kUnknown && accession.takes != reference.takes)
        findings |= SEQDB_INSTALL_INVALID_CONFIG;
    return findings;
}

/// A path in two pieces, cut after its last "/". A backslash does not count.
struct DatabasePath {
    // Must stay declared before `pattern`, whose initialiser uses the folder's length.
    std::string folder;
    std::string pattern;

    // "/data/sp/SwissProt_*.fasta" becomes "/data/sp/" and "SwissProt_*.fasta". Without a "/",
    // rfind() returns npos, and adding 1 wraps it to 0, so the folder is empty and the whole path
    // is the pattern.
    explicit DatabasePath(const std::string& path)
        : folder(path.substr(0, path.rfind('/') + 1)), pattern(path.substr(folder.size())) {}
};

bool hasFileLargerThan(const DatabasePath& path, double sizeInBytes) {
    // The 0.1 makes up for a size that floating point left just below a whole number: 2999.99
    // becomes 3000.09 before the conversion. The comparison is strict, so a file of just the limit
    // does not count as larger.
    const auto limit = saturatingCast<std::int64_t>(sizeInBytes + 0.1);
    return std::ranges::any_of(listDirectory(path.folder), [&](const std::string& name) {
        const auto status =
            matchesWildcards(name, path.pattern) ? fileStatus(path.folder + name) : std::nullopt;
        return status && !status->isDirectory && status->size > limit;
    });
}

/// One of the parse rules that a database names.
struct RuleUse {
    const char* purpose;
    int (zv_databaseoptions::*get)() const;
    void (zv_databaseoptions::*set)(int);
    // A rule that is not required is taken over only if the template names one, with a number
    // above 0.
    bool isRequired;
};

constexpr RuleUse kRuleUses[] = {
    {"accession", &zv_databaseoptions::getAccessionZarovEuleIndex,
     &zv_databaseoptions::setAccessionZarovEuleIndex, true},
    {"description", &zv_databaseoptions::getDescriptionZarovEuleIndex,
     &zv_databaseoptions::setDescriptionZarovEuleIndex, false},
    {"accession reference ", &zv_databaseoptions::getAccessionRefZarovEuleIndex,
     &zv_databaseoptions::setAccessionRefZarovEuleIndex, false},
};

// Looks the rule up by its text, since the same rule may have another number in the site's file
// than in the template. On failure the entry keeps its old number.
void useRule(zv_errs& errors, const std::string& text, const RuleUse& use,
             zv_databaseoptions& entry, zv_parseoptions& rules) {
    bool added = false;
    const int number = rules.findOrAddZarovEule(text.c_str(), added);
    if (number < 0)
        return errors.setError(zv_errs::ERR_KTX_INST_FAILADDZAROVEULE);

    if (const int oldNumber = (entry.*use.get)(); oldNumber != number) {
        KESTRIX_LOG(errors, zv_log::LOGMSG_INST_CHANGEZAROVEULE, use.purpose, oldNumber, number);
        (entry.*use.set)(number);
    }
    if (added)
        KESTRIX_LOG(errors, zv_log::LOGMSG_INST_APPENDZAROVEULE, number);
}

/// The site's folder with the template's file pattern.
std::string repairedPath(const std::string& path, const std::string& templatePath,
                         const char* defaultPattern) {
    // The site's folder wins and the template's pattern wins: "D:/seq/old_*.fasta" with a template
    // path ending in "/SwissProt_*.fasta" gives "D:/seq/SwissProt_*.fasta". A site path without a
    // folder is replaced by the template's path as a whole.
    const DatabasePath site(path);
    const DatabasePath model(templatePath);
    if (site.folder.empty())
        return templatePath;
    return site.folder +
           (model.folder.empty() || model.pattern.empty() ? defaultPattern : model.pattern);
}

} // namespace

bool updateForInstallerDatabase(zv_errs& errors, const InstallableDatabase& wanted,
                                const zv_datfile& file, const zv_datfile& templateFile,
                                zv_databases& databases, zv_parseoptions& rules) {
    // The size has a say only in SEQDB_INSTALL_EXISTING_LARGER.
    constexpr double kAnySize = 1e9;
    if ((file.checkSeqDBInstallRequest(wanted.name, kAnySize) & SEQDB_INSTALL_MUST_UPDATE_CFG) == 0)
        return false;

    const zv_databases& models = *templateFile.getDatabases();
    const zv_databaseoptions* model = models.getDatabase(models.findDatabase(wanted.name));
    if (model == nullptr) {
        errors.setError(zv_errs::ERR_KTX_INST_MISSINGDATABASE, wanted.name);
        return false;
    }

    // Inactive entries are searched too, so that one is repaired and switched on again below
    // instead of a second entry being added under the same name.
    const int index = databases.findDatabase(wanted.name, /*includeInactive=*/true);
    const bool isNew = index < 0;
    if (isNew)
        KESTRIX_LOG(errors, zv_log::LOGMSG_INST_ADDINGDATABASE, wanted.name);
    zv_databaseoptions entry = isNew ? *model : *databases.getDatabase(index);

    // Rule numbers of the template mean nothing in `rules`, so each one is turned into its text
    // and looked up there. For a new entry, which starts as a copy of the template's, this
    // replaces the numbers it brought along.
    for (const RuleUse& use : kRuleUses) {
        if (const int number = (model->*use.get)(); use.isRequired || number > 0)
            useRule(errors, textOfRule(*templateFile.getParseOptions(), number), use, entry, rules);
    }
    entry.setPath(repairedPath(entry.getPath(), model->getPath(), wanted.filePattern).c_str());
    entry.setTaxonomyZarovEuleIndex(model->getTaxonomyZarovEuleIndex());
    entry.setActive(true);

    if (isNew)
        databases.appendDatabase(&entry);
    else
        databases.updateDatabaseByNumber(index, entry);
    return isNew;
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

unsigned int zv_datfile::checkSeqDBInstallRequest(const std::string& databaseName,
                                                  double sizeInBytes) const {
    if (databaseName != kSwissProt.name && databaseName != kContaminants.name)
        return SEQDB_INSTALL_INVALID_DBNAME;
    const zv_databaseoptions* database = databases_.getDatabase(
        databases_.findDatabase(databaseName.c_str(), /*includeInactive=*/true));
    if (database == nullptr)
        return SEQDB_INSTALL_MISSING_CONFIG;

    unsigned int findings = checkRules(*database, parseOptions_);
    if (!database->isActive())
        findings |= SEQDB_INSTALL_INACTIVE;

    const DatabasePath path(database->getPath());
    if (path.folder.empty())
        return findings | SEQDB_INSTALL_INVALID_CONFIG;
    if (path.pattern != kSwissProt.filePattern && path.pattern != kContaminants.filePattern)
        findings |= SEQDB_INSTALL_WRONG_WILDCARD | SEQDB_INSTALL_CUSTOMISED;

    // Set only while nothing has been found. The size check comes afterwards, so
    // SEQDB_INSTALL_CURRENT_RULES and SEQDB_INSTALL_EXISTING_LARGER can be returned together.
    if (findings == 0)
        findings = SEQDB_INSTALL_CURRENT_RULES;
    if (hasFileLargerThan(path, sizeInBytes))
        findings |= SEQDB_INSTALL_EXISTING_LARGER;
    return findings;
}

} // namespace zentavo
