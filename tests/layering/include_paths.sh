#!/usr/bin/env bash
# The include roots hold the layers apart only for includes by their path
# from a root ("screen/windows.h"): one relative to the including file
# ("windows.h", "../screen/windows.h") is found next to it and would get
# around them. This fails on any such include under src/.
#
#   include_paths.sh SOURCE_DIR
set -euo pipefail
cd "$1"
bad=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src --include='*.h' --include='*.cpp' |
  grep -vE '#[[:space:]]*include[[:space:]]*"(console|support|screen|scan)/([A-Za-z0-9_]+/)*[A-Za-z0-9_]+\.h"' ||
  true)
if [ -n "$bad" ]; then
  echo "Includes not by their path from an include root:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "every include under src/ names its path from a root"
