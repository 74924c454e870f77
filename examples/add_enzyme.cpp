// Adds an enzyme to a server's `enzymes` file. Its other lines and comments stay as they are.
//
// Usage: add_enzyme ENZYMES-FILE TITLE CUTS-AFTER [NOT-BEFORE]
// For instance: add_enzyme config/enzymes Arg-C R P

#include <kestrix/kestrix.hpp>

#include <cstdlib>
#include <iostream>

using namespace zentavo;

namespace {

int fail(const std::string& reason) {
    std::cerr << reason << '\n';
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5)
        return fail("Usage: add_enzyme ENZYMES-FILE TITLE CUTS-AFTER [NOT-BEFORE]");
    const char* title = argv[2];

    zv_enzymefile file(argv[1]);
    if (!file.isValid())
        return fail(file.getLastErrorString());

    zv_enzyme enzyme;
    enzyme.setTitle(title);
    enzyme.addCutter(zv_enzyme::CTERM_CUTTER, argv[3], argc == 5 ? argv[4] : "");
    if (zv_errs problems; !enzyme.verifyEnzyme(&problems))
        return fail(problems.getLastErrorString());

    if (!file.updateEnzymeByName(title, enzyme))
        file.appendEnzyme(&enzyme);
    file.save_file(); // replaces the file in one step, or leaves it as it was
    if (!file.isValid())
        return fail(file.getLastErrorString());

    for (int i = 0; i < file.getNumberOfEnzymes(); ++i)
        std::cout << file.getEnzymeByNumber(i)->getTitle() << '\n';
}
