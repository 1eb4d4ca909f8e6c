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
# Usage: vz_add_layer(<target> <folder> [QT] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(vz_add_layer target folder)
  cmake_parse_arguments(ARG "QT" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${folder}/*.cpp" "${folder}/*.c" "${folder}/*.h")
  list(FILTER sources INCLUDE REGEX "\\.(cpp|c)$")
  if(NOT sources)
    # A layer whose first sources have not landed yet: nothing to build.
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${folder}/*.h")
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

# Every <Name>Test.cpp in a test folder (and its sub-folders) becomes its own executable, registered with CTest.
# Files named <Name>IntegrationTest.cpp get the label "integration", all others "unit".
# QT turns on the meta-object compiler (for test fakes that are QObjects); ENV adds environment
# entries (e.g. QT_QPA_PLATFORM=offscreen).
# Usage: vz_add_test_folder(<prefix> <folder> LIBS ... [LABEL_OVERRIDE <label>] [QT] [ENV ...])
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
    gtest_discover_tests(${target}
      TEST_PREFIX "${prefix}."
      PROPERTIES LABELS "${label}" ENVIRONMENT "VZ_SOURCE_DIR=${PROJECT_SOURCE_DIR};VZ_BINARY_DIR=${PROJECT_BINARY_DIR};${ARG_ENV}"
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
