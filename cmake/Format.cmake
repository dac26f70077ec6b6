# `format` rewrites the rooms' C and C++ sources with clang-format (the style is .clang-format at
# the top); `format-check` only lists what `format` would change and fails then. Both are for
# people: no build or test depends on them.
find_program(IDVERA_CLANG_FORMAT NAMES clang-format clang-format-14)
if(IDVERA_CLANG_FORMAT)
    foreach(mode format check)
        set(target format)
        if(mode STREQUAL check)
            set(target format-check)
        endif()
        add_custom_target(${target}
            COMMAND ${CMAKE_COMMAND} -DCLANG_FORMAT=${IDVERA_CLANG_FORMAT} -DROOT=${CMAKE_SOURCE_DIR} -DMODE=${mode}
                    -P ${CMAKE_SOURCE_DIR}/cmake/RunClangFormat.cmake
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            USES_TERMINAL VERBATIM)
    endforeach()
endif()
