# ccache and lld where present: CI runs on the developer's machine, so the cache survives between runs.
# Not for fuzz builds: through ccache clang no longer matches the coverage list against our source paths.
find_program(PIOMEGA_CCACHE ccache)
if(PIOMEGA_CCACHE AND NOT PIOMEGA_FUZZ)
    set(CMAKE_C_COMPILER_LAUNCHER "${PIOMEGA_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${PIOMEGA_CCACHE}")
endif()

find_program(PIOMEGA_LLD ld.lld)
if(PIOMEGA_LLD)
    add_link_options(-fuse-ld=lld)
endif()

if(PIOMEGA_TSAN)
    add_compile_options(-fsanitize=thread -g)
    add_link_options(-fsanitize=thread)
endif()

# Fuzzing: the whole tree gets the address and undefined-behaviour checks, but only our own sources get coverage
# feedback (instrumenting JUCE too slows libFuzzer a hundredfold). Undefined behaviour stops the run like a crash, so
# a finding fails it instead of scrolling past.
if(PIOMEGA_FUZZ)
    # The list names the source root as the compiler sees the files (absolute paths). Clang reads its patterns as
    # regular expressions with * for any text (newer versions as globs); a backslash makes a character plain in both.
    string(REGEX REPLACE "([][.+?*^$(){}|\\])" "\\\\\\1" PIOMEGA_COVERAGE_ROOT "${CMAKE_SOURCE_DIR}")
    configure_file(${CMAKE_SOURCE_DIR}/fuzz/coverage-allowlist.txt.in ${CMAKE_BINARY_DIR}/fuzz-coverage-allowlist.txt
                   @ONLY)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fsanitize-coverage-allowlist=${CMAKE_BINARY_DIR}/fuzz-coverage-allowlist.txt)
    add_link_options(-fsanitize=address,undefined)
    add_compile_definitions(PIOMEGA_FUZZ_INCOMING_QUEUE_CAPACITY=16)
endif()
