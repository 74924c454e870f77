/*
 * Checks the texts that exceptions give for their codes, and that a message catalogue falls back
 * on the system's own texts where no compiled module supplies one.
 */
#include "kestrix/platform/exceptions.hpp"

#include "platform/system_messages.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

using namespace NARROW_CHAR_PAL;

TEST(Exceptions, DescribeThemselves) {
    EXPECT_EQ(StrCvtError(7, 1, nullptr).getDescription(), "Conversion error: Unknown error 7");
    EXPECT_EQ(StrDecodeError(-1, 12, 1, "file").getDescription(),
              "Decoding error: Unknown error -1 (offset 12)");
    EXPECT_EQ(DateTimeCvtError(9, 1, "file").getDescription(),
              "Date/time conversion error: Invalid calendar time value");
    EXPECT_EQ(AppError(0, 6699, {}, 1, "file").getDescription(), "Application Error 0x1a2b");
    EXPECT_EQ(SystemError(EACCES, 1, "file").getDescription(), "Permission denied");
    EXPECT_EQ(WindowsError(EACCES, 1, "file").getDescription(), "Permission denied");
    EXPECT_EQ(WindowsError(0xDEADBEEF, 1, "file").getDescription(),
              "Message 0xdeadbeef not found in the catalog.");
}

TEST(MessageCatalogue, PrefersItsModuleOnceThatExists) {
    const kestrix_test::TemporaryDirectory folder;
    // Made before the module exists and asked once without it. The later lookup must still find
    // the module, so a miss must not be remembered.
    MsgCatalog catalogue(folder.path("texts"));
    EXPECT_EQ(catalogue.getMessage(EPERM), "Operation not permitted");

    const std::string source = folder.write("texts.msg", "$set 1\n1 Not on my watch\\n\n");
    ASSERT_EQ(std::system(("gencat " + folder.path("texts0809.cat") + " " + source).c_str()), 0);
    // The source text ends in an escaped newline, which the returned message no longer has.
    EXPECT_EQ(catalogue.getMessage(EPERM), "Not on my watch");
    // The module holds only message 1, which is EPERM, so EACCES still gets the system's text.
    EXPECT_EQ(catalogue.getMessage(EACCES), "Permission denied");
}

} // namespace
