# Language level, warnings, and the tools that speed a build up when they are installed.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-Wall -Wextra)
# A fused multiply-add rounds differently, and scores must not depend on the processor.
add_compile_options(-ffp-contract=off)
# Lets the compiler inline the library's calls to itself.
add_compile_options(-fno-semantic-interposition)
# Initialisers leave members out on purpose.
add_compile_options(-Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 sees overlapping copies in ordinary std::string concatenation (its bug 105329).
    add_compile_options(-Wno-restrict)
endif()

find_program(KESTRIX_CCACHE ccache)
if(KESTRIX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${KESTRIX_CCACHE})
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold KESTRIX_HAVE_MOLD)
if(KESTRIX_HAVE_MOLD)
    add_link_options(-fuse-ld=mold)
endif()
