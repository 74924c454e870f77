// libFuzzer's entry points for the target that KESTRIX_FUZZ_TARGET names. If KESTRIX_FUZZ_SEEDS
// names a folder, the program only writes the target's seeds there.

#include "support/files.hpp"
#include "targets/targets.hpp"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>

// libFuzzer supplies this function. It makes the library's usual changes, which the mutator below
// falls back on.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using kestrix_test::FuzzTarget;

// Returns only if the variable names a target. Otherwise it lists the targets and ends the
// process, as a success if the variable is unset and as a failure if the name is unknown.
const FuzzTarget& chosenTarget() {
    const char* name = std::getenv("KESTRIX_FUZZ_TARGET");
    for (const FuzzTarget* target : kestrix_test::kFuzzTargets) {
        if (name != nullptr && std::string_view(name) == target->name)
            return *target;
    }
    for (const FuzzTarget* target : kestrix_test::kFuzzTargets)
        std::cout << target->name << '\n';
    std::exit(name == nullptr ? EXIT_SUCCESS : EXIT_FAILURE);
}

// Changing bytes at random seldom makes an extreme number or moves a whole line, and those are what
// gets deep into a reader of text.

void replaceNumber(std::string& text, std::minstd_rand& random) {
    constexpr const char* kExtremes[] = {"",
                                         "0",
                                         "1",
                                         "2",
                                         "-1",
                                         "11",
                                         "33",
                                         "256",
                                         "65536",
                                         "2147483647",
                                         "2147483648",
                                         "-2147483648",
                                         "1000000000",
                                         "1e300",
                                         "-1e300",
                                         "1e-320",
                                         "inf",
                                         "nan",
                                         "9223372036854775807"};
    // The text must not be empty, as its size is the divisor. The search begins at a random place
    // and does not wrap round, so it may find no digit and change nothing.
    const std::size_t start = text.find_first_of("0123456789", random() % text.size());
    if (start != std::string::npos) {
        // Digits and dots are replaced but a sign before them stays. If the number ends the text,
        // the length wraps to a huge value, which replace cuts at the end.
        text.replace(start, text.find_first_not_of("0123456789.", start) - start,
                     kExtremes[random() % std::size(kExtremes)]);
    }
}

void copyOrRemoveLine(std::string& text, std::minstd_rand& random) {
    // If no line break comes before the chosen place, npos + 1 wraps to 0, the start of the text.
    // Long lines are chosen more often.
    const auto anyLineStart = [&] { return text.rfind('\n', random() % text.size()) + 1; };
    const std::size_t start = anyLineStart();
    // A last line without a line break is taken up to the end of the text. A text with no line
    // break at all gives an empty line and stays as it is.
    const std::string line = text.substr(start, text.find('\n', start) + 1 - start);
    if (random() % 2 == 0)
        text.insert(anyLineStart(), line);
    else
        text.erase(start, line.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Choosing here stops a run with a wrong name before any input is tried.
    const FuzzTarget& target = chosenTarget();
    if (const char* folder = std::getenv("KESTRIX_FUZZ_SEEDS")) {
        for (int number = 0; const std::string& seed : target.seeds())
            kestrix_test::writeFile(folder + ("/seed" + std::to_string(++number)), seed);
        // Ending here keeps libFuzzer from starting to fuzz.
        std::exit(EXIT_SUCCESS);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The environment is read for the first input only.
    static const FuzzTarget& target = chosenTarget();
    target.run({reinterpret_cast<const char*>(data), size});
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    // Of five choices, two go to libFuzzer, two replace a number and one copies or removes a line.
    // Empty input goes to libFuzzer too, since the others divide by its size.
    const auto choice = random() % 5;
    if (size == 0 || choice < 2)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::string text(reinterpret_cast<const char*>(data), size);
    (choice < 4 ? replaceNumber : copyOrRemoveLine)(text, random);
    // The text may have outgrown the buffer; copy cuts it at maxSize and returns the length
    // written.
    return text.copy(reinterpret_cast<char*>(data), maxSize);
}
