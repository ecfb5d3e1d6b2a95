#!/usr/bin/env bash
# Holds the documents to what they say. Usage:
#   documents.sh statuses|format
#   documents.sh recipes|examples path/to/roomgauge
# statuses: the manual page's EXIT STATUS list says, row for row, what the
#   README's table of exit statuses says (the README is the one list).
# recipes: the command line of each recipe of docs/usage.md (systemd, the
#   container's entry point, the CI step, the Ansible task), taken from the
#   document and run against the program with an amount and a directory that
#   give a known status: 0, 250 and 15.
# format: the testing document's command that finds sources out of format,
#   run as written (clang-format 14, Debian 12's, in a git checkout; elsewhere
#   skipped with status 77, as another version formats otherwise).
# examples: the POSIX shell examples of the README and docs/usage.md, run as
#   written, give what the program answers for their arguments.
# A program of another architecture runs under ROOMGAUGE_RUNNER, as in the
# end-to-end script. Every run is bounded in time.
#
# The documents' command lines are matched and run as written, unexpanded.
# shellcheck disable=SC2016
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=$1
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# section FILE HEADING: the lines of FILE from HEADING to the next heading of
# its level.
section() {
    awk -v heading="$2" '
        $0 == heading { inside = 1; print; next }
        inside && /^#+ / && index($0, "#") == 1 && length($1) <= length(substr(heading, 1, index(heading, " ") - 1)) { exit }
        inside { print }' "$1"
}

# block TEXT FIRST: the fenced block of TEXT whose first line is FIRST.
block() {
    awk -v first="$2" '
        /^```/ { if (inside) exit; open = !open; opened = open; next }
        opened { opened = 0; inside = $0 == first }
        inside { print }' <<<"$1"
}

if [[ $check == statuses ]]; then
    # The README's rows as the page writes them: the meaning as a sentence,
    # then "Message: ..." unless there is none.
    expected=$(section "$root/README.md" "## Exit status" | awk -F ' *[|] *' '
        /^[|]/ && $2 != "Status" && $2 !~ /^-/ {
            gsub(/`/, "", $3); gsub(/`/, "", $4)
            print ".It " $2
            text = toupper(substr($3, 1, 1)) substr($3, 2) "."
            if ($4 != "none") text = text " Message: " $4 "."
            print text
        }')
    # The page's list: each ".It" row with its text lines joined.
    actual=$(sed -n '/^\.Sh EXIT STATUS$/,/^\.El$/p' "$root/docs/roomgauge.1" | awk '
        /^\.It / { if (text != "") print text; print; text = ""; next }
        /^\.(El|Bl|Sh)/ { next }
        { text = text == "" ? $0 : text " " $0 }
        END { if (text != "") print text }' | sed 's/\\(dq/"/g; s/\\&//g; s/\\e/\\/g')
    [[ -n $expected ]] || fail "no table of exit statuses in README.md"
    if [[ $actual != "$expected" ]]; then
        fail "the manual page's EXIT STATUS is not the README's table:"
        diff <(echo "$expected") <(echo "$actual")
    fi
    [[ $failed == 0 ]] && echo "the manual page's exit statuses are the README's"
    exit "$failed"
fi

if [[ $check == format ]]; then
    line=$(section "$root/docs/testing.md" "## Development" | sed -n 's/^ *\(git ls-files .* --dry-run -Werror\)$/\1/p')
    [[ -n $line ]] || { echo "FAILED: no format check in docs/testing.md"; exit 1; }
    if ! clang-format --version 2>/dev/null | grep -q 'version 14\.' || ! git -C "$root" rev-parse 2>/dev/null; then
        echo "notice: skipped: no clang-format 14 or no git checkout"
        exit 77
    fi
    (cd "$root" && bash -e -o pipefail -c "$line") || fail "$line"
    [[ $failed == 0 ]] && echo "every source is in the format of .clang-format"
    exit "$failed"
fi

prog=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/room"
# roomgauge on the PATH: the program under test.
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${ROOMGAUGE_RUNNER:-}" "$prog" >"$work/bin/roomgauge"
chmod +x "$work/bin/roomgauge"
export PATH=$work/bin:$PATH

# status COMMAND...: the exit status, bounded in time.
status() {
    timeout 20 "$@" >"$work/out" 2>"$work/err"
    echo $?
}

if [[ $check == recipes ]]; then
    recipes=$(section "$root/docs/usage.md" "## Recipes")
    # one WHAT LINES: the one command line a recipe gives.
    one() {
        [[ -n $2 && $2 != *$'\n'* ]] || fail "the $1 recipe has no one command line: '$2'"
        printf '%s' "$2"
    }
    systemd=$(one systemd "$(sed -n 's/^ExecStartPre=//p' <<<"$recipes")")
    ci=$(one CI "$(sed -n 's/^ *run: //p' <<<"$recipes")")
    ansible=$(one Ansible "$(sed -n 's/^ *ansible.builtin.command: //p' <<<"$recipes")")
    entry=$(block "$recipes" '#!/bin/sh')
    [[ $entry == *roomgauge* ]] || fail "the entry point script has no roomgauge line"
    # with AMOUNT DIR TEXT: TEXT with the program, amount and directory of its
    # first roomgauge command line replaced.
    with() {
        sed -E "0,/(\/[^ ]*\/)?roomgauge [^ ]+ [^ ]+/s##$work/bin/roomgauge $1 $2#" <<<"$3"
    }
    for known in "0 $work/room 0" "18446744073709551615 $work/room 250" "1 $work/room/missing 15"; do
        read -r amount dir want <<<"$known"
        # systemd and Ansible's command module split the line into words
        # themselves: no shell.
        read -r -a words <<<"$(with "$amount" "$dir" "$systemd")"
        got=$(status "${words[@]}")
        [[ $got == "$want" ]] || fail "systemd, $amount MB of $dir: $got, not $want"
        read -r -a words <<<"$(with "$amount" "$dir" "$ansible")"
        got=$(status "${words[@]}")
        [[ $got == "$want" ]] || fail "Ansible, $amount MB of $dir: $got, not $want"
        # The CI step's shell, with the job's directory in its variable.
        got=$(GITHUB_WORKSPACE=$dir status bash -e -c "$(with "$amount" '"$GITHUB_WORKSPACE"' "$ci")")
        [[ $got == "$want" ]] || fail "CI step, $amount MB of $dir: $got, not $want"
        # The entry point starts its command only when there is room, and
        # says the status when there is not.
        with "$amount" "$dir" "$entry" >"$work/entrypoint.sh"
        got=$(status sh "$work/entrypoint.sh" echo started)
        if [[ $want == 0 ]]; then
            [[ $got == 0 && $(cat "$work/out") == started ]] ||
                fail "entry point, $amount MB of $dir: $got, $(cat "$work/out" "$work/err")"
        else
            if [[ $got != 1 || -s $work/out ]] || ! grep -q "status $want" "$work/err"; then
                fail "entry point, $amount MB of $dir: $got, $(cat "$work/out" "$work/err")"
            fi
        fi
    done
    [[ $failed == 0 ]] && echo "each recipe's command line gives 0, 250 and 15 as it should"
    exit "$failed"
fi

if [[ $check == examples ]]; then
    examples=$(section "$root/docs/usage.md" "## Examples")
    # The README's one-line example: the status, or that there was room.
    readme=$(block "$(section "$root/README.md" "## Synopsis")" 'if roomgauge 500 /srv/data; then echo "enough room"; else echo "status $?"; fi')
    [[ -n $readme ]] || fail "the README's example is not found"
    want=$(status roomgauge 500 /srv/data)
    [[ $want == 0 ]] && want="enough room" || want="status $want"
    bash -c "$readme" >"$work/out" 2>&1
    [[ $(cat "$work/out") == "$want" ]] || fail "the README's example says '$(cat "$work/out")', not '$want'"
    # The case of the statuses.
    script=$(block "$examples" 'if roomgauge 500 /srv/data; then')
    [[ -n $script ]] || fail "the example of the statuses is not found"
    case $(status roomgauge 500 /srv/data) in
        0) want="enough room" ;;
        250) want="less than 500 MB free" ;;
        15) want="/srv/data does not exist" ;;
        *) want="could not check" ;;
    esac
    bash -c "$script" >"$work/out" 2>&1
    [[ $(cat "$work/out") == "$want" ]] || fail "the example of the statuses says '$(cat "$work/out")', not '$want'"
    # An unset directory checks / instead, in either way of writing it; the
    # guard stops before the program runs.
    root_status=$(status roomgauge 500 /)
    while IFS= read -r line; do
        got=$(status env -u DIR bash -c "$line")
        [[ $got == "$root_status" ]] || fail "'$line' with DIR unset: $got, not that of / ($root_status)"
    done < <(block "$examples" 'roomgauge 500 "$DIR"     # DIR unset or empty: checks / instead')
    guard=$(block "$examples" 'roomgauge 500 "${DIR:?the target directory is not set}"')
    [[ -n $guard ]] || fail "the guarded example is not found"
    got=$(status env -u DIR bash -c "$guard")
    if [[ $got == 0 ]] || ! grep -q "the target directory is not set" "$work/err"; then
        fail "the guard let an unset DIR through: $got, $(cat "$work/err")"
    fi
    got=$(DIR=$work/room/missing status bash -c "$guard")
    [[ $got == 15 ]] || fail "the guarded example with a missing DIR: $got, not 15"
    [[ $failed == 0 ]] && echo "the shell examples answer as the program does"
    exit "$failed"
fi

echo "documents.sh: unknown check $check" >&2
exit 2
