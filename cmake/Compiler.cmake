# Language level, warnings and sanitizers for every target.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

add_compile_options(
    -Wall -Wextra -Wshadow -Werror -Wno-missing-field-initializers
    # Picture geometry is defined in single precision, one rounding per operation.
    -ffp-contract=off)

# What ships runs on its callers' threads, whose stacks may be as small as 32 KiB, and the libraries below it need most
# of that. A larger frame fails the optimised build; the sanitizers' frames are larger and are left unchecked. The
# tests and the benchmark lift the limit.
if(NOT QZ_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    add_compile_options(-Wframe-larger-than=4096)
endif()

if(QZ_SANITIZE)
    add_compile_options(-O1 -fsanitize=${QZ_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS QZ_SANITIZED)
    add_link_options(-fsanitize=${QZ_SANITIZE})
endif()
if(QZ_BUILD_FUZZERS)
    add_compile_options(-fsanitize=fuzzer-no-link)
    # Thresholds that choose between ways of reading a picture are lowered, so that small inputs take every way.
    add_compile_definitions(QZ_FUZZING)
endif()
