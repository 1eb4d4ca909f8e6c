# Helpers shared by every layer of the project.

# Warnings as errors apply to our own targets only, never to third-party code.
function(vz_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  # GCC 12 at -O3 reports overlapping copies inside libstdc++'s own string code for plain
  # `"text" + std::string` (GCC bug 105329). Our code avoids that form where it was reported, but
  # any new use would stop the optimised builds (release, and dev, which is optimised as release
  # is) only, so there it stays a warning and is still seen.
  target_compile_options(${target} PRIVATE
    "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release,RelWithDebInfo>>:-Wno-error=restrict>")
endfunction()

# Has moc look at a Qt target's files again whenever the list of them changes. Its build rule knows
# only the files moc read last time, so a class added since (a pull, a new file) would otherwise not be
# looked at until one of those changed, and would not link in a build folder made before it came.
function(vz_moc_new_files target)
  get_target_property(files ${target} SOURCES)
  string(SHA1 listed "${files}")
  if(NOT "${VZ_MOC_FILES_OF_${target}}" STREQUAL "${listed}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    set(VZ_MOC_FILES_OF_${target} "${listed}" CACHE INTERNAL "What moc was last given for ${target}")
  endif()
endfunction()

# One static library per layer, built from every source file in its folder tree.
# QT turns on Qt's meta-object compiler and resource compiler for the layer.
# EXCLUDE names sub-folders that form a layer of their own. PRECOMPILE names the headers most of
# the layer's files include (see vz_precompile).
# Usage: vz_add_layer(<target> <folder> [QT] [EXCLUDE ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]
#                     [PRECOMPILE <header> ...])
function(vz_add_layer target folder)
  cmake_parse_arguments(ARG "QT" "" "EXCLUDE;PUBLIC_LIBS;PRIVATE_LIBS;PRECOMPILE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${folder}/*.cpp" "${folder}/*.c" "${folder}/*.h")
  list(FILTER sources INCLUDE REGEX "\\.(cpp|c)$")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${folder}/${excluded}/")
  endforeach()
  if(NOT sources)
    # A layer whose first sources have not landed yet: nothing to build.
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${folder}/*.h")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER headers EXCLUDE REGEX "^${folder}/${excluded}/")
  endforeach()
  list(APPEND sources ${headers})
  if(ARG_QT)
    file(GLOB_RECURSE resources CONFIGURE_DEPENDS "${folder}/*.qrc")
    list(APPEND sources ${resources})
  endif()
  add_library(${target} STATIC ${sources})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
    vz_moc_new_files(${target})
  endif()
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  target_compile_definitions(${target} PUBLIC VZ_APP_VERSION="${PROJECT_VERSION}")
  vz_apply_warnings(${target})
  vz_precompile(${target} ${ARG_PRECOMPILE})
endfunction()

# Headers that most files of a kind include. A target that names them parses them once, into a
# precompiled header, instead of once for every file; each file still includes what it uses.
set(VZ_PRECOMPILE_STANDARD
  <algorithm> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <string> <string_view> <utility> <vector>)
set(VZ_PRECOMPILE_QT_CORE <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl>)
set(VZ_PRECOMPILE_QT_WIDGETS
  <QApplication> <QHBoxLayout> <QLabel> <QPainter> <QPainterPath> <QVBoxLayout> <QWidget>)

# Precompiles the given headers for `target`. A precompiled header the compiler cannot use is an
# error, not a silently slower build.
# Usage: vz_precompile(<target> <header> ...)
function(vz_precompile target)
  if(ARGN)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()

# What in a test's source shows that it starts a real service.
set(VZ_TEST_STARTS_SERVICES
  "#include \"support/(HeadlessSoundServer|SilentSoundServer|SoundServerTest|PrivateSessionBus|XvfbDisplay)\\.h\"|privateX11|\"dbus-daemon\"|ProgramAsBuilt\\.h")

# How many test files make one compilation (see vz_add_test_folder).
set(VZ_TEST_FILES_PER_COMPILATION 16)

# The test programs of one test folder (and its sub-folders). Every <Name>Test.cpp there is a file
# of tests of one kind, and the files of one kind are linked into one program; CTest still runs
# every test on its own, in a process of its own, by its name <prefix>.<Suite>.<Test>.
#
# Up to VZ_TEST_FILES_PER_COMPILATION files of a program make one compilation, which parses the
# headers they share and instantiates their templates once instead of once a file. So that their
# names stay apart, every test file keeps them in `namespace VZ_TEST_FILE` inside its unnamed
# namespace; the build gives that namespace a name of its own in each file.
#
# A file's kind is its labels. Files named <Name>IntegrationTest.cpp get "integration", all others
# "unit". LABEL_OVERRIDE replaces "unit"; files named <Name>IntegrationTest.cpp or <Name>X11Test.cpp
# keep "integration" beside it. A file that starts a real service (a sound server, an X server, a
# session bus: it includes the support that starts one, asks for a private X display or runs
# dbus-daemon) gets "integration" beside its label whatever its name. The program of a kind is
# <prefix>_<labels>_tests (ui_gui_integration_tests); a file named in ALONE gets one of its own,
# <prefix>_<Name>, for tests that need properties of their own. `vz_test_program` tells which
# program a file is in.
#
# QT turns on the meta-object compiler (for test fakes that are QObjects); ENV adds one environment
# entry (e.g. QT_QPA_PLATFORM=offscreen). Only one: discovered tests receive their properties as a
# flat list, so a second entry would be read as a property name. Paths reach the tests as compile
# definitions of vz_testsupport instead.
# Usage: vz_add_test_folder(<prefix> <folder> LIBS ... [LABEL_OVERRIDE <label>] [QT] [ENV <entry>]
#                           [ALONE <Name> ...])
function(vz_add_test_folder prefix folder)
  cmake_parse_arguments(ARG "QT" "LABEL_OVERRIDE" "LIBS;ENV;ALONE" ${ARGN})
  if(ARG_ENV)
    list(LENGTH ARG_ENV env_count)
    if(env_count GREATER 1)
      message(FATAL_ERROR "vz_add_test_folder takes one ENV entry, got: ${ARG_ENV}")
    endif()
  endif()

  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${folder}/*Test.cpp")
  list(SORT test_sources)
  set(programs "")
  foreach(source IN LISTS test_sources)
    get_filename_component(name "${source}" NAME_WE)
    if(ARG_LABEL_OVERRIDE)
      set(labels "${ARG_LABEL_OVERRIDE}")
    elseif(name MATCHES "IntegrationTest$")
      set(labels integration)
    else()
      set(labels unit)
    endif()
    if(NOT labels STREQUAL "integration")
      file(STRINGS "${source}" service_lines LIMIT_COUNT 1 REGEX "${VZ_TEST_STARTS_SERVICES}")
      if(service_lines OR (ARG_LABEL_OVERRIDE AND name MATCHES "(IntegrationTest|X11Test)$"))
        list(APPEND labels integration)
      endif()
    endif()
    if(name IN_LIST ARG_ALONE)
      set(program "${prefix}_${name}")
    else()
      string(REPLACE ";" "_" kind "${labels}")
      set(program "${prefix}_${kind}_tests")
    endif()
    if(NOT program IN_LIST programs)
      list(APPEND programs ${program})
      set(labels_of_${program} "${labels}")
      set(sources_of_${program} "")
    endif()
    list(APPEND sources_of_${program} "${source}")
    set_property(GLOBAL PROPERTY VZ_TEST_PROGRAM_OF_${name} ${program})
  endforeach()

  foreach(program IN LISTS programs)
    add_executable(${program} ${sources_of_${program}})
    target_link_libraries(${program} PRIVATE ${ARG_LIBS} vz_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    vz_apply_warnings(${program})
    if(ARG_QT)
      set_target_properties(${program} PROPERTIES AUTOMOC ON)
      vz_moc_new_files(${program})
    endif()
    set_target_properties(${program} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${VZ_TEST_FILES_PER_COMPILATION}
      UNITY_BUILD_UNIQUE_ID VZ_TEST_FILE)

    set(labels "${labels_of_${program}}")
    list(GET labels 0 first_label)
    set(properties LABELS "${first_label}")
    if(ARG_ENV)
      list(APPEND properties ENVIRONMENT "${ARG_ENV}")
    endif()
    gtest_discover_tests(${program}
      TEST_PREFIX "${prefix}."
      PROPERTIES ${properties}
      DISCOVERY_TIMEOUT 60)
    list(LENGTH labels label_count)
    if(label_count GREATER 1)
      # A second label cannot pass through the discovery's flat property list: a script that
      # runs after the discovered tests are read sets both.
      set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${program}_labels.cmake")
      file(WRITE "${labels_file}"
        "foreach(vz_test IN LISTS ${program}_TESTS)\n"
        "  set_tests_properties(\"\${vz_test}\" PROPERTIES LABELS \"${labels}\")\n"
        "endforeach()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
    endif()
  endforeach()
endfunction()

# The test program that vz_add_test_folder linked <Name>Test.cpp into, or "" when there is none.
function(vz_test_program out name)
  get_property(program GLOBAL PROPERTY VZ_TEST_PROGRAM_OF_${name})
  set(${out} "${program}" PARENT_SCOPE)
endfunction()
