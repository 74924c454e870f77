#include "kestrix/chemistry/crosslinking/config_file.hpp"
#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/chemistry/fragmentation_rules_file.hpp"
#include "kestrix/chemistry/modification_file.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/config_file.hpp"
#include "support/files.hpp"
#include "support/full_disk.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrix_test {
namespace {

using namespace zentavo;

template <typename File, typename... Arguments>
void expectFailedSaveToKeep(const std::string& sample, Arguments... arguments) {
    SCOPED_TRACE(sample);
    const TemporaryDirectory directory;
    const std::string content = readFile(sourcePath("tests/" + sample));
    const std::string path = directory.write("configuration", content);
    File file(path.c_str(), arguments...);
    ASSERT_EQ(file.getLastErrorString(), "");
    {
        const FullDisk disk(50);
        file.save_file();
    }
    EXPECT_NE(file.getLastError(), zv_errs::ERR_NO_ERROR);
    EXPECT_EQ(readFile(path), content);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
}

TEST(Saving, OnAFullDiskIsReportedAndLeavesOnlyTheOldFile) {
    expectFailedSaveToKeep<zv_enzymefile>("chemistry/data/enzymes");
    expectFailedSaveToKeep<zv_fragrulesfile>("chemistry/data/fragmentation_rules");
    expectFailedSaveToKeep<zv_modfile>("chemistry/data/mod_file");
    expectFailedSaveToKeep<zv_umod_configfile>("chemistry/data/unimod.xml", nullptr);
    expectFailedSaveToKeep<zv_crosslinking_configfile>("chemistry/data/crosslinking.xml", nullptr);
    expectFailedSaveToKeep<zv_quant_configfile>("quant_config/data/every_field.xml", nullptr);
}

} // namespace
} // namespace kestrix_test
