#!/usr/bin/env bash
# Fails when the source tree breaks one of its layout rules, and names every offending line.
# Each rule is one grep over the tracked sources; add a rule as one more `rule` call below.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

# rule <message> <grep -E pattern> <path>...: the pattern must match no line of the paths.
rule() {
  local message="$1" pattern="$2"
  shift 2
  local hits
  hits="$(git ls-files -z -- "$@" | xargs -0 -r grep -nE -- "$pattern" || true)"
  if [ -n "$hits" ]; then
    echo "$message" >&2
    printf '%s\n' "$hits" | sed 's/^/  /' >&2
    status=1
  fi
}

# The application layer has no widgets: nothing under src/app reaches up into src/ui.
rule "src/app includes src/ui (dependencies point downwards only):" \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]ui/' 'src/app/*.cpp' 'src/app/*.h'

# The application model's own file stays a facade over its areas: it builds and wires them and
# forwards to them. It reads and writes no files and holds no texts of its own.
rule "src/app/model/AppModel.cpp works on the library's files or holds texts (move it into an area):" \
  '(m_fileStore|fileStore\(\))->(load|save|delete|rename)|[^A-Za-z_]inLanguage\(' 'src/app/model/AppModel.cpp'
# The areas of the application model stand on their own: each reaches the rest of the program
# through its own host or the areas it is handed, so only the model's own files include its header,
# and the model keeps no friends.
rule "a file under src/app/model other than the model's own includes AppModel.h (give the area a host):" \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]app/model/AppModel\.h[">]' \
  ':(glob)src/app/model/**' ':(exclude)src/app/model/AppModel.h' ':(exclude)src/app/model/AppModel.cpp'
rule "src/app/model declares a friend class (reach the area through its interface):" \
  '^[[:space:]]*friend[[:space:]]+class[[:space:]]' 'src/app/model/*.h' 'src/app/model/*.cpp'

# The folders of src/core from the lowest to the highest: a folder includes only itself and the
# folders before it, so core has no arrow up (memo/codex and memo/opencode belong to memo).
core_order=(base text theme json records library process memo)
for ((i = 0; i < ${#core_order[@]}; i++)); do
  higher=("${core_order[@]:i+1}")
  if [ "${#higher[@]}" -gt 0 ]; then
    alternatives="$(IFS='|'; echo "${higher[*]}")"
    rule "src/core/${core_order[i]} includes a higher folder of src/core (order: ${core_order[*]}):" \
      "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]core/(${alternatives})/" \
      "src/core/${core_order[i]}/*.cpp" "src/core/${core_order[i]}/*.h"
  fi
done
unlisted="$(git ls-files -- 'src/core/*/*' | cut -d/ -f3 | sort -u | grep -vxF -f <(printf '%s\n' "${core_order[@]}") || true)"
if [ -n "$unlisted" ]; then
  echo "src/core has folders missing from the order in this script: $unlisted" >&2
  status=1
fi

# src/app has no include loop, neither between its files (a class's .h and .cpp count as one) nor
# between its folders. tsort names the members of each loop it finds.
app_includes() {
  git ls-files -z -- 'src/app/*.cpp' 'src/app/*.h' | xargs -0 -r grep -oHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/[^"]+"' |
    sed -E 's|^src/([^:]+):.*"(app/[^"]+)"$|\1 \2|'
}
loops() {
  local found
  found="$( (tsort >/dev/null) 2>&1 || true)"
  printf '%s' "$found" | grep -v 'input contains a loop' | sed -E 's/^tsort: //' | sort -u || true
}
file_loops="$(app_includes | sed -E 's/\.(h|cpp)( |$)/\2/g' | awk '$1 != $2' | loops)"
if [ -n "$file_loops" ]; then
  echo "src/app has an include loop between these files:" >&2
  printf '%s\n' "$file_loops" | sed 's/^/  /' >&2
  status=1
fi
folder_loops="$(app_includes | sed -E 's|^(app/[^/]+)/[^ ]+ (app/[^/]+)/.*$|\1 \2|' | awk '$1 != $2' | loops)"
if [ -n "$folder_loops" ]; then
  echo "src/app has an include loop between these folders:" >&2
  printf '%s\n' "$folder_loops" | sed 's/^/  /' >&2
  status=1
fi

# A few test files make one compilation, so each keeps its names in a namespace of its own, which
# the build names apart for every file: `namespace VZ_TEST_FILE` inside the file's unnamed one.
unwrapped="$(git ls-files -z -- ':(glob)tests/**/*Test.cpp' | xargs -0 -r grep -L '^namespace VZ_TEST_FILE {$' || true)"
if [ -n "$unwrapped" ]; then
  echo "These test files do not keep their names in 'namespace VZ_TEST_FILE { ... }':" >&2
  printf '%s\n' "$unwrapped" | sed 's/^/  /' >&2
  status=1
fi

facade_limit=800
facade_lines="$(wc -l < src/app/model/AppModel.cpp)"
if [ "$facade_lines" -gt "$facade_limit" ]; then
  echo "src/app/model/AppModel.cpp has $facade_lines lines, more than $facade_limit: move the work into an area." >&2
  status=1
fi

exit "$status"
