# Shared build settings for every room.
add_library(idvera_warnings INTERFACE)
target_compile_options(idvera_warnings INTERFACE
    -Wall -Wextra -Wformat=2 -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${IDVERA_WERROR}>:-Werror>)

if(IDVERA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    # The sanitizer (Debug) build keeps the code free of warnings: any warning of any target there,
    # rooms, tools, tests and benchmarks alike, stops the build.
    add_compile_options(-Werror)
    add_link_options(-fsanitize=address,undefined)
endif()

# idvera_room(NAME SOURCES... [LIBS ...]) : a room's static library with its own include path.
function(idvera_room name)
    cmake_parse_arguments(R "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${R_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${R_LIBS} PRIVATE idvera_warnings)
endfunction()

# Fuzz builds (clang only): every room gets coverage for libFuzzer and the sanitizers; the targets
# themselves link the fuzzer's main (fuzz/CMakeLists.txt).
if(IDVERA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "IDVERA_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
