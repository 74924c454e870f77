// Damaged configuration files, which are read, saved and read again.

#include "kestrix/chemistry/crosslinking/config_file.hpp"
#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/chemistry/fragmentation_rules_file.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/chemistry/modification_file.hpp"
#include "kestrix/chemistry/obo_file.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/server_config/dat_file.hpp"
#include "kestrix/server_config/taxonomy_file.hpp"
#include "support/files.hpp"
#include "targets.hpp"

#include <span>

namespace kestrix_test {
namespace {

using namespace zentavo;

// Saving writes over the file that was read, which is why run() hands over a copy of its own. The
// second read then meets what the class itself wrote.
template <typename File>
void readAndSaveText(const char* path) {
    File(path).save_file();
    const File saved(path);
}

// The second reading is done from memory by the same object, so it also meets whatever the first
// one left there.
template <typename File>
void readAndSaveXml(const char* path) {
    File file(path, nullptr);
    file.read_buffer(file.save_buffer().c_str());
}

void readOntology(const char* path) {
    zv_obofile(path).findIDFromTagValue("name", "peak");
}

/// Validation is off, so that the reader itself meets the damage.
void readUnimodUnchecked(const char* path) {
    // The damaged file is also turned into a list of modifications and written out, again without
    // validation.
    zv_umod_configfile unimod(path, nullptr, nullptr, /*validateOnRead=*/false);
    const zv_modfile modifications(unimod, zv_umod_configfile::MODFILE_FLAGS_ALL);
    unimod.save_buffer(/*validate=*/false);
}

// The sample is a file if sampleFile is set; if it is null, sampleText must not be.
struct Format {
    void (*read)(const char* path);
    const char* sampleFile;
    const char* sampleText = nullptr;
};

// An input chooses its row by position, so changing the order sends stored inputs to other
// readers.
constexpr Format kTextFormats[] = {
    {readAndSaveText<zv_datfile>, "tests/server_config/data/vorlex.dat"},
    {readAndSaveText<zv_enzymefile>, "tests/chemistry/data/enzymes"},
    {readAndSaveText<zv_masses>, "tests/chemistry/data/masses"},
    {readAndSaveText<zv_modfile>, "tests/chemistry/data/mod_file"},
    {readAndSaveText<zv_fragrulesfile>, "tests/chemistry/data/fragmentation_rules"},
    {readAndSaveText<zv_taxonomyfile>, nullptr,
     "# Species\nTitle:All entries\nInclude:1\nExclude:0\n*\n"
     "Title:. . Mammalia\nInclude:40674, 9606\nExclude:10090\n*\n"},
    {readOntology, nullptr,
     "format-version: 1.2\n\n[Term]\nid: MS:1\nname: peak ! a remark\n\n[Typedef]\nid: is_a\n"},
};

// One sample serves two rows, as Unimod is read both by the common XML path and without
// validation.
constexpr Format kXmlFormats[] = {
    {readAndSaveXml<zv_umod_configfile>, "tests/chemistry/data/unimod.xml"},
    {readUnimodUnchecked, "tests/chemistry/data/unimod.xml"},
    {readAndSaveXml<zv_crosslinking_configfile>, "tests/chemistry/data/crosslinking.xml"},
    {readAndSaveXml<zv_quant_configfile>, "tests/quant_config/data/every_field.xml"},
};

/// A letter for the format, and the file.
void run(std::span<const Format> formats, std::string_view input) {
    // All inputs of a process share one folder, and each overwrites the file of the one before.
    static const TemporaryDirectory directory;
    // The choice has to come before the write: it takes the letter off the input, and what is left
    // is the file.
    const Format& format = formats[takeChoice(input, formats.size())];
    // The string behind c_str() is a temporary that lives until read returns.
    format.read(directory.write("configuration", input).c_str());
}

Inputs seeds(std::span<const Format> formats) {
    Inputs inputs;
    for (const Format& format : formats) {
        // The number of inputs so far is also the index of this format, so run() sends the seed
        // back to the reader it was made for.
        inputs.push_back(letterFor(inputs.size()) + (format.sampleFile
                                                         ? readFile(sourcePath(format.sampleFile))
                                                         : format.sampleText));
    }
    return inputs;
}

} // namespace

// Letters count within one target's table, so the same letter means another format in the other
// target.
const FuzzTarget kTextConfig{"text_config",
                             [](std::string_view input) { run(kTextFormats, input); },
                             [] { return seeds(kTextFormats); }};
const FuzzTarget kXmlConfig{"xml_config", [](std::string_view input) { run(kXmlFormats, input); },
                            [] { return seeds(kXmlFormats); }};

} // namespace kestrix_test
