# Build types:
#   Default  optimised, assertions on (the everyday and CI build)
#   Asan     AddressSanitizer + UndefinedBehaviorSanitizer, engine memory pools off
#   Tsan     ThreadSanitizer
#   Fuzz     clang with libFuzzer; fuzz targets become real fuzzers
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Default CACHE STRING "Build type" FORCE)
endif()
set(CMAKE_CONFIGURATION_TYPES Default Asan Tsan Fuzz)

set(CMAKE_C_FLAGS_DEFAULT   "-O2")
set(CMAKE_CXX_FLAGS_DEFAULT "-O2")

set(_san_addr "-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined")
set(CMAKE_C_FLAGS_ASAN   "${_san_addr}")
set(CMAKE_CXX_FLAGS_ASAN "${_san_addr}")
set(CMAKE_EXE_LINKER_FLAGS_ASAN "-fsanitize=address,undefined")

set(_san_thread "-O1 -g -fno-omit-frame-pointer -fsanitize=thread")
set(CMAKE_C_FLAGS_TSAN   "${_san_thread}")
set(CMAKE_CXX_FLAGS_TSAN "${_san_thread}")
set(CMAKE_EXE_LINKER_FLAGS_TSAN "-fsanitize=thread")

set(_san_fuzz "-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined")
set(CMAKE_C_FLAGS_FUZZ   "${_san_fuzz}")
set(CMAKE_CXX_FLAGS_FUZZ "${_san_fuzz}")
set(CMAKE_EXE_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined")

if(CMAKE_BUILD_TYPE STREQUAL "Asan" OR CMAKE_BUILD_TYPE STREQUAL "Fuzz")
  # Pools hide overflows from the sanitizer; every block goes to the C heap.
  add_compile_definitions(PRISMVALE_NO_POOLS=1)
endif()
