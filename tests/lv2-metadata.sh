#!/usr/bin/env bash
# Checks the LV2 bundle's Turtle files: they parse strictly (serdi), they validate against the LV2
# vocabularies (sord_validate) apart from the known findings listed below, lv2info shows both
# plug-ins (stereo and mono) with their class, ports and latency port and no blank preset, the
# parameters carry the types and units hosts show, and the plug-in and its UI ask for no host
# feature beyond what the framework's wrapper needs.
# Usage: lv2-metadata.sh BUNDLE URI MONO_URI
set -u
bundle="$(cd "$1" && pwd)" || exit 1
uri="$2"
mono_uri="$3"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in serdi sord_validate lv2info; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
[[ -f "$bundle/manifest.ttl" ]] || { echo "FAIL: no manifest.ttl in $bundle"; exit 1; }

# 1. Every Turtle file parses without lax mode.
for file in "$bundle"/*.ttl; do
    if serdi -i turtle -o ntriples "$file" >/dev/null 2>"$file.serdi.log"; then
        echo "ok: $(basename "$file") parses"
    else
        fail "$(basename "$file") does not parse: $(cat "$file.serdi.log")"
    fi
    rm -f "$file.serdi.log"
done

# 2. Validation against the LV2 vocabularies.
vocab=""
for dir in /usr/lib/x86_64-linux-gnu/lv2 /usr/lib/lv2 /usr/local/lib/lv2; do
    [[ -f "$dir/core.lv2/lv2core.ttl" ]] && { vocab="$dir"; break; }
done
if [[ -z "$vocab" ]]; then
    fail "the LV2 vocabularies (package lv2-dev) are missing"
else
    # The switches carry lv2:portProperty (toggled, enumeration) on their lv2:Parameter descriptions,
    # outside the property's declared domain; hosts read them there to show Off/On, so they stay.
    # Everything else must validate.
    known=()
    for symbol in leveler power; do
        for property in enumeration toggled; do
            known+=("Subject not in domain <http://lv2plug.in/ns/lv2core#Port>|$uri:$symbol|http://lv2plug.in/ns/lv2core#portProperty|http://lv2plug.in/ns/lv2core#$property")
        done
    done
    report="$(sord_validate "$vocab"/*.lv2/*.ttl "$bundle"/*.ttl 2>&1)"
    summary="$(grep -E "^Found [0-9]+ errors|^No errors" <<<"$report" || true)"
    [[ -n "$summary" ]] || fail "sord_validate gave no verdict: $report"
    # One line per error: message|subject|predicate|object, with blank nodes made anonymous.
    errors="$(awk '/^error: /{ if (e != "") print e; e = substr($0, 8); n = 0; next }
                   e != "" && /^ +[^ ]/ { gsub(/^ +/, ""); if ($0 ~ /^b[0-9]+$/) $0 = "_"; e = e "|" $0; next }
                   END { if (e != "") print e }' <<<"$report")"
    unknown=0
    while IFS= read -r line; do
        [[ -z "$line" ]] && continue
        found=0
        for k in "${known[@]}"; do [[ "$line" == "$k"* ]] && { found=1; break; }; done
        if ((found)); then
            echo "known: $line"
        else
            fail "sord_validate: $line"
            unknown=$((unknown + 1))
        fi
    done <<<"$errors"
    ((unknown == 0)) && echo "ok: validates against $vocab except the known findings above ($summary)"
fi

# 3. A maker's mail address, if any, is a mailto: address (an empty one would name the file itself).
mboxes="$(serdi -i turtle -o ntriples "$bundle/dsp.ttl" 2>/dev/null |
    awk '$2 == "<http://xmlns.com/foaf/0.1/mbox>" && $3 !~ /^<mailto:/ { print $3 }')"
[[ -z "$mboxes" ]] && echo "ok: no mail address that is not one" || fail "foaf:mbox is not a mail address: $mboxes"

# 4. lv2info sees each plug-in, its name, class, ports and latency port, and no preset without a
# label. The class's label comes from the LV2 vocabularies, so they are on the path too.
check_plugin() { # URI NAME PORT-SYMBOLS
    local before=$failures info blank symbols latencyPort
    info="$(LV2_PATH="$(dirname "$bundle")${vocab:+:$vocab}" lv2info "$1" 2>&1)"
    grep -q "Name: *$2$" <<<"$info" || fail "lv2info does not show $2: $info"
    grep -q "Class: *Utility Plugin$" <<<"$info" || fail "lv2info shows the class $(grep Class: <<<"$info" | head -1)"
    # lv2info lists the presets' labels under "Presets:", one a line, up to an empty line.
    blank="$(awk '/^\tPresets:/{ p = 1; next } p && /^$/{ exit } p && /^\t *$/{ print "blank" }' <<<"$info")"
    [[ -z "$blank" ]] || fail "lv2info lists a preset without a label for $2"
    presets="$(awk '/^\tPresets:/{ p = 1; next } p && /^$/{ exit } p { sub(/^[ \t]+/, ""); print }' <<<"$info" |
        sort | tr '\n' ',')"
    [[ "$presets" == "Call Rescue,Echoey Room,Gentle Touch,Init,Max Cleanup,Podcast Standard,Radio Punch,Warm Voice," ]] ||
        fail "lv2info lists the presets '$presets' for $2"
    grep -q "Has latency: *yes, reported by port" <<<"$info" || fail "lv2info shows no latency port for $2"
    symbols="$(awk '/Symbol:/{ print $2 }' <<<"$info" | sort | tr '\n' ' ')"
    [[ "$symbols" == "$3 " ]] || fail "ports of $2: $symbols, expected $3"
    latencyPort="$(awk '/Symbol: *latency$/{ p = 1 } p && /Designation:/{ print $2; exit }' <<<"$info")"
    [[ "$latencyPort" == "http://lv2plug.in/ns/lv2core#latency" ]] || fail "the latency port is designated '$latencyPort'"
    ((failures == before)) && echo "ok: lv2info shows $2, its class, ports $symbols and the latency port"
}
controls="clarity deess echo enabled freeWheeling in latency leveler noise notify out power punch"
check_plugin "$uri" "Quillon Voice" "audio_in_1 audio_in_2 audio_out_1 audio_out_2 $controls"
check_plugin "$mono_uri" "Quillon Voice (Mono)" "audio_in_1 audio_out_1 $controls"

# 5. Parameters as hosts show them: switches are atom:Bool, amounts in percent, the output in dB.
triples="$(serdi -i turtle -o ntriples "$bundle/dsp.ttl" 2>/dev/null)"
object() { # parameter predicate
    awk -v s="<$uri:$1>" -v p="<$2>" '$1 == s && $2 == p { print $3 }' <<<"$triples"
}
atom=http://lv2plug.in/ns/ext/atom
units=http://lv2plug.in/ns/extensions/units
while read -r parameter range unit; do
    got="$(object "$parameter" http://www.w3.org/2000/01/rdf-schema#range) $(object "$parameter" "$units#unit")"
    want="<$atom#$range> ${unit:+<$units#$unit>}"
    [[ "$got" == "$want" ]] || fail "$parameter: range and unit are '$got', expected '$want'"
done <<'TABLE'
echo Float pc
noise Float pc
clarity Float pc
deess Float pc
punch Float pc
out Float db
leveler Bool
power Bool
TABLE

# 6. Host features asked for: exactly what the framework's wrapper needs.
# Each parameter's control port: its name, range and default as lv2info shows them, and a switch
# where the parameter is one.
info="$(LV2_PATH="$(dirname "$bundle")${vocab:+:$vocab}" lv2info "$uri" 2>&1)"
while read -r id minimum maximum default toggled name; do
    port="$(awk -v s="$id" '/^\tPort [0-9]+:/{ block = "" } { block = block $0 "\n" }
                            /Symbol:/ && $2 == s { found = 1 } found && /^$/{ exit }
                            END { if (found) printf "%s", block }' <<<"$info")"
    got="$(awk '/Name:/{ sub(/^[ \t]*Name: */, ""); n = $0 } /Minimum:/{ lo = $2 } /Maximum:/{ hi = $2 }
                /Default:/{ d = $2 } /#toggled/{ t = "toggled" } END { printf "%g %g %g %s %s", lo, hi, d, t ? t : "-", n }' <<<"$port")"
    [[ "$got" == "$minimum $maximum $default $toggled $name" ]] ||
        fail "control port $id: '$got', expected '$minimum $maximum $default $toggled $name'"
done <<'TABLE'
echo 0 100 0 - Echo Removal
noise 0 100 0 - Noise Removal
clarity 0 100 0 - Clarity
deess 0 100 0 - De-Ess
punch 0 100 0 - Punch
leveler 0 1 0 toggled Leveler
out -24 24 0 - Output
power 0 1 1 toggled Power
TABLE
echo "control ports checked: names, ranges, defaults and switches"

features() { # file subject predicate
    serdi -i turtle -o ntriples "$1" 2>/dev/null |
        awk -v s="<$2>" -v p="<http://lv2plug.in/ns/lv2core#$3>" '$1 == s && $2 == p { print $3 }' | sort | tr '\n' ' '
}
dsp="<http://lv2plug.in/ns/ext/buf-size#boundedBlockLength> <http://lv2plug.in/ns/ext/options#options> <http://lv2plug.in/ns/ext/urid#map> "
ui="<http://lv2plug.in/ns/ext/instance-access> <http://lv2plug.in/ns/ext/urid#map> <http://lv2plug.in/ns/extensions/ui#idleInterface> <http://lv2plug.in/ns/extensions/ui#parent> "
got="$(features "$bundle/dsp.ttl" "$uri" requiredFeature)"
[[ "$got" == "$dsp" ]] || fail "the plug-in requires $got, expected $dsp"
got="$(features "$bundle/ui.ttl" "$uri:UI" requiredFeature)"
[[ "$got" == "$ui" ]] || fail "the UI requires $got, expected $ui"
echo "required features: plug-in $dsp; UI $ui"

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "LV2 metadata: ok"
