#!/usr/bin/env bash
# Regenerates the fingerprint window's voice prompts: Mandarin speech (espeak-ng, voice cmn)
# turned into 8-bit mono 32,000 Hz WAVE files of 1.3 to 2.9 seconds (sox).
# Needs espeak-ng and sox; the build uses the committed results only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

prompt() {
    local name=$1 text=$2
    espeak-ng -v cmn -s 150 -w "$tmp/$name.raw.wav" "$text"
    # Long prompts are spoken faster to end by 2.8 s; short ones are padded with silence to 1.3 s.
    local length
    length=$(soxi -D "$tmp/$name.raw.wav")
    local effects=()
    if awk "BEGIN{exit !($length > 2.8)}"; then
        effects=(tempo -s "$(awk "BEGIN{print $length / 2.8}")")
    elif awk "BEGIN{exit !($length < 1.3)}"; then
        effects=(pad 0 "$(awk "BEGIN{print 1.3 - $length}")")
    fi
    sox -R -D "$tmp/$name.raw.wav" -r 32000 -c 1 -b 8 -e unsigned-integer "$here/$name.wav" "${effects[@]}"
}

prompt shouzhi1 "左手比对失败"
prompt shouzhi2 "左手比对通过"
prompt shouzhi3 "请更换手指"
prompt shouzhi4 "右手比对失败"
prompt shouzhi5 "右手比对通过"
prompt shouzhi6 "指纹比对通过"
prompt shouzhi7 "指纹比对未通过"
prompt shouzhi11 "请按右手拇指"
prompt shouzhi12 "请按右手食指"
prompt shouzhi13 "请按右手中指"
prompt shouzhi14 "请按右手环指"
prompt shouzhi15 "请按右手小指"
prompt shouzhi16 "请按左手拇指"
prompt shouzhi17 "请按左手食指"
prompt shouzhi18 "请按左手中指"
prompt shouzhi19 "请按左手环指"
prompt shouzhi20 "请按左手小指"
