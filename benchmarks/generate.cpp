// Writes a made-up search for the benchmark.
//
// Usage: benchmark_generate SHAPE SIZE FILE
//        benchmark_generate methods FILE
// FILE is a text results file, or a results database if it ends in ".vxq" (".sql" or ".sql.gz":
// the script that a server sends for one). The shapes are those of support/generated_search.hpp:
// typical, family, protein, reporter and precursor. "methods" writes FILE as a quantitation
// configuration file with the methods of the reporter and precursor searches.

#include "support/files.hpp"
#include "support/generated_search.hpp"
#include "support/results_database_writer.hpp"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "methods") {
        kestrix_test::writeFile(argv[2], kestrix_test::generatedQuantitationMethods());
        return 0;
    }
    const std::optional<kestrix_test::Search> search =
        argc == 4 ? kestrix_test::generatedSearch(argv[1], std::stoi(argv[2])) : std::nullopt;
    if (!search) {
        std::cerr
            << "Usage: benchmark_generate typical|family|protein|reporter|precursor SIZE FILE\n"
               "       benchmark_generate methods FILE\n";
        return 1;
    }
    kestrix_test::writeSearch(std::string(argv[3]), *search);
}
