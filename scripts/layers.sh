#!/usr/bin/env bash
# Checks that the program's folders include only downwards: a file may include
# from its own folder and the folders below it, never from one above. Prints
# every include that points up and exits with 1 when there is one.
#
#   bash scripts/layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Top down.
layers=(app ui commissioning services families widgets engine model)

rank() {
    local i
    for i in "${!layers[@]}"; do
        [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }
    done
    echo -1
}

bad=0
checked=0
for layer in "${layers[@]}"; do
    own=$(rank "$layer")
    while IFS= read -r -d '' file; do
        checked=$((checked + 1))
        # The forms name their custom widgets' headers too.
        while IFS= read -r target; do
            to=$(rank "${target%%/*}")
            if ((to >= 0 && to < own)); then
                echo "$file includes $target: ${target%%/*}/ is above $layer/"
                bad=1
            fi
        done < <(grep -ohE '^#include "[a-z]+/[^"]+"|<header>[a-z]+/[^<]+</header>' "$file" |
                 sed -E 's/^#include "([^"]+)"/\1/; s#<header>([^<]+)</header>#\1#')
    done < <(find "$layer" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.ui' \) -print0)
done
if ((bad)); then
    exit 1
fi
echo "layers: $checked files, every include points down (${layers[*]})"
