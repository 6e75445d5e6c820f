#!/usr/bin/env bash
# Checks the bash completion of korvo: it is sourced as bash-completion loads
# it, a stand-in korvo on PATH lists the effects, and each row of the table
# below is a command line whose completions must be exactly the ones given.
#   tst_bash_completion.sh COMPLETION_FILE
set -u

completion=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: the catalogue's names hold spaces and signs, and one name is
# shell text that must never run.
mkdir "$work/bin" "$work/files" "$work/files/sub dir"
cat >"$work/bin/korvo" <<EOF
#!/bin/sh
echo "\$*" >>"$work/calls"
[ "\$1" = effects ] || exit 2
printf '%s\n' 'Tape Echo' 'Tolvane + IR Loader' 'IR Loader + EQ' 'Vinyl-Wah' \
    'Basic IR Loader' '\$(touch ran)' '\`touch ran\`'
EOF
chmod +x "$work/bin/korvo"
touch "$work/files/cab.wav" "$work/files/ROOM.WAV" "$work/files/preset.txt"
PATH="$work/bin:$PATH"
cd "$work/files" || exit 1

# shellcheck source=/dev/null
source "$completion" || exit 1

failures=0
# Each row: what it checks; the words on the line, the last one being
# completed, separated by |; the completions expected, sorted, separated by |.
while IFS=';' read -r what words expected; do
    [[ -z $what || $what == \#* ]] && continue
    IFS='|' read -r -a COMP_WORDS <<<"$words"
    # A trailing | means the word being completed is empty.
    [[ $words == *'|' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _korvo korvo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [[ $got != "$expected" ]]; then
        echo "FAIL: $what: [$words] gave [$got], expected [$expected]"
        ((failures++))
    else
        echo "PASS: $what"
    fi
done <<'TABLE'
every command;korvo|;backup|devices|effect|effects|erase|help|load|load-ir|save|set|settings|upgrade|upload
commands by prefix;korvo|lo;load|load-ir
a command after an option's value;korvo|--serial|KV000001|up;upgrade|upload
a command after a flag;korvo|--json|e;effect|effects|erase
help names the commands;korvo|help|up;upgrade|upload
global options;korvo|--d;--dry-run
options of load;korvo|load|x.txt|--;--dry-run|--help|--json|--port|--serial|--store|--upload-first|--version|--virtual-pedal|--yes
the firmware option of upgrade;korvo|upgrade|--f;--firmware
banks;korvo|upload|Tape Echo|--bank|;1|2|3
banks after =;korvo|upload|x|--bank|=;1|2|3
a bank after = by prefix;korvo|upload|x|--bank|=|2;2
firmware images;korvo|upgrade|--firmware|;1|2|3|4|5
an effect with a space;korvo|upload|Tape;Tape Echo
an effect typed with an escaped space;korvo|upload|Tape\ E;Tape Echo
an effect typed in double quotes;korvo|upload|"IR L;IR Loader + EQ
an effect typed in single quotes;korvo|load-ir|'Tol;Tolvane + IR Loader
an effect after the bank option;korvo|upload|--bank|2|V;Vinyl-Wah
shell text in a name stays text;korvo|upload|$;$(touch ran)
shell text in backquotes stays text;korvo|upload|`;`touch ran`
nothing after the effect;korvo|upload|Tape Echo|;
a WAV file or a folder for load-ir;korvo|load-ir|Basic IR Loader|;ROOM.WAV|cab.wav|sub dir
any file for load;korvo|load|;ROOM.WAV|cab.wav|preset.txt|sub dir
files by prefix for save;korvo|--virtual-pedal|save|p;preset.txt
a folder for backup;korvo|backup|;sub dir
a folder typed with an escaped space;korvo|backup|sub\ ;sub dir
no value for the serial number;korvo|--serial|;
TABLE

[[ -e $work/files/ran ]] && { echo "FAIL: an effect name was run as a command"; ((failures++)); }
# Only the effect list may be asked of the program while completing.
if grep -vx effects "$work/calls"; then
    echo "FAIL: the completion ran korvo with other arguments"
    ((failures++))
fi

((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "all passed"
