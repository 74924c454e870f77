#include "config/file_source.hpp"

#include "kestrix/logging/error_list.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <vector>

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::HasSubstr;
using zentavo::zv_errs;

namespace {

struct FileSource : testing::Test {
    std::vector<std::string> remainingLines(std::size_t limit = 100) {
        std::vector<std::string> lines;
        while (const auto line = source.getLine(limit)) {
            EXPECT_EQ(*line, line->data()) << "a NUL follows the line";
            lines.emplace_back(*line);
        }
        return lines;
    }

    kestrix_test::TemporaryDirectory directory;
    zv_errs errors;
    zv_filesource source{&errors, nullptr};
};

} // namespace

TEST_F(FileSource, ClassifiesNames) {
    const std::pair<const char*, int> cases[] = {
        {nullptr, 0},      {"xml", 0},          {"masses", 1},         {"ftp://a/masses", 1},
        {"unimod.XML", 2}, {"HTTP://a/cgi", 3}, {"https://a/cgi/", 3}, {"http://a/xml", 4},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(zv_filesource::getSourceType(name), type) << (name ? name : "null");
    }
}

TEST_F(FileSource, DropsLeadingBlanksAndEitherLineEnd) {
    const auto path = directory.write("file", " \ta b \r\n\n \t\nlast\r");
    ASSERT_TRUE(source.open(path.c_str(), ServerFile::Masses));
    EXPECT_THAT(remainingLines(), ElementsAre("a b ", "", "", "last"));
}

TEST_F(FileSource, ALineBeyondTheLimitIsCutAndEndsTheInput) {
    source.openBuffer("1234\r\n1234\n12345\nnever");
    EXPECT_EQ(source.getLine(5), "1234");
    EXPECT_FALSE(source.overlongLine());
    EXPECT_THAT(remainingLines(5), ElementsAre("1234", "1234"));
    EXPECT_EQ(source.overlongLine(), "1234");

    source.openBuffer("a\nbcd", 3);
    EXPECT_THAT(remainingLines(5), ElementsAre("a", "b"));
    EXPECT_FALSE(source.overlongLine());
}

TEST_F(FileSource, ReadsTheFilesOfTheSystemThatEndButNoDeviceThatYieldsBytes) {
    // Read whole, /dev/zero would fill the memory; a device that yields bytes is no configuration
    // file.
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        errors.clearAllErrors();
        EXPECT_FALSE(source.open(device, ServerFile::Masses));
        EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE);
        EXPECT_THAT(errors.getLastErrorString(), HasSubstr(device));
        EXPECT_THAT(errors.getLastErrorString(), HasSubstr(std::strerror(EINVAL)));
        EXPECT_FALSE(source.getLine(100));
    }
    // /dev/null ends at once: it stands for an empty file, and replaces what was open.
    errors.clearAllErrors();
    source.openBuffer("a\n");
    EXPECT_TRUE(source.open("/dev/null", ServerFile::Masses));
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_NO_ERROR);
    EXPECT_FALSE(source.getLine(100));
    // A file of /proc reports no size, and is read to its end all the same.
    ASSERT_TRUE(source.open("/proc/self/status", ServerFile::Masses));
    EXPECT_THAT(remainingLines(1000), testing::Contains(HasSubstr("Name:")));
}

TEST_F(FileSource, AFailedOpenClosesWhatWasOpen) {
    source.openBuffer("a");
    EXPECT_FALSE(source.openBuffer("a", 0));
    EXPECT_TRUE(remainingLines().empty());
    EXPECT_TRUE(errors.isValid());

    source.openBuffer("a");
    EXPECT_FALSE(source.open(directory.path("absent").c_str(), ServerFile::Masses));
    EXPECT_TRUE(remainingLines().empty());
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE);
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("absent for r. No such file"));
}

TEST_F(FileSource, SavingTellsAFailedOpenFromAFullDisk) {
    EXPECT_FALSE(saveConfigFile(directory.path("no/file"), "text", &errors));
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("no/file for w. No such file"));

    EXPECT_FALSE(saveConfigFile("/dev/full", "text", &errors));
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE);
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("No space left"));
}
