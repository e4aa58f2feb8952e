#!/usr/bin/env bash
# Checks the links between the README and the pages of docs/: every relative
# link names a file that is there, and every #anchor a heading of that file
# (as GitHub spells a heading's anchor). Links to the web are not followed.
# Run by ctest; prints each broken link and fails when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The anchor GitHub gives a heading: lower case, blanks as hyphens, no other
# punctuation.
anchors_of() { # file
  sed -n 's/^#\{1,6\} //p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

broken=0
for page in README.md docs/*.md; do
  dir=$(dirname "$page")
  # Inline links and images outside code blocks: ](target)
  while IFS= read -r target; do
    [[ $target == http://* || $target == https://* || $target == mailto:* ]] && continue
    file=${target%%#*}
    anchor=""
    [[ $target == *#* ]] && anchor=${target#*#}
    path=$page
    [[ -n $file ]] && path=$dir/$file
    if [[ ! -e $path ]]; then
      echo "$page: link to $target: no $path"
      broken=1
    elif [[ -n $anchor ]] && ! anchors_of "$path" | grep -qxF -- "$anchor"; then
      echo "$page: link to $target: $path has no heading with the anchor #$anchor"
      broken=1
    fi
  done < <(awk '/^```/ { code = !code; next } !code' "$page" | grep -o '](\([^)]*\))' | sed 's/^](//; s/)$//')
done
exit "$broken"
