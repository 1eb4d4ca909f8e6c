# whisper.cpp at a pinned version, fetched at configure time into the build tree by
# scripts/fetch-whisper.sh (hash-checked) and built as part of this project. Its source is
# never committed. Defines the target `whisper` (static, with ggml).

set(VZ_WHISPER_SOURCE_DIR "${CMAKE_BINARY_DIR}/_deps/whisper.cpp")

execute_process(
  COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-whisper.sh" "${VZ_WHISPER_SOURCE_DIR}"
  RESULT_VARIABLE vz_whisper_fetch_result)
if(NOT vz_whisper_fetch_result EQUAL 0)
  message(FATAL_ERROR "Fetching whisper.cpp failed (scripts/fetch-whisper.sh).")
endif()

# Static, CPU only, portable across x86-64 machines (no -march=native), no extras.
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_CURL OFF CACHE BOOL "" FORCE)
set(WHISPER_SDL2 OFF CACHE BOOL "" FORCE)
set(WHISPER_FATAL_WARNINGS OFF CACHE BOOL "" FORCE)
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
set(GGML_FATAL_WARNINGS OFF CACHE BOOL "" FORCE)
set(GGML_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
set(GGML_CCACHE OFF CACHE BOOL "" FORCE)
set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
set(GGML_BLAS OFF CACHE BOOL "" FORCE)

# EXCLUDE_FROM_ALL: only what we link gets built. SYSTEM: its headers raise no warnings in ours.
add_subdirectory("${VZ_WHISPER_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/whisper.cpp-build"
  EXCLUDE_FROM_ALL SYSTEM)
