#include "kestrix/server_config/options.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <unistd.h>

namespace {

using namespace zentavo;
namespace fs = std::filesystem;

class AccessRights : public testing::Test {
protected:
    void SetUp() override {
        const group* const own = ::getgrgid(::getegid());
        if (!own)
            GTEST_SKIP() << "this process's group has no name";
        options.setNTIUserGroup("no such group");
        options.setNTMonitorGroup(own->gr_name);
        fs::permissions(file, fs::perms(0404));
    }

    zv_fileutilities::err_sar grant(const std::string& path, bool isFileSystem = true) {
        return utilities.setAccessRights(path.c_str(), false, false, isFileSystem, options);
    }

    const kestrix_test::TemporaryDirectory folder;
    const std::string file = folder.write("file", "");
    zv_vorlexoptions options;
    zv_fileutilities utilities;
};

TEST_F(AccessRights, GoToTheOwnerAndTheFirstKnownGroup) {
    EXPECT_EQ(grant(file), zv_fileutilities::SAR_SUCCESS);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0664));

    fs::permissions(folder.path(), fs::perms(0700));
    EXPECT_EQ(grant(folder.path()), zv_fileutilities::SAR_SUCCESS);
    EXPECT_EQ(fs::status(folder.path()).permissions(), fs::perms(02770));
}

TEST_F(AccessRights, AFailureGivesNoGroupAnything) {
    EXPECT_EQ(grant(folder.path("missing")), zv_fileutilities::SAR_FAIL_SET_NAMED_SECURITY_INFO);
    EXPECT_EQ(utilities.getSARExtendedErrorCode(), unsigned{ENOENT});
    EXPECT_EQ(grant(file, /*isFileSystem=*/false),
              zv_fileutilities::SAR_FAIL_SET_NAMED_SECURITY_INFO);

    options.setNTMonitorGroup("nor this one");
    EXPECT_EQ(grant(file), zv_fileutilities::SAR_FAIL_SET_ENTRIES_IN_ACL);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0604));
}

} // namespace
