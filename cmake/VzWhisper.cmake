# whisper.cpp at a pinned version, fetched at configure time by scripts/fetch-whisper.sh
# (hash-checked) and built from that source. Its source is never committed. Defines the target
# `whisper` (static, with ggml).
#
# It is third-party code, always built optimised and without debug information, so every preset
# that compiles it with the same compiler and flags (dev and release do) shares one build under
# build/_shared/, made at the first configure that needs it. A preset with other flags (the
# sanitizer presets instrument it too) gets a build of its own there.

set(VZ_WHISPER_SHARED_ROOT "${PROJECT_SOURCE_DIR}/build/_shared")
set(VZ_WHISPER_SOURCE_DIR "${VZ_WHISPER_SHARED_ROOT}/whisper.cpp")

# Static, CPU only, portable across x86-64 machines (no -march=native), no extras.
set(vz_whisper_options
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DWHISPER_BUILD_TESTS=OFF
  -DWHISPER_BUILD_EXAMPLES=OFF
  -DWHISPER_BUILD_SERVER=OFF
  -DWHISPER_CURL=OFF
  -DWHISPER_SDL2=OFF
  -DWHISPER_FATAL_WARNINGS=OFF
  -DWHISPER_ALL_WARNINGS=OFF
  -DGGML_NATIVE=OFF
  -DGGML_FATAL_WARNINGS=OFF
  -DGGML_ALL_WARNINGS=OFF
  -DGGML_CCACHE=OFF
  -DGGML_OPENMP=OFF
  -DGGML_BLAS=OFF)

# What makes two builds interchangeable: the source, the compilers, their flags and the options.
string(SHA256 vz_whisper_key
  "${VZ_WHISPER_SOURCE_DIR};${CMAKE_C_COMPILER};${CMAKE_C_COMPILER_VERSION};${CMAKE_CXX_COMPILER};${CMAKE_CXX_COMPILER_VERSION};${CMAKE_C_FLAGS};${CMAKE_CXX_FLAGS};${vz_whisper_options}")
string(SUBSTRING "${vz_whisper_key}" 0 16 vz_whisper_key)
set(vz_whisper_build "${VZ_WHISPER_SHARED_ROOT}/whisper-build-${vz_whisper_key}")
set(vz_whisper_done "${vz_whisper_build}/.built")

file(MAKE_DIRECTORY "${VZ_WHISPER_SHARED_ROOT}")
# Two presets configured at once must not fetch or build into the same folder together.
file(LOCK "${VZ_WHISPER_SHARED_ROOT}/.lock" GUARD FILE TIMEOUT 3600 RESULT_VARIABLE vz_whisper_lock)
if(NOT vz_whisper_lock EQUAL 0)
  message(FATAL_ERROR "Could not lock ${VZ_WHISPER_SHARED_ROOT}/.lock: ${vz_whisper_lock}")
endif()

execute_process(
  COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-whisper.sh" "${VZ_WHISPER_SOURCE_DIR}"
  RESULT_VARIABLE vz_whisper_fetch_result)
if(NOT vz_whisper_fetch_result EQUAL 0)
  message(FATAL_ERROR "Fetching whisper.cpp failed (scripts/fetch-whisper.sh).")
endif()

if(NOT EXISTS "${vz_whisper_done}")
  message(NOTICE "Building whisper.cpp into ${vz_whisper_build} (once for every preset with these flags)...")
  cmake_host_system_information(RESULT vz_cores QUERY NUMBER_OF_LOGICAL_CORES)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${VZ_WHISPER_SOURCE_DIR}" -B "${vz_whisper_build}" -G "${CMAKE_GENERATOR}"
      "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
      "-DCMAKE_C_FLAGS=${CMAKE_C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
      ${vz_whisper_options}
    OUTPUT_VARIABLE vz_whisper_output ERROR_VARIABLE vz_whisper_output
    RESULT_VARIABLE vz_whisper_result)
  if(vz_whisper_result EQUAL 0)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" --build "${vz_whisper_build}" --parallel ${vz_cores}
        --target whisper ggml ggml-base ggml-cpu
      OUTPUT_VARIABLE vz_whisper_output ERROR_VARIABLE vz_whisper_output
      RESULT_VARIABLE vz_whisper_result)
  endif()
  if(NOT vz_whisper_result EQUAL 0)
    message(FATAL_ERROR "Building whisper.cpp failed:\n${vz_whisper_output}")
  endif()
  file(TOUCH "${vz_whisper_done}")
endif()
file(LOCK "${VZ_WHISPER_SHARED_ROOT}/.lock" RELEASE)

# The libraries in link order, each needing the ones after it.
add_library(vz_whisper_ggml_base STATIC IMPORTED GLOBAL)
set_target_properties(vz_whisper_ggml_base PROPERTIES
  IMPORTED_LOCATION "${vz_whisper_build}/ggml/src/libggml-base.a"
  INTERFACE_LINK_LIBRARIES "Threads::Threads;m")
add_library(vz_whisper_ggml_cpu STATIC IMPORTED GLOBAL)
set_target_properties(vz_whisper_ggml_cpu PROPERTIES
  IMPORTED_LOCATION "${vz_whisper_build}/ggml/src/libggml-cpu.a"
  INTERFACE_LINK_LIBRARIES "vz_whisper_ggml_base")
add_library(vz_whisper_ggml STATIC IMPORTED GLOBAL)
set_target_properties(vz_whisper_ggml PROPERTIES
  IMPORTED_LOCATION "${vz_whisper_build}/ggml/src/libggml.a"
  INTERFACE_LINK_LIBRARIES "vz_whisper_ggml_cpu;vz_whisper_ggml_base;${CMAKE_DL_LIBS}")
add_library(whisper STATIC IMPORTED GLOBAL)
set_target_properties(whisper PROPERTIES
  IMPORTED_LOCATION "${vz_whisper_build}/src/libwhisper.a"
  INTERFACE_LINK_LIBRARIES "vz_whisper_ggml"
  INTERFACE_COMPILE_DEFINITIONS "GGML_USE_CPU"
  # An imported target's headers count as system headers: they raise no warnings in ours.
  INTERFACE_INCLUDE_DIRECTORIES "${VZ_WHISPER_SOURCE_DIR}/include;${VZ_WHISPER_SOURCE_DIR}/ggml/include")
