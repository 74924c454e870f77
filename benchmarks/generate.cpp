// Writes a made-up search for the benchmark.
//
// Usage: benchmark_generate SHAPE SIZE FILE
// FILE is a text results file, or a results database if it ends in ".vxq" (".sql" or ".sql.gz":
// the script that a server sends for one).
//   typical   SIZE spectra, half of them significant, and a fifth as many proteins in families
//   family    one family of SIZE proteins
//   protein   one protein with SIZE matches
//   reporter  as "typical", quantified by a 10-plex reporter method whose ions every spectrum has

#include "support/generated_search.hpp"
#include "support/results_database_writer.hpp"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    const std::optional<kestrix_test::Search> search =
        argc == 4 ? kestrix_test::generatedSearch(argv[1], std::stoi(argv[2])) : std::nullopt;
    if (!search) {
        std::cerr << "Usage: benchmark_generate typical|family|protein|reporter SIZE FILE\n";
        return 1;
    }
    kestrix_test::writeSearch(std::string(argv[3]), *search);
}
