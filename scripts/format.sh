#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted as .clang-format
# says, and names each file that is not. With --apply, formats them instead.
#
#   bash scripts/format.sh            # check; exit status 1 when a file is off
#   bash scripts/format.sh --apply    # rewrite the files that are off
set -uo pipefail
cd "$(dirname "$0")/.."

apply=0
[ "${1:-}" = --apply ] && apply=1

# The version the file was written for (Debian 12's); another may lay out a
# few lines differently.
format=$(command -v clang-format-14 || command -v clang-format) || {
    echo "format: clang-format is not installed (Debian package clang-format)"
    exit 1
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find app ui services families widgets engine model tests tools fuzz bench \
                              -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi

off=()
for file in "${files[@]}"; do
    if ! "$format" --style=file "$file" | cmp -s - "$file"; then
        off+=("$file")
    fi
done

if ((apply)); then
    for file in "${off[@]}"; do
        "$format" --style=file -i "$file"
    done
    echo "format: ${#off[@]} of ${#files[@]} files rewritten"
    exit 0
fi
if ((${#off[@]})); then
    echo "format: ${#off[@]} of ${#files[@]} files are off format (bash scripts/format.sh --apply mends them):"
    printf '  %s\n' "${off[@]}"
    exit 1
fi
echo "format: ${#files[@]} files, all as .clang-format says"
