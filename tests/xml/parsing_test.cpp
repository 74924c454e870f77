/*
 * Tests how zv_XMLHelper parses and validates documents from buffers, files and streams. The first
 * group covers where a schema comes from: compiled into the library, named by the caller or hinted
 * at by the document, and when a loaded one is used again. The second group feeds documents that
 * reach for other files or would cost the parser too much time, memory or stack. The stream tests
 * hand the text over in awkward pieces, and the last ones cover namespaces that accept any root
 * element. Most cases go through validates(), which starts with a new helper every time.
 */
#include "kestrix/platform/input_string_stream.hpp"
#include "parsed_document.hpp"
#include "support/files.hpp"
#include "xml/compiled_schemas.hpp"
#include "xml/namespaces.hpp"
#include "xml/platform.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace kestrix_internal;
using namespace kestrix_test;
using testing::HasSubstr;
using zentavo::zv_errs;

namespace {

const std::string kQuantitation = schemaNamespace("quantitation_2");
// Built from kQuantitation while the program starts, so it must stay below it. Both version
// attributes are needed, since the schema rejects the element without them.
const std::string kEmptyQuantitation =
    "<quantitation xmlns='" + kQuantitation + "' majorVersion='2' minorVersion='4'/>";

/// A schema for the namespace urn:t whose only element, r, holds a value of `type`.
std::string schemaOf(const std::string& type, const std::string& preamble = "") {
    // The preamble lands before the element, where the schema language wants an include to stand.
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t'"
           " targetNamespace='urn:t'>" +
           preamble + "<xs:element name='r' type='" + type + "'/></xs:schema>";
}

// The hint is a pair of namespace and schema path, so `schema` must not contain a space.
std::string documentHinting(const std::string& schema) {
    return "<r xmlns='urn:t' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'"
           " xsi:schemaLocation='urn:t " +
           schema + "'>1</r>";
}

// Pass pairs of namespace and path, or an empty location to leave the choice of schema to the
// library. The null error list means that only the verdict comes back.
bool validates(const std::string& text, const std::string& schemaLocation) {
    return zv_XMLHelper(nullptr).parseBuffer("text", schemaLocation, text.data(), text.size());
}

/// Declares e0 to e40, each twice the one before. `kind` and `sign` tell general entities from
/// parameter entities.
std::string doublingEntities(const std::string& kind, const std::string& sign) {
    std::string declarations = "<!ENTITY " + kind + "e0 ' '>";
    for (int level = 1; level <= 40; ++level) {
        // e0 is one space, so entity n expands to 2^n spaces: e2 to 4 and e40 to about 1.1 *
        // 10^12, from a declaration text of only a few kilobytes.
        const std::string inner = sign + "e" + std::to_string(level - 1) + ";";
        declarations +=
            "<!ENTITY " + kind + "e" + std::to_string(level) + " '" + inner + inner + "'>";
    }
    return declarations;
}

// Hands out the given pieces one per read() and then empty strings, which mean the end of the
// input. `calls` records that reading is opened and closed once and in this order.
class Pieces : public zentavo::zv_input_string_stream {
public:
    explicit Pieces(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

    void beginRead() override { calls += "begin "; }
    std::string read() override { return next_ < pieces_.size() ? pieces_[next_++] : ""; }
    void endRead() override { calls += "end"; }

    std::string calls;

private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
};

} // namespace

TEST(XmlSchemas, EveryCompiledSchemaIsItsFileAndLoads) {
    // Held to the end of the test, because the grammars are reached through the platform's
    // instance below.
    const zv_XMLPlatform::Use running;
    // Without this check an empty list would let the loop pass without comparing anything.
    ASSERT_FALSE(compiledSchemas().empty());
    for (const CompiledSchema& schema : compiledSchemas()) {
        EXPECT_EQ(schema.text,
                  readFile(sourcePath("schemas/" + std::string(schema.name) + ".xsd")));
    }
    const SchemaResolver defaults("text", false, "");
    // No caller location is given, so this pool is made of the compiled schemas, and a null
    // pointer would mean that they failed to load together.
    EXPECT_NE(zv_XMLPlatform::instance().grammars().poolFor(defaults.named()), nullptr);
}

TEST(XmlSchemas, ACompiledSchemaServesUnlessTheCallerNamedAFile) {
    const struct {
        std::string location;
        bool valid;
    } cases[] = {
        {"", true},
        {kQuantitation + " " + defaultSchemaPath("quantitation_2"), true},
        {kQuantitation + " http://server.invalid/quantitation_2.xsd", true},
        {kQuantitation + " /missing/quantitation_2.xsd", false},
    };
    for (const auto& c : cases) {
        // The default path and the web address are both answered by the compiled schema; a host
        // under the reserved "invalid" domain could never deliver one. A local path of the
        // caller's own is taken literally, so an absent file fails instead of falling back.
        EXPECT_EQ(validates(kEmptyQuantitation, c.location), c.valid) << c.location;
    }
    // The required attributes are absent, which proves that the compiled schema really is applied.
    EXPECT_FALSE(validates("<quantitation xmlns='" + kQuantitation + "'/>", ""));
}

TEST(XmlSchemas, RelativePathsStartAtTheDocumentAndMayIncludeOthers) {
    const TemporaryDirectory directory;
    directory.write(
        "my schemas/types.xsd",
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:t'>"
        "<xs:simpleType name='n'><xs:restriction base='xs:int'/></xs:simpleType></xs:schema>");
    // types.xsd is named relative to t.xsd and not to the document one folder above.
    directory.write("my schemas/t.xsd",
                    schemaOf("t:n", "<xs:include schemaLocation='types.xsd'/>"));
    const std::string good = directory.write("good.xml", "<r xmlns='urn:t'>1</r>");
    const std::string bad = directory.write("bad.xml", "<r xmlns='urn:t'>x</r>");

    // The space in the folder name is written as %20, since a plain space separates the entries of
    // a schema location.
    EXPECT_TRUE(zv_XMLHelper(nullptr).parseFile(good, "urn:t my%20schemas/t.xsd"));
    EXPECT_FALSE(zv_XMLHelper(nullptr).parseFile(bad, "urn:t my%20schemas/t.xsd"));
    // The same faulty document passes when validation is off, as it is still well-formed.
    EXPECT_TRUE(
        zv_XMLHelper(nullptr, /*validate=*/false).parseFile(bad, "urn:t my%20schemas/t.xsd"));
}

TEST(XmlSchemas, ASchemaIsLoadedAgainOnlyWhenItsFileChanges) {
    const TemporaryDirectory directory;
    // The trailing space makes "xs:int " as long as "xs:date", so rewriting the file later leaves
    // its size unchanged.
    const std::string path = directory.write("t.xsd", schemaOf("xs:int "));
    const std::string text = "<r xmlns='urn:t'>1</r>";
    EXPECT_TRUE(validates(text, "urn:t " + path));

    const auto time = std::filesystem::last_write_time(path);
    writeFile(path, schemaOf("xs:date"));
    // With the old time put back, size and time both match, and the schema already loaded, which
    // wants an int, is used again.
    std::filesystem::last_write_time(path, time);
    EXPECT_TRUE(validates(text, "urn:t " + path));

    // One millisecond is enough to count as a change. The new schema wants a date, which 1 is not.
    std::filesystem::last_write_time(path, time + std::chrono::milliseconds(1));
    EXPECT_FALSE(validates(text, "urn:t " + path));
}

TEST(XmlSchemas, AFaultySchemaIsReportedEveryTime) {
    const TemporaryDirectory directory;
    const std::string location = "urn:t " + directory.write("t.xsd", schemaOf("t:undefined"));
    // The second attempt meets a schema that has already failed once and must still explain why,
    // in a new error list.
    for (int attempt = 0; attempt < 2; ++attempt) {
        zv_errs errors;
        zv_XMLHelper(&errors).parseBuffer("text", location, "<r xmlns='urn:t'/>", 18);
        EXPECT_THAT(errors.getErrorString(1), HasSubstr("undefined"));
    }
}

TEST(XmlSchemas, ThreadsValidateWithTheSameSchemaAtOnce) {
    const std::string text =
        "<quantitation xmlns='" + kQuantitation +
        "' majorVersion='2' minorVersion='4'>"
        "<method name='m' protein_ratio_type='median'><protocol><null/></protocol></method></quantitation>";
    std::atomic<int> valid = 0;
    {
        // The jthreads are joined when this inner scope ends, so `valid` is read only after all of
        // them have finished.
        std::jthread threads[4];
        for (auto& thread : threads) {
            thread = std::jthread([&] {
                for (int i = 0; i < 50; ++i) {
                    valid += validates(text, "");
                }
            });
        }
    }
    // 4 threads * 50 documents, each adding 1 when it is valid.
    EXPECT_EQ(valid, 200);
}

TEST(XmlSafety, OnlyALocalFileMayHintAtALocalSchema) {
    const TemporaryDirectory directory;
    const std::string schema = directory.write("t.xsd", schemaOf("xs:int"));
    // The hint is relative and is resolved beside a.xml, a file on this machine.
    EXPECT_TRUE(
        zv_XMLHelper(nullptr).parseFile(directory.write("a.xml", documentHinting("t.xsd")), ""));
    // The document comes from memory here, so its hint is not followed even though the path is
    // absolute and the schema exists. Without that schema r is undeclared.
    EXPECT_FALSE(validates(documentHinting(schema), ""));
}

TEST(XmlSafety, ExternalEntitiesAndDtdsAreRefused) {
    const TemporaryDirectory directory;
    const std::string secret = directory.write("secret", "password");
    const std::string dtd = directory.write("r.dtd", "<!ELEMENT r ANY><!ENTITY e 'password'>");
    // The three forms are an external entity, an external DTD and an external parameter entity.
    // Each would bring in the content of another file.
    for (const std::string& doctype : {"<!DOCTYPE r [<!ENTITY e SYSTEM 'file://" + secret + "'>]>",
                                       "<!DOCTYPE r SYSTEM '" + dtd + "'>",
                                       "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + dtd + "'>%p;]>"}) {
        ParsedDocument d(doctype + "<r>&e;</r>");
        EXPECT_FALSE(d.xml.isValid()) << doctype;
        // Besides the failure, nothing of the other file's content may show up in the text.
        EXPECT_EQ(d.xml.getElementText(d.xml.getRootElement()), "");
    }
}

TEST(XmlSafety, EntityExpansionIsLimited) {
    const auto documentUsing = [](const std::string& entity) {
        return "<!DOCTYPE quantitation [" + doublingEntities("", "&") + "]><quantitation xmlns='" +
               kQuantitation + "' majorVersion='2' minorVersion='" + entity + "'/>";
    };
    // e2 is 4 spaces and stays within the limit, so entities as such are allowed. e40 would need
    // more than a terabyte.
    EXPECT_TRUE(validates(documentUsing("&e2;"), ""));
    EXPECT_FALSE(validates(documentUsing("&e40;"), ""));
}

TEST(XmlSafety, DeclarationsThatWouldHangOrCrashTheParserAreRefused) {
    // To match this model without looking ahead, an automaton has to remember which of the last 41
    // elements were a, which takes 2^41 states. The cost arises while the declaration is
    // processed, before any content is seen.
    std::string exponentialModel = "((a|b)*,a";
    for (int i = 0; i < 40; ++i) {
        exponentialModel += ",(a|b)";
    }
    // 200000 nested groups would exhaust the stack of a parser that handles each level by
    // recursion.
    std::string deepModel = std::string(200000, '(') + "a";
    for (int i = 0; i < 200000; ++i) {
        deepModel += ")*";
    }
    for (const std::string& declarations : {
             doublingEntities("", "&") + "<!ATTLIST r a CDATA '&e40;'>",
             doublingEntities("% ", "&#37;") + "%e40;", "<!ELEMENT r " + exponentialModel + ")>",
             "<!ELEMENT r " + deepModel + ">",
             std::string("<!ELEMENT r ANY>"), // would stand in for the schema
         }) {
        // Some declarations are several hundred thousand characters long, so only their beginning
        // is put into a failure message.
        SCOPED_TRACE(declarations.substr(0, 40));
        const std::string text = "<!DOCTYPE r [" + declarations + "]><r/>";
        // Each is turned down for being a declaration of the wrong kind, and therefore before its
        // cost arises, both here without a schema and below with validation.
        EXPECT_THAT(ParsedDocument(text).errors.getLastErrorString(),
                    HasSubstr("only general entities"));
        EXPECT_FALSE(validates(text, ""));
    }
}

TEST(XmlSafety, NestingIsLimited) {
    std::string nested;
    std::string flat = "<r>";
    for (int i = 0; i < 2000; ++i) {
        nested = "<a>" + nested + "</a>";
        // The flat document has as many elements as the nested one, plus two predefined entities
        // for each, but never goes deeper than two levels. This shows that the limit counts open
        // levels and not elements or entities.
        flat += "<a b='&lt;'/>&amp;";
    }
    EXPECT_THAT(ParsedDocument(nested).errors.getLastErrorString(), HasSubstr("nested too deeply"));
    EXPECT_TRUE(ParsedDocument(flat + "</r>").xml.isValid());
}

TEST(XmlStreamInput, PiecesOfAnySizeMakeOneDocument) {
    const std::string description(300000, 'x');
    // The first break falls inside the opening tag, and the third piece is over 300000 bytes, so
    // the parser must both join pieces and split them up.
    Pieces stream({"<",
                   "quantitation xmlns='" + kQuantitation + "' majorVersion='2' minorVersion='4'>",
                   "<method name='m' description='" + description + "'/>", "</quantitation>"});
    zv_XMLHelper xml(nullptr);
    ASSERT_TRUE(xml.parseStream(&stream, ""));
    const zv_XMLElement method = xml.getChildElement(xml.getRootElement(), "method");
    EXPECT_EQ(xml.getAttributeString(method, "description"), description);
    EXPECT_EQ(xml.getElementNamespaceURI(method), kQuantitation);
    // Opened once before the first read and closed once after the last.
    EXPECT_EQ(stream.calls, "begin end");
}

TEST(XmlStreamInput, APieceMayEndInsideACharacter) {
    std::string description;
    for (int i = 0; i < 1000; ++i) {
        // This character takes three bytes in UTF-8, so pieces of a single byte always cut it
        // apart.
        description += "€";
    }
    std::vector<std::string> bytes;
    for (const char byte : "<?xml version='1.0' encoding='UTF-8'?><quantitation xmlns='" +
                               kQuantitation +
                               "' majorVersion='2' minorVersion='4'><method name='" + description +
                               "'/></quantitation>") {
        bytes.emplace_back(1, byte);
    }
    Pieces stream(bytes);
    zv_XMLHelper xml(nullptr);
    ASSERT_TRUE(xml.parseStream(&stream, ""));
    EXPECT_EQ(xml.getAttributeString(xml.getChildElement(xml.getRootElement(), "method"), "name"),
              description);
}

TEST(XmlStreamInput, AnEmptyOrThrowingStreamIsAnError) {
    struct Throwing : zentavo::zv_input_string_stream {
        // The exception must not leave parseStream(). It becomes an error in the list, and its own
        // text "lost" does not appear there.
        std::string read() override { throw std::runtime_error("lost"); }
    } throwing;
    // The base class delivers no data at all, so the document ends before it has a root element.
    zentavo::zv_input_string_stream empty;

    zv_errs errors;
    EXPECT_FALSE(zv_XMLHelper(&errors).parseStream(&empty, ""));
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("vdroStream: line 1"));
    EXPECT_FALSE(zv_XMLHelper(&errors).parseStream(&throwing, ""));
    EXPECT_EQ(errors.getLastErrorString(), "XML library failure with error: unknown error");
}

TEST(XmlSchemas, SomeNamespacesAcceptAnyRootAndOthersDoNot) {
    const std::string data = schemaNamespace("plintor_data_1");
    const std::string status = schemaNamespace("vdro_search_status_1");
    const std::string results = schemaNamespace("plintor_quantitation_2");
    const struct {
        std::string document;
        bool valid;
    } cases[] = {
        {"<t:plintorData xmlns:t='" + data + "'/>", true},
        {"<t:anyName xmlns:t='" + data + "' extra='1'><t:whatever a='2'/>text</t:anyName>", true},
        {"<anyName xmlns='" + status + "'><search/></anyName>", true},
        // Children are still assessed where a schema that the parse knows declares them.
        {"<t:anyName xmlns:t='" + data + "'>" + kEmptyQuantitation + "</t:anyName>", true},
        {"<t:anyName xmlns:t='" + data + "'><quantitation xmlns='" + kQuantitation +
             "' majorVersion='x'/></t:anyName>",
         false},
        // A declared root of such a namespace keeps the checks of its type.
        {"<r:quantitationResults xmlns:r='" + results + "'><r:rawfiles number='0'/><r:header/>" +
             kEmptyQuantitation + "</r:quantitationResults>",
         true},
        {"<r:quantitationResults xmlns:r='" + results +
             "' extra='1'><r:rawfiles number='0'/>"
             "<r:header/>" +
             kEmptyQuantitation + "</r:quantitationResults>",
         false},
        // A schema that names its roots keeps them.
        {"<anyName xmlns='" + kQuantitation + "'/>", false},
        {"<quantitation xmlns='" + kQuantitation +
             "' majorVersion='2' minorVersion='4' extra='1'/>",
         false},
        {"<anyName xmlns='" + schemaNamespace("unknown_1") + "'/>", false},
        {"<anyName extra='1'/>", false},
    };
    for (const auto& c : cases) {
        // The data and status namespaces accept undeclared root names with extra attributes and
        // content. The quantitation namespace, an unknown one and no namespace at all do not.
        EXPECT_EQ(validates(c.document, ""), c.valid) << c.document;
    }
}

TEST(XmlSchemas, AnyRootNeedsTheSchemaOfItsNamespace) {
    const TemporaryDirectory directory;
    const std::string data = schemaNamespace("plintor_data_1");
    const std::string missing = data + " " + directory.path("missing.xsd");
    EXPECT_TRUE(validates("<t:plintorData xmlns:t='" + data + "'/>", ""));
    // The previous test accepts this root with the default schemas. Here the caller names a file
    // that does not exist for the namespace, so no schema is there to grant the freedom, and the
    // document fails.
    EXPECT_FALSE(validates("<t:anyName xmlns:t='" + data + "'/>", missing));
}
