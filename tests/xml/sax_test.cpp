/*
 * Drives the SAX layer: a dispatcher passes parser events to the handler on top of its stack, and
 * handlers push and pop others as elements open and close. The fixture's parse() wires one
 * dispatcher into a fresh reader as both content and error handler, so a test pushes its handlers
 * first and then parses. Exceptions thrown by a handler come out of parse() wrapped with a
 * position. The last tests cover the stream adapter and XCS_String, which holds a text in up to
 * two forms.
 */
#include "parsed_document.hpp"
#include "xml/input_sources.hpp"
#include "xml/platform.hpp"
#include "xml/sax/dispatcher.hpp"
#include "xml/transcoding.hpp"

#include <gmock/gmock.h>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include <functional>
#include <sstream>

using namespace kestrix_internal;
using namespace kestrix_test;
using namespace xmlu;
using NARROW_CHAR_PAL::AssertFailure;
using testing::HasSubstr;

namespace {

struct XmlSax : testing::Test {
    void parse(std::istream& stream) {
        const std::unique_ptr<xercesc::SAX2XMLReader> reader(
            xercesc::XMLReaderFactory::createXMLReader());
        reader->setContentHandler(&dispatcher);
        reader->setErrorHandler(&dispatcher);
        reader->parse(XCS_STLInputSource(stream));
    }

    void parse(const std::string& text) {
        std::istringstream stream(text);
        parse(stream);
    }

    // Declared before the dispatcher, so it is constructed first and destroyed last. Xerces needs
    // its platform initialised before a reader can be created.
    zv_XMLPlatform::Use running;
    XCS_SAXEventDispatcher dispatcher;
};

/// Gathers the text of one element, hands it to its parent and pops itself.
struct ItemHandler : XCS_SAXDefaultHandlerExtras {
    // Collecting starts in the constructor because the start event of the element went to the
    // parent, which pushed this handler in response.
    ItemHandler() { collecting_ = true; }

    void endElement(const XCS_String&, const XCS_String&, const XCS_String&) override {
        const XCS_String text(
            std::u16string(collectedCharacters_.begin(), collectedCharacters_.end()));
        // The parent gets the whole text in one call, even if the parser delivered it in pieces,
        // as it may around an entity such as &amp;. The parent is fetched before the pop, while
        // this handler is still on the stack. The write after the pop means that a popped handler
        // must stay alive until its callback returns.
        getParentHandler()->characters(text, collectedCharacters_.size());
        popHandler();
        collecting_ = false;
    }
};

// Builds its record in two steps: startElement appends the id, and the text arrives later through
// characters(), called by the item handler. Text placed directly between items would land there as
// well, so the test input has none.
struct ListHandler : XCS_SAXDefaultHandler {
    void startElement(const XCS_String&, const XCS_String& name, const XCS_String&,
                      const XCS_Attributes& attributes) override {
        if (name.wideText() == u"item") {
            const XCS_String id =
                XCS_getAttributeValue(attributes, XCS_String(std::u16string(u"id")));
            // An absent attribute shows as a null xmlText(), which must be tested before
            // transcoding.
            seen += id.xmlText() ? transcodeToLocal(id.xmlText()) : "none";
            pushHandler(std::make_shared<ItemHandler>());
        }
    }

    void characters(const XCS_String& text, unsigned) override {
        seen += "=" + transcodeToLocal(text.xmlText()) + ";";
    }

    std::string seen;
};

template <class Exception>
struct ThrowingHandler : XCS_SAXDefaultHandler {
    void endElement(const XCS_String&, const XCS_String&, const XCS_String&) override {
        throw Exception("thrown");
    }
};

} // namespace

TEST_F(XmlSax, EventsGoToTheTopHandler) {
    const auto list = std::make_shared<ListHandler>();
    dispatcher.pushHandler(list);
    std::istringstream stream("skipped<list><item id='1'>a&amp;b</item><item>c</item></list>");
    // Skips the seven letters of "skipped": the input source reads from the stream's current
    // position, not from its start.
    stream.ignore(7);
    parse(stream);
    EXPECT_EQ(list->seen, "1=a&b;none=c;");
}

// With no handler on the stack, ordinary events vanish, but an unclosed element still throws. The
// stream has no file name, so the exception carries "istream" as its system id.
TEST_F(XmlSax, AnEmptyStackDropsAllButFatalErrors) {
    EXPECT_NO_THROW(parse("<a>text</a>"));
    try {
        parse("<a>");
        FAIL();
    } catch (const xercesc::SAXParseException& exception) {
        EXPECT_EQ(transcodeToLocal(exception.getSystemId()), "istream");
    }
}

TEST_F(XmlSax, AKnownExceptionKeepsItsTypeAndGainsAPosition) {
    dispatcher.pushHandler(std::make_shared<ThrowingHandler<std::out_of_range>>());
    try {
        // The first end event is that of b on the second line, which fixes the expected line
        // number. The wrapper carries the position, and rethrow() restores the original type for
        // the caller.
        parse("<a>\n<b/></a>");
        FAIL();
    } catch (const XCS_SAXExceptionWrapperBase& wrapper) {
        EXPECT_EQ(wrapper.getLineNumber(), 2u);
        EXPECT_THAT([&] { wrapper.rethrow(); },
                    testing::ThrowsMessage<std::out_of_range>("thrown"));
    }
}

// A std::runtime_error is not kept as it is, unlike std::out_of_range above; it arrives as a
// wrapped AssertFailure.
TEST_F(XmlSax, AnyOtherExceptionBecomesAnAssertion) {
    dispatcher.pushHandler(std::make_shared<ThrowingHandler<std::runtime_error>>());
    try {
        parse("<a/>");
        FAIL();
    } catch (const XCS_SAXExceptionWrapper<AssertFailure>& wrapper) {
        EXPECT_THAT(wrapper.exception.getDescription(), HasSubstr("Unwrapped exception caught"));
    }
}

TEST_F(XmlSax, MisuseOfTheStackIsRefused) {
    const auto handler = std::make_shared<XCS_SAXDefaultHandler>();
    EXPECT_THAT(assertionOf([&] { dispatcher.popHandler(); }), HasSubstr("No handlers present"));
    EXPECT_THAT(assertionOf([&] { dispatcher.pushHandler(nullptr); }),
                HasSubstr("Handler ptr is NULL"));
    // The temporary dispatcher is gone at the end of this statement, and the handler must not keep
    // pointing at it. The handler then reports that it has no dispatcher and can be pushed onto
    // another one, but not twice.
    XCS_SAXEventDispatcher().pushHandler(handler);
    EXPECT_THAT(assertionOf([&] { handler->popHandler(); }), HasSubstr("No dispatcher registered"));
    dispatcher.pushHandler(handler);
    EXPECT_THAT(assertionOf([&] { dispatcher.pushHandler(handler); }),
                HasSubstr("Dispatcher already registered"));
}

TEST_F(XmlSax, ABadStreamFailsTheRead) {
    std::istringstream stream("<a/>");
    stream.setstate(std::ios::badbit);
    XMLByte buffer[8];
    // Returning 0 would tell Xerces that the input has ended, so a broken stream has to throw
    // instead.
    EXPECT_THROW(XCS_BinSTLInputStream(stream).readBytes(buffer, sizeof buffer),
                 xercesc::XMLPlatformUtilsException);
}

TEST(XmlString, MakesEachFormOnceAndCopiesOwnTheirText) {
    XCS_String text;
    EXPECT_THAT(assertionOf([&] { text.assignWstrFromXMLCh(); }), HasSubstr("m_xmlchp is NULL"));
    EXPECT_THAT(assertionOf([&] { text.assignXMLChFromWstr(); }),
                HasSubstr("m_wstr is not assigned"));

    XMLCh borrowed[] = u"one";
    text.assignXMLCh(borrowed);
    const XCS_String copy(text);
    // Only the copy owns its text. The original borrows the buffer, so its wide form, made after
    // this change, reads "One" while the copy still reads "one".
    borrowed[0] = u'O';
    EXPECT_EQ(copy.wideText(), u"one");
    EXPECT_EQ(text.assignWstrFromXMLCh(), u"One");
    EXPECT_THAT(assertionOf([&] { text.assignWstrFromXMLCh(); }),
                HasSubstr("m_wstr is already assigned"));
    EXPECT_THAT(assertionOf([&] { text.assignXMLChFromWstr(); }),
                HasSubstr("m_xmlchp is already assigned"));

    // A new assignment drops the wide form made from the old text; otherwise wideText() would
    // still give "One".
    text.assignXMLCh(u"two");
    EXPECT_EQ(text.wideText(), u"two");
}
