#!/usr/bin/env bash
# Fails on an include that runs upward between the library's folders. Each folder may include
# its own files and those of the folders listed before it; nothing includes window but app.
set -euo pipefail
cd "$(dirname "$0")/../raravu_rarive"

ORDER=(core platform cities time settings programme audio computer process window)

status=0
for ((i = 0; i < ${#ORDER[@]}; i++)); do
  folder=${ORDER[$i]}
  allowed=" ${ORDER[*]:0:$((i + 1))} "
  while IFS=: read -r file line used; do
    if [[ "$allowed" != *" $used "* ]]; then
      echo "upward include: raravu_rarive/$file:$line uses $used/"
      status=1
    fi
  done < <(grep -Hno '#include "raravu_rarive/[a-z_]*/' "$folder"/*.cpp "$folder"/*.h 2>/dev/null |
           sed -E 's#^([^:]*):([0-9]+):.*raravu_rarive/([a-z_]*)/$#\1:\2:\3#')
done
for folder in */; do
  folder=${folder%/}
  [[ " ${ORDER[*]} data " == *" $folder "* ]] || { echo "folder $folder/ is not in the include order"; status=1; }
done
[ $status -eq 0 ] && echo "includes run downward in ${#ORDER[@]} folders"
exit $status
