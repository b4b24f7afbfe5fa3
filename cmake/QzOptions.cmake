# Build options shared by every folder.
option(QZ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QZ_TSAN "Build with ThreadSanitizer (the tests labelled tsan)" OFF)
option(QZ_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(QZ_BENCH "Build the benchmarks" ON)
option(QZ_TESTS "Build the tests" ON)

add_compile_options(-Wall -Wextra)

if(QZ_SANITIZE OR QZ_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QZ_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(QZ_FUZZ)
  # Coverage instrumentation for everything a fuzz target links.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
