# Makes one C++ program of the ```cpp blocks of a Markdown page, so that the build compiles them as
# a reader would copy them. A block that defines main is a program by itself. The others are read
# as one page of code, as the README tells a reader to put them together: they follow on from each
# other in one function body, so that a block sees the names of the blocks before it, and a name
# that two blocks declare fails the page as it would fail the reader. Both kinds start after the
# library's header, the standard headers that the guides use and `using namespace zentavo;`.
#
# Usage: awk -v output=page.cpp -f snippets.awk page.md

BEGIN {
    code = "#include <kestrix/kestrix.hpp>\n"
    code = code "#include <chrono>\n#include <fstream>\n#include <iostream>\n#include <string>\n"
    code = code "#include <sstream>\n#include <thread>\n#include <vector>\n"
    code = code "using namespace zentavo;\n"
    code = code "[[maybe_unused]] static int runPage() {\n"
}

/^```cpp[[:space:]]*$/ {
    inside = 1
    first = FNR + 1
    text = ""
    next
}

inside && /^```[[:space:]]*$/ {
    inside = 0
    located = "#line " first " \"" FILENAME "\"\n" text
    if (text ~ /int main\(/) {
        programs = programs located
    } else {
        code = code located
    }
    next
}

inside { text = text $0 "\n" }

END {
    code = code "return 0;\n}\n"
    if (programs != "")
        code = code programs
    else
        code = code "int main() { return runPage(); }\n"
    printf "%s", code > output
}
