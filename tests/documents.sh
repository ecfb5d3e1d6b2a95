#!/usr/bin/env bash
# Holds the documents to what they say. Usage:
#   documents.sh statuses|format
#   documents.sh recipes path/to/roomgauge path/to/split_line
#   documents.sh examples path/to/roomgauge
# statuses: the manual page's EXIT STATUS list says, row for row, what the
#   README's table of exit statuses says (the README is the one list), and
#   its DIAGNOSTICS quote the messages of tests/messages.
# recipes: each recipe of docs/usage.md taken from the document and run,
#   with an amount and a directory that give a known status (0, 250 and 15),
#   by its own tool where this machine has it: the systemd unit (verified by
#   systemd-analyze, its ExecStartPre= line run as systemd runs it), the
#   container (built and started by buildah), the CI steps (GitHub's and
#   GitLab's shells, and without their variable), the Ansible task
#   (ansible-playbook, and under --check), and the PowerShell example's
#   command line (as Start-Process joins it and the Windows program splits
#   it, by split_line).
# format: the testing document's command that finds sources out of format,
#   run as written (clang-format 14, Debian 12's, in a git checkout; elsewhere
#   skipped with status 77, as another version formats otherwise).
# examples: the POSIX shell examples of the README and docs/usage.md, run as
#   written, give what the program answers for their arguments.
# Failures and skips are counted by the shared harness (tests/harness.sh).
# A program of another architecture runs under ROOMGAUGE_RUNNER, as in the
# end-to-end script. Every run is bounded in time.
#
# The documents' command lines are matched and run as written, unexpanded.
# shellcheck disable=SC2016
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=$1
# shellcheck source=tests/harness.sh
. "$root/tests/harness.sh"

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
    # DIAGNOSTICS quotes every message the Linux program writes, caption
    # and text, as tests/messages holds them (CODE, DIR and REASON for the
    # figures), each in a literal block of its own.
    messages=$root/tests/messages
    expected=$(for message in "usage-caption usage" "error-caption not-absolute" \
        "error-caption query-failed query-failed-reason"; do
        for part in $message; do cat "$messages/$part.txt"; done
        echo "--"
    done | sed 's/{code}/CODE/; s/{dir}/DIR/; s/{reason}/REASON/')
    actual=$(sed -n '/^\.Sh DIAGNOSTICS$/,/^\.Sh /p' "$root/docs/roomgauge.1" | awk '
        /^\.Bd -literal/ { inside = 1; next }
        /^\.Ed/ { inside = 0; print "--"; next }
        inside { print }' | sed 's/\\e/\\/g; s/\\&//g')
    if [[ $actual != "$expected" ]]; then
        fail "the manual page's DIAGNOSTICS are not the program's messages:"
        diff <(echo "$expected") <(echo "$actual")
    fi
    [[ $failed == 0 ]] && echo "the manual page's exit statuses are the README's, its diagnostics the messages"
    exit $((failed != 0))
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
    exit $((failed != 0))
fi

prog=$(realpath "$2")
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
    split_line=$3
    # missing WHAT TOOL: the recipe WHAT cannot run here without TOOL, which
    # scripts/setup.sh installs (under CI that is a failure).
    missing() {
        skip_row "the $1 recipe by its tool: no $2 (scripts/setup.sh installs it)" yes
    }
    recipes=$(section "$root/docs/usage.md" "## Recipes")
    examples=$(section "$root/docs/usage.md" "## Examples")
    # one WHAT LINES: the one command line a recipe gives.
    one() {
        [[ -n $2 && $2 != *$'\n'* ]] || fail "the $1 recipe has no one command line: '$2'"
        printf '%s' "$2"
    }
    unit=$(block "$recipes" '[Service]')
    systemd=$(one systemd "$(sed -n 's/^ExecStartPre=//p' <<<"$unit")")
    github=$(one "GitHub CI" "$(sed -n 's/^ *run: //p' <<<"$recipes")")
    gitlab=$(one "GitLab CI" "$(block "$recipes" 'room:' | sed -n 's/^ *- //p')")
    playbook_task=$(block "$recipes" '- name: Check the room in /var/lib/myapp')
    ansible=$(one Ansible "$(sed -n 's/^ *ansible.builtin.command: //p' <<<"$playbook_task")")
    [[ $ansible == "roomgauge "* ]] || fail "the Ansible task's command is not a roomgauge line: $ansible"
    dockerfile=$(block "$recipes" 'COPY --chmod=755 roomgauge entrypoint.sh /usr/local/bin/')
    [[ -n $dockerfile ]] || fail "the Dockerfile of the container recipe is not found"
    entry=$(block "$recipes" '#!/bin/sh')
    [[ $entry == *roomgauge* ]] || fail "the entry point script has no roomgauge line"
    # The PowerShell example's elements, as PowerShell reads single-quoted
    # strings ('' is a quote).
    arguments=$(sed -n "s/^\$p = Start-Process roomgauge.exe -ArgumentList \(.*\) -Wait -PassThru$/\1/p" <<<"$examples")
    elements=()
    while [[ $arguments =~ ^\'(([^\']|\'\')*)\'(,\ *(.*))?$ ]]; do
        elements+=("${BASH_REMATCH[1]//\'\'/\'}")
        arguments=${BASH_REMATCH[4]}
    done
    if ((${#elements[@]} != 2)) || [[ -n $arguments ]]; then
        fail "the PowerShell example's -ArgumentList is not read"
    fi
    # with_amount AMOUNT TEXT: TEXT with the program and the amount of its
    # first roomgauge command line replaced; with AMOUNT DIR TEXT: the
    # directory too.
    with_amount() {
        sed -E "0,/(\/[^ ]*\/)?roomgauge [^ ]+/s##$work/bin/roomgauge $1#" <<<"$2"
    }
    with() {
        sed -E "0,/(\/[^ ]*\/)?roomgauge [^ ]+ [^ ]+/s##$work/bin/roomgauge $1 $2#" <<<"$3"
    }
    # powershell_line ELEMENT...: the command line Start-Process makes of the
    # elements (joined by blanks, as they are), split by the Windows
    # program's rules; one argument a line.
    powershell_line() {
        local IFS=' '
        "$split_line" "roomgauge.exe $*" | tr '\0' '\n'
    }

    # systemd: the unit as systemd-analyze verify reads it, its programs
    # here; then its ExecStartPre= line as systemd runs it, ${VAR} as one word
    # of the environment (the directory the unit names, made by systemd).
    state=$(sed -n 's/^StateDirectory=//p' <<<"$unit")
    [[ -n $state ]] || fail "the systemd unit names no StateDirectory="
    if command -v systemd-analyze >/dev/null; then
        printf '#!/bin/sh\nexit 0\n' >"$work/bin/myapp"
        chmod +x "$work/bin/myapp"
        sed -E "s#^(ExecStartPre=)/usr/bin/roomgauge #\1$work/bin/roomgauge #; s#^(ExecStart=)/usr/bin/myapp#\1$work/bin/myapp#" \
            <<<"$unit" >"$work/myapp.service"
        verify=$(cd "$work" && timeout 60 systemd-analyze verify --man=no ./myapp.service 2>&1) ||
            fail "systemd-analyze verify on the unit: $verify"
        [[ -z $verify ]] || fail "systemd-analyze verify on the unit says: $verify"
    else
        missing systemd systemd-analyze
    fi

    # Ansible: the task in a play on three names for this machine, one for
    # each known answer, run by ansible-playbook, and run again under --check;
    # the oneline callback gives each host's outcome and result.
    if command -v ansible-playbook >/dev/null; then
        mkdir "$work/ansible"
        {
            echo '[rooms]'
            echo "enough amount=0 dir=$work/room"
            echo "short amount=18446744073709551615 dir=$work/room"
            echo "missing amount=1 dir=$work/room/missing"
            echo '[rooms:vars]'
            echo 'ansible_connection=local'
            echo 'ansible_python_interpreter=/usr/bin/python3'
        } >"$work/ansible/hosts"
        {
            printf -- '- hosts: rooms\n  gather_facts: false\n  tasks:\n'
            with '{{ amount }}' '{{ dir }}' "$playbook_task" | sed 's/^/    /'
        } >"$work/ansible/play.yml"
        for mode in "" --check; do
            HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp ANSIBLE_STDOUT_CALLBACK=oneline \
                ANSIBLE_INVENTORY_UNPARSED_WARNING=false LC_ALL=C.UTF-8 \
                timeout 120 ansible-playbook $mode -i "$work/ansible/hosts" "$work/ansible/play.yml" \
                </dev/null >"$work/ansible/out" 2>"$work/ansible/err"
            play_status=$?
            # Each host's status as the task saw it, and whether the play
            # failed it.
            got=$(python3 -c '
import json, sys
seen = {}
for line in open(sys.argv[1]):
    # "HOST | OUTCOME => RESULT" or "HOST | OUTCOME | rc=N | ..."
    host, _, rest = line.partition(" | ")
    if " => " in rest:
        outcome, _, result = rest.partition(" => ")
        seen[host] = (outcome, json.loads(result).get("rc"))
    else:
        fields = rest.split(" | ")
        rc = [int(f[3:]) for f in fields if f.startswith("rc=")]
        seen[host] = (fields[0], rc[0] if rc else None)
for host in ("enough", "short", "missing"):
    outcome, rc = seen.get(host, ("absent", None))
    print(host, rc, "failed" if outcome.startswith("FAILED") else outcome.lower())' "$work/ansible/out" 2>&1)
            want="enough 0 success"$'\n'"short 250 failed"$'\n'"missing 15 failed"
            [[ $got == "$want" && $play_status == 2 ]] ||
                fail "Ansible${mode:+ under $mode} (status $play_status):"$'\n'"$got"$'\n'"$(cat "$work/ansible/err")"
        done
    else
        missing Ansible ansible-playbook
    fi

    # The container: the image built by buildah (chroot isolation, no
    # engine) from the recipe's Dockerfile over a static shell, the build
    # context's files of mode 644, and started as its configuration says, with
    # the command that shows it started.
    container=
    if [[ -z $dockerfile ]]; then
        :
    elif ! command -v buildah >/dev/null; then
        missing container buildah
    elif [[ ! -x /bin/busybox ]] || ! file -b /bin/busybox | grep -q 'statically linked'; then
        missing container "static /bin/busybox (busybox-static)"
    elif [[ -n ${ROOMGAUGE_RUNNER:-} ]]; then
        echo "notice: the container recipe is run on this machine's programs only: the image's program would need ${ROOMGAUGE_RUNNER}"
    elif ! file -b "$prog" | grep -q 'statically linked'; then
        echo "notice: the container recipe is run on static programs only: this one needs shared libraries"
    elif [[ $(id -u) != 0 ]]; then
        skip_row "the container recipe by buildah: not root (chroot isolation mounts)" yes
    else
        container=1
        buildah=(buildah --root "$work/storage" --runroot "$work/run" --storage-driver vfs)
        mkdir "$work/image"
        install -m 755 /bin/busybox "$work/image/busybox"
        install -m 644 "$prog" "$work/image/roomgauge"
        { printf 'FROM scratch\nCOPY busybox /bin/sh\n'; printf '%s\n' "$dockerfile"; } >"$work/image/Dockerfile"
    fi

    for known in "0 $work/room 0" "18446744073709551615 $work/room 250" "1 $work/room/missing 15"; do
        read -r amount dir want <<<"$known"
        # systemd splits the line into words itself: no shell.
        read -r -a words <<<"$(with_amount "$amount" "$systemd")"
        words=("${words[@]//\$\{STATE_DIRECTORY\}/$dir}")
        got=$(STATE_DIRECTORY=$dir status "${words[@]}")
        [[ $got == "$want" ]] || fail "systemd's ExecStartPre=, $amount MB of $dir: $got, not $want"
        # Each CI step in the job's shell, with its directory in its variable.
        got=$(GITHUB_WORKSPACE=$dir status bash --noprofile --norc -e -o pipefail -c "$(with_amount "$amount" "$github")")
        [[ $got == "$want" ]] || fail "GitHub step, $amount MB of $dir: $got, not $want"
        got=$(CI_PROJECT_DIR=$dir status sh -e -c "$(with_amount "$amount" "$gitlab")")
        [[ $got == "$want" ]] || fail "GitLab step, $amount MB of $dir: $got, not $want"
        # The PowerShell example's command line, its directory one with a
        # blank in it, as the Windows program splits it.
        mkdir -p "$work/my room"
        ps_dir="$work/my room${dir#"$work/room"}"
        mapfile -t words < <(powershell_line "${elements[0]/500/$amount}" "${elements[1]/d:\\my data/$ps_dir}")
        got=$(status roomgauge "${words[@]}")
        [[ $got == "$want" ]] || fail "PowerShell, $amount MB of '$ps_dir' (arguments ${words[*]}): $got, not $want"
        # The entry point starts its command only when there is room, and
        # says the status when there is not: as a script here, then in its
        # image with the volume at /data (none where the directory is
        # missing).
        with "$amount" "$dir" "$entry" >"$work/entrypoint.sh"
        runs=(script)
        if [[ -n $container ]]; then
            runs+=(container)
            with_amount "$amount" "$entry" | sed "s#$work/bin/roomgauge#roomgauge#" >"$work/image/entrypoint.sh"
            chmod 644 "$work/image/entrypoint.sh"
            "${buildah[@]}" bud -q --isolation chroot -t "roomgauge-recipe-$want" "$work/image" >"$work/build.log" 2>&1 ||
                fail "buildah bud: $(cat "$work/build.log")"
            mapfile -t start < <("${buildah[@]}" inspect --type image \
                --format '{{range .OCIv1.Config.Entrypoint}}{{println .}}{{end}}' "roomgauge-recipe-$want")
            ((${#start[@]})) || fail "the image has no entry point"
            volume=()
            [[ -d $dir ]] && volume=(-v "$dir:/data")
            ctr=$("${buildah[@]}" from -q "roomgauge-recipe-$want")
        fi
        for run in "${runs[@]}"; do
            if [[ $run == script ]]; then
                got=$(status sh "$work/entrypoint.sh" echo started)
            else
                got=$(status "${buildah[@]}" run --isolation chroot "${volume[@]}" "$ctr" -- \
                    "${start[@]}" /bin/sh -c 'echo started')
            fi
            if [[ $want == 0 ]]; then
                [[ $got == 0 && $(cat "$work/out") == started ]] ||
                    fail "entry point ($run), $amount MB of $dir: $got, $(cat "$work/out" "$work/err")"
            else
                if [[ $got != 1 || -s $work/out ]] || ! grep -q "status $want" "$work/err"; then
                    fail "entry point ($run), $amount MB of $dir: $got, $(cat "$work/out" "$work/err")"
                fi
            fi
        done
        [[ -z $container ]] || "${buildah[@]}" rm "$ctr" >/dev/null
    done

    # The directory with a blank arrives whole, and a missing variable stops
    # the CI step before the program runs, with a message.
    mapfile -t words < <(powershell_line "${elements[@]}")
    [[ ${words[*]} == "500 d:\\my data" && ${#words[@]} == 2 ]] ||
        fail "the PowerShell example's directory is split: ${#words[@]} arguments, ${words[*]}"
    for step in "GITHUB_WORKSPACE bash $github" "CI_PROJECT_DIR sh $gitlab"; do
        read -r variable shell line <<<"$step"
        got=$(status env -u "$variable" "$shell" -e -c "$(with_amount 0 "$line")")
        if [[ $got == 0 ]] || ! grep -q "$variable" "$work/err"; then
            fail "the CI step with $variable unset: $got, $(cat "$work/err")"
        fi
    done
    [[ $failed == 0 ]] && echo "each recipe, run by its tool where it is here, gives 0, 250 and 15 as it should"
    exit $((failed != 0))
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
    exit $((failed != 0))
fi

echo "documents.sh: unknown check $check" >&2
exit 2
