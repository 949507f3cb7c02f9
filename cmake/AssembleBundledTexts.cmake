# cmake -P script, run at build time by BundledTexts.cmake.
# In:  LICENSE_SOURCE, COPYRIGHT_ROOT, DPKG_QUERY (may be empty), OUTPUT_DIR.
# Out: OUTPUT_DIR/libVLC-License.txt and OUTPUT_DIR/ThirdParty-Notices.txt when their sources exist,
#      and OUTPUT_DIR/bundled_texts.qrc listing the ones written.

cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${OUTPUT_DIR})

set(license_name libVLC-License.txt)
set(notices_name ThirdParty-Notices.txt)

# Writes a file only when its contents differ, so an unchanged text keeps its time stamp.
function(write_if_changed path contents)
  set(pending ${path}.pending)
  file(WRITE ${pending} "${contents}")
  file(COPY_FILE ${pending} ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${pending})
endfunction()

function(package_version package out)
  set(version "")
  if(DPKG_QUERY)
    execute_process(COMMAND ${DPKG_QUERY} -W -f=\${Version} ${package}
                    OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      set(version "")
    endif()
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

set(resources "")
set(digest_input "")

# The engine's licence.
if(EXISTS ${LICENSE_SOURCE} AND NOT IS_DIRECTORY ${LICENSE_SOURCE})
  file(READ ${LICENSE_SOURCE} license_text)
  write_if_changed(${OUTPUT_DIR}/${license_name} "${license_text}")
  list(APPEND resources ${license_name})
  string(APPEND digest_input "${license_text}")
else()
  message(STATUS "Engine licence not found at ${LICENSE_SOURCE}: the licences page will say it is unavailable")
  file(REMOVE ${OUTPUT_DIR}/${license_name})
endif()

# The components the program links, each with the Debian packages that install it. Packages of one
# component usually share one copyright file; identical files are written once under all their names.
# One entry per component: its title, "|", then its packages separated by spaces.
set(components
    "libVLC, the playback engine|libvlc5 libvlccore9"
    "Qt 6 base: Core, Gui, Widgets, Network, D-Bus, Concurrent|libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libqt6concurrent6"
    "Qt 6 Multimedia, with its GStreamer backend plugin|libqt6multimedia6"
    "Qt 6 SVG|libqt6svg6"
    "GStreamer, used by the Qt Multimedia backend|libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 libgstreamer-gl1.0-0"
    "SQLite|libsqlite3-0"
    "QCoro|libqcoro6core0 libqcoro6network0 libqcoro6dbus0")

set(rule "================================================================================")
set(sections "")
set(found_any FALSE)
foreach(component IN LISTS components)
  string(FIND "${component}" "|" bar)
  string(SUBSTRING "${component}" 0 ${bar} title)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${component}" ${after} -1 packages)
  separate_arguments(packages UNIX_COMMAND "${packages}")
  set(hashes "")
  foreach(package IN LISTS packages)
    set(copyright ${COPYRIGHT_ROOT}/${package}/copyright)
    if(NOT EXISTS ${copyright})
      continue()
    endif()
    file(SHA256 ${copyright} hash)
    if(NOT hash IN_LIST hashes)
      list(APPEND hashes ${hash})
      set(file_of_${hash} ${copyright})
      set(packages_of_${hash} "")
    endif()
    package_version(${package} version)
    if(version)
      list(APPEND packages_of_${hash} "${package} ${version}")
    else()
      list(APPEND packages_of_${hash} "${package}")
    endif()
  endforeach()
  if(NOT hashes)
    message(STATUS "No copyright file for ${title} under ${COPYRIGHT_ROOT}: left out of the notices")
    continue()
  endif()
  foreach(hash IN LISTS hashes)
    file(READ ${file_of_${hash}} copyright_text)
    list(JOIN packages_of_${hash} ", " names)
    string(APPEND sections "${rule}\n${title}\nDebian packages: ${names}\nFrom ${file_of_${hash}}\n${rule}\n\n")
    string(APPEND sections "${copyright_text}")
    if(NOT copyright_text MATCHES "\n$")
      string(APPEND sections "\n")
    endif()
    string(APPEND sections "\n")
  endforeach()
  set(found_any TRUE)
endforeach()

if(found_any)
  set(notices "Third-party components of TolvarindIPTV\n\n")
  string(APPEND notices "TolvarindIPTV uses the following libraries as the system installs them. Each section below "
                        "reproduces the Debian copyright file of the packages named in its header; the licence texts "
                        "those files refer to are in /usr/share/common-licenses.\n\n")
  string(APPEND notices "${sections}")
  write_if_changed(${OUTPUT_DIR}/${notices_name} "${notices}")
  list(APPEND resources ${notices_name})
  string(APPEND digest_input "${notices}")
else()
  file(REMOVE ${OUTPUT_DIR}/${notices_name})
endif()

string(SHA256 digest "${digest_input}")
set(qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<!-- contents ${digest} -->\n<qresource prefix=\"/\">\n")
foreach(resource IN LISTS resources)
  string(APPEND qrc "  <file>${resource}</file>\n")
endforeach()
string(APPEND qrc "</qresource>\n</RCC>\n")
write_if_changed(${OUTPUT_DIR}/bundled_texts.qrc "${qrc}")
