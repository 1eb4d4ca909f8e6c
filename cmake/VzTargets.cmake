# Helpers shared by every layer of the project.

# Warnings as errors apply to our own targets only, never to third-party code.
function(vz_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  # GCC 12 at -O3 reports overlapping copies inside libstdc++'s own string code for plain
  # `"text" + std::string` (GCC bug 105329). Our code avoids that form where it was reported, but
  # any new use would stop the release build only, so there it stays a warning and is still seen.
  target_compile_options(${target} PRIVATE
    "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-error=restrict>")
endfunction()

# One static library per layer, built from every source file in its folder tree.
# QT turns on Qt's meta-object compiler and resource compiler for the layer.
# EXCLUDE names sub-folders that form a layer of their own.
# Usage: vz_add_layer(<target> <folder> [QT] [EXCLUDE ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(vz_add_layer target folder)
  cmake_parse_arguments(ARG "QT" "" "EXCLUDE;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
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
  endif()
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  target_compile_definitions(${target} PUBLIC VZ_APP_VERSION="${PROJECT_VERSION}")
  vz_apply_warnings(${target})
endfunction()

# What in a test's source shows that it starts a real service.
set(VZ_TEST_STARTS_SERVICES
  "#include \"support/(HeadlessSoundServer|SilentSoundServer|SoundServerTest|PrivateSessionBus|XvfbDisplay)\\.h\"|privateX11|\"dbus-daemon\"|ProgramAsBuilt\\.h")

# Every <Name>Test.cpp in a test folder (and its sub-folders) becomes its own executable, registered with CTest.
# Files named <Name>IntegrationTest.cpp get the label "integration", all others "unit". LABEL_OVERRIDE
# replaces "unit"; files named <Name>IntegrationTest.cpp or <Name>X11Test.cpp keep "integration"
# beside it. A file that starts a real service (a sound server, an X server, a session bus: it
# includes the support that starts one, asks for a private X display or runs dbus-daemon) gets
# "integration" beside its label whatever its name.
# QT turns on the meta-object compiler (for test fakes that are QObjects); ENV adds one environment
# entry (e.g. QT_QPA_PLATFORM=offscreen). Only one: discovered tests receive their properties as a
# flat list, so a second entry would be read as a property name. Paths reach the tests as compile
# definitions of vz_testsupport instead.
# Usage: vz_add_test_folder(<prefix> <folder> LIBS ... [LABEL_OVERRIDE <label>] [QT] [ENV <entry>])
function(vz_add_test_folder prefix folder)
  cmake_parse_arguments(ARG "QT" "LABEL_OVERRIDE" "LIBS;ENV" ${ARGN})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${folder}/*Test.cpp")
  foreach(source IN LISTS test_sources)
    get_filename_component(name "${source}" NAME_WE)
    set(target "${prefix}_${name}")
    add_executable(${target} "${source}")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} vz_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    vz_apply_warnings(${target})
    if(ARG_QT)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
    if(ARG_LABEL_OVERRIDE)
      set(label "${ARG_LABEL_OVERRIDE}")
    elseif(name MATCHES "IntegrationTest$")
      set(label integration)
    else()
      set(label unit)
    endif()
    file(STRINGS "${source}" service_lines LIMIT_COUNT 1 REGEX "${VZ_TEST_STARTS_SERVICES}")
    set(also_integration FALSE)
    if(NOT label STREQUAL "integration" AND
       (service_lines OR (ARG_LABEL_OVERRIDE AND name MATCHES "(IntegrationTest|X11Test)$")))
      set(also_integration TRUE)
    endif()
    set(properties LABELS "${label}")
    if(ARG_ENV)
      list(LENGTH ARG_ENV env_count)
      if(env_count GREATER 1)
        message(FATAL_ERROR "vz_add_test_folder takes one ENV entry, got: ${ARG_ENV}")
      endif()
      list(APPEND properties ENVIRONMENT "${ARG_ENV}")
    endif()
    gtest_discover_tests(${target}
      TEST_PREFIX "${prefix}."
      PROPERTIES ${properties}
      DISCOVERY_TIMEOUT 60)
    if(also_integration)
      # A second label cannot pass through the discovery's flat property list: a script that
      # runs after the discovered tests are read sets both.
      set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
      file(WRITE "${labels_file}"
        "foreach(vz_test IN LISTS ${target}_TESTS)\n"
        "  set_tests_properties(\"\${vz_test}\" PROPERTIES LABELS \"${label};integration\")\n"
        "endforeach()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
    endif()
  endforeach()
endfunction()
