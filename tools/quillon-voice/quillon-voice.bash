# Bash completion for quillon-voice. The options come from the program's own --help and the
# preset names from its --list-presets, so they follow the program installed.
_quillon_voice()
{
    local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD - 1]}"
    local program="${COMP_WORDS[0]}"
    local -a words=()
    COMPREPLY=()

    case "$prev" in
        --preset)
            # Names are the first column, up to a run of two spaces.
            local quote="" name
            [[ "$cur" == [\"\']* ]] && quote="${cur:0:1}" && cur="${cur:1}"
            while IFS= read -r name; do
                [[ "$name" == "$cur"* ]] || continue
                if [[ -n "$quote" ]]; then
                    COMPREPLY+=("$name")
                else
                    COMPREPLY+=("$(printf '%q' "$name")")
                fi
            done < <("$program" --list-presets 2>/dev/null | sed -E 's/  .*//')
            return
            ;;
        --target) words=(podcast ebu-r128 streaming audiobook) ;;
        --format) words=(wav rf64 w64 aiff caf flac ogg opus mp3) ;;
        --leveler) words=(on off) ;;
        --bits) words=(16 24 32) ;;
        --bitrate) words=(32 40 48 56 64 80 96 112 128 160 192 224 256 320) ;;
        -d | --out-dir | --base)
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --picture)
            _quillon_voice_files png
            return
            ;;
        -o | --output | --state | --save-state | --inputs)
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        --rate | --quality | --tag | --loudness | --true-peak | --max-limiting | --echo | --noise | --clarity | \
            --deess | --punch | --out | -j | --jobs | --shard)
            return
            ;;
    esac
    if ((${#words[@]})); then
        mapfile -t COMPREPLY < <(compgen -W "${words[*]}" -- "$cur")
    elif [[ "$cur" == -* ]]; then
        # Option lines in --help are indented by four spaces; their tags end at a run of two spaces;
        # an optional value ("[=PERCENT]") is left out.
        mapfile -t words < <("$program" --help 2>/dev/null |
            awk '/^    -/ { sub(/^ +/, ""); sub(/  .*/, ""); gsub(/,/, ""); gsub(/\[=[A-Z]+\]/, "")
                           for (i = 1; i <= NF; i++) if ($i ~ /^-/) print $i }')
        mapfile -t COMPREPLY < <(compgen -W "${words[*]}" -- "$cur")
    else
        _quillon_voice_files 'wav|rf64|w64|aiff|aif|aifc|caf|flac|ogg|opus|mp3|au'
    fi
}

# Completes folders, and files whose extension (in lower or upper case) is one of the alternatives.
_quillon_voice_files()
{
    local cur="${COMP_WORDS[COMP_CWORD]}" extglob
    extglob="$(shopt -p extglob)"
    shopt -s extglob
    compopt -o filenames
    mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X "!*.@($1|${1^^})" -- "$cur")
    eval "$extglob"
}

complete -F _quillon_voice quillon-voice
