// Reading the configuration classes from a server.

#include "http/http_fixture.hpp"

#include "config/remote_file.hpp"
#include "kestrix/chemistry/crosslinking/config_file.hpp"
#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/chemistry/fragmentation_rules_file.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/chemistry/modification_file.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/server_config/dat_file.hpp"
#include "kestrix/server_config/taxonomy_file.hpp"
#include "kestrix/system/zip.hpp"

namespace kestrix_test {
namespace {

using namespace zentavo;
using namespace std::literals;
using testing::ElementsAre;
using Settings = const zv_connection_settings*;

/// What came of reading a file: its errors, and one figure from its content.
struct Reading {
    zv_errs errors;
    double figure;
};

template <typename File, typename Figure>
Reading readingOf(const File& file, Figure figure) {
    // The errors are copied because `file` is usually a temporary that is gone once the reader
    // returns. std::invoke accepts a member function as well as a lambda, and the conversion to
    // double lets counts and a mass share one field.
    return {*file.getErrorHandler(), static_cast<double>(std::invoke(figure, file))};
}

// The choice is a template parameter and not an argument, so that each instance has the signature
// that `Kind::read` asks for.
template <bool substitutions>
Reading readModifications(const char* url, Settings settings) {
    // Declared before the file that is given its address, so it outlives that file.
    const zv_masses masses;
    return readingOf(zv_modfile(url, &masses, substitutions, settings),
                     &zv_modfile::getNumberOfModifications);
}

std::string sample(const std::string& module, const std::string& name) {
    return readFile(sourcePath("tests/" + module + "/data/" + name));
}

// One configuration class together with the file it asks the server for.
struct Kind {
    // The value of `Show` in the request.
    std::string key;
    std::string content;
    bool isXml;
    // What `read` has to find in `content`: the number of entries or, for the masses, a mass.
    double figure;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get all
    // they need as arguments.
    Reading (*read)(const char* url, Settings settings);
};

// One entry for each class and key. The mod_file sample serves two keys, since the class asks for
// a different one when it is to read substitutions. The Unimod sample is compressed first, because
// its key asks for a compressed reply.
std::vector<Kind> allKinds() {
    return {
        {"ZV_VORLEX_DAT", sample("server_config", "vorlex.dat"), false, 3,
         [](const char* url, Settings settings) {
             return readingOf(zv_datfile(url, 0, settings), [](const zv_datfile& file) {
                 return file.getDatabases()->getNumberOfDatabases();
             });
         }},
        {"ZV_TAXONOMY", "Title:All\nInclude: 1\nExclude:\n*\n", false, 1,
         [](const char* url, Settings settings) {
             return readingOf(zv_taxonomyfile(url, settings), &zv_taxonomyfile::getNumberOfEntries);
         }},
        {"ZV_ENZYMES", sample("chemistry", "enzymes"), false, 4,
         [](const char* url, Settings settings) {
             return readingOf(zv_enzymefile(url, settings), &zv_enzymefile::getNumberOfEnzymes);
         }},
        {"ZV_FRAGMENTATION_RULES", sample("chemistry", "fragmentation_rules"), false, 2,
         [](const char* url, Settings settings) {
             return readingOf(zv_fragrulesfile(url, settings),
                              &zv_fragrulesfile::getNumberOfInstruments);
         }},
        {"ZV_MASSES", sample("chemistry", "masses"), false, 110.5,
         [](const char* url, Settings settings) {
             // The masses have no entries to count, so the average mass of the residue X shows
             // that the content was read.
             return readingOf(zv_masses(url, settings), [](const zv_masses& masses) {
                 return masses.getResidueMass(MASS_TYPE_AVE, 'X');
             });
         }},
        {"ZV_MOD_FILE", sample("chemistry", "mod_file"), false, 4, readModifications<false>},
        {"ZV_SUBSTITUTIONS", sample("chemistry", "mod_file"), false, 4, readModifications<true>},
        {"ZV_UNIMODXML_COMPRESSED",
         zv_zip(/*decompress=*/false, sample("chemistry", "unimod.xml")).getZipped(), true, 7,
         [](const char* url, Settings settings) {
             return readingOf(zv_umod_configfile(url, nullptr, settings),
                              &zv_umod_configfile::getNumberOfModifications);
         }},
        {"ZV_CROSSLINKINGXML", sample("chemistry", "crosslinking.xml"), true, 2,
         [](const char* url, Settings settings) {
             return readingOf(zv_crosslinking_configfile(url, nullptr, settings),
                              &zv_crosslinking_configfile::getNumberOfMethods);
         }},
        {"ZV_QUANTITATIONXML", sample("quant_config", "every_field.xml"), true, 6,
         [](const char* url, Settings settings) {
             return readingOf(zv_quant_configfile(url, nullptr, settings),
                              &zv_quant_configfile::getNumberOfMethods);
         }},
    };
}

class ServerConfiguration : public HttpFixture {
protected:
    zv_connection_settings settings = directSettings();
};

TEST_F(ServerConfiguration, EveryClassReadsItsFile) {
    for (const Kind& kind : allKinds()) {
        SCOPED_TRACE(kind.key);
        const std::string request = "get_params.pl?Show=" + kind.key;
        // The request with a session identifier contains this one, so the same reply serves both
        // passes.
        server.on(request, kind.content);
        for (const bool hasSession : {false, true}) {
            settings.setSessionID(hasSession ? "S1" : "");
            const Reading reading =
                kind.read((server.url() + (hasSession ? "/" : "")).c_str(), &settings);
            EXPECT_EQ(reading.errors.getLastErrorString(), "");
            EXPECT_EQ(reading.figure, kind.figure);
        }
        // Exactly one request for each pass, with a sessionID parameter only where the settings
        // hold an identifier.
        EXPECT_THAT(server.takeTargets(), ElementsAre(request, request + "&sessionID=S1"));
    }
}

TEST_F(ServerConfiguration, NoClassIsValidWithoutItsFile) {
    for (const Kind& kind : allKinds()) {
        SCOPED_TRACE(kind.key);
        const auto firstError = [&](const std::string& url, const HttpReply& answer) {
            // An empty pattern matches whatever the class asks for.
            server.on("", answer);
            const zv_errs errors = kind.read(url.c_str(), &settings).errors;
            EXPECT_FALSE(errors.isValid());
            // The first error is the cause; a class may add others after it when it finds nothing
            // to read.
            return errors.getErrorNumber(1);
        };
        EXPECT_EQ(firstError("http://", {}), zv_errs::ERR_KTX_HTTP_INVALID_URL);
        EXPECT_EQ(firstError(server.url(), {.status = 404}), zv_errs::ERR_KTX_HTTP_BADHTTPSTATUS);
        // The content is the right one and only the ending is cut, so a class that accepted
        // whatever had arrived would seem valid here.
        EXPECT_EQ(firstError(server.url(), {.body = kind.content, .ending = HttpReply::kCut}),
                  zv_errs::ERR_KTX_HTTP_READDATAFAILED);
        const int stoppedService =
            firstError(server.url(), {.body = "<BODY><H1>Vorlex search status page</H1>\n"});
        // For XML files it is left open which error comes first; that there is one has been
        // checked in the lambda.
        if (!kind.isXml) {
            EXPECT_EQ(stoppedService, zv_errs::ERR_KTX_VORLEX_NOT_RUNNING);
        }
    }
}

TEST_F(ServerConfiguration, ACompressedReplyMayBeEmptyButNotHuge) {
    zv_errs errors;
    kestrix_internal::zv_remotefile remote(&errors, &settings);
    // Four bytes with nothing after them count as an empty text and not as an error. The second
    // reply needs the s suffix: it contains a zero byte, at which an ordinary string literal would
    // end.
    server.inTurn("", {"abcd", "\x01\x00\x40\x06 and more"s});
    EXPECT_TRUE(remote.getUnimodXml(server.url().c_str()));
    EXPECT_EQ(remote.text(), "");
    EXPECT_FALSE(remote.getUnimodXml(server.url().c_str()));
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_ZIP_INVALIDDATA);
    // A reply that cannot be unpacked leaves no text behind.
    EXPECT_EQ(remote.text(), "");

    // `remote` reports into `errors`, which still holds the failure from above, so the download is
    // refused before a request is made.
    EXPECT_FALSE(remote.download(server.url().c_str(), "anything"));
    EXPECT_EQ(server.requests().size(), 2) << "nothing is sent once the list holds an error";
}

} // namespace
} // namespace kestrix_test
