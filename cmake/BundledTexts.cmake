# The engine's licence and the third-party notices are the system's own texts: the LGPL 2.1 that
# Debian ships and the copyright files of the packages the program links. They are gathered at every
# build (so a package upgrade reaches the next build) into the build tree and compiled into the
# resources of tolvarind_core; nothing of them is kept in the repository. A text whose source is
# missing is left out of the resources, and the licences page says so.

set(TOLVARIND_ENGINE_LICENSE_SOURCE /usr/share/common-licenses/LGPL-2.1
    CACHE FILEPATH "The libVLC licence text bundled with the program")
set(TOLVARIND_COPYRIGHT_ROOT /usr/share/doc
    CACHE PATH "Where the Debian copyright files of the linked packages are read")
find_program(TOLVARIND_DPKG_QUERY dpkg-query)
mark_as_advanced(TOLVARIND_DPKG_QUERY)

set(bundled_texts_dir ${CMAKE_BINARY_DIR}/bundled-texts)
set(bundled_texts_qrc ${bundled_texts_dir}/bundled_texts.qrc)
set(bundled_texts_cpp ${bundled_texts_dir}/qrc_bundled_texts.cpp)

# Runs at every build; it rewrites its outputs only when their contents change, so an unchanged
# system compiles nothing again.
add_custom_target(tolvarind_bundled_texts
    COMMAND ${CMAKE_COMMAND}
            -DLICENSE_SOURCE=${TOLVARIND_ENGINE_LICENSE_SOURCE}
            -DCOPYRIGHT_ROOT=${TOLVARIND_COPYRIGHT_ROOT}
            -DDPKG_QUERY=${TOLVARIND_DPKG_QUERY}
            -DOUTPUT_DIR=${bundled_texts_dir}
            -P ${CMAKE_CURRENT_LIST_DIR}/AssembleBundledTexts.cmake
    BYPRODUCTS ${bundled_texts_qrc}
    COMMENT "Gathering the engine licence and the third-party notices"
    VERBATIM)

# The resource list is written with the texts, since which of them exist is known only at build time;
# the list carries a digest of the contents, so rcc runs again whenever a text changes.
add_custom_command(OUTPUT ${bundled_texts_cpp}
    COMMAND Qt6::rcc --name tolvarind_bundled_texts --output ${bundled_texts_cpp} ${bundled_texts_qrc}
    DEPENDS ${bundled_texts_qrc} tolvarind_bundled_texts
    VERBATIM)
set_source_files_properties(${bundled_texts_cpp} PROPERTIES GENERATED TRUE SKIP_AUTOGEN TRUE)
target_sources(tolvarind_core PRIVATE ${bundled_texts_cpp})
add_dependencies(tolvarind_core tolvarind_bundled_texts)
