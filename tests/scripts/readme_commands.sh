#!/usr/bin/env bash
# The README's worked examples are run as they stand: every "$ command" line
# of a ```console block, in a scratch folder holding a copy of the sample
# releases, with updpack on the PATH; what it prints must be the lines that
# follow it in the block, so the text cannot drift from the tool.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cp -r "$SOURCE_DIR/samples" "$tmp/samples"
export PATH=$BUILD_DIR:$PATH
cd "$tmp"

python3 - "$SOURCE_DIR/README.md" <<'PY' >"$tmp/steps"
import json, sys
steps, block, command = [], False, None
for line in open(sys.argv[1], encoding="utf-8").read().split("\n"):
    if line.startswith("```"):
        if block and command is not None:
            steps.append(command)
        block, command = line.strip() == "```console", None
        continue
    if not block:
        continue
    if line.startswith("$ "):
        if command is not None:
            steps.append(command)
        command = {"run": line[2:], "expect": []}
    elif command is not None:
        command["expect"].append(line)
for step in steps:
    while step["expect"] and not step["expect"][-1].strip():
        step["expect"].pop()
print(json.dumps(steps))
PY
count=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$tmp/steps")
[ "$count" -gt 0 ] || fail "no console examples in the README"
for i in $(seq 0 $((count - 1))); do
  run=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[int(sys.argv[2])]["run"])' "$tmp/steps" "$i")
  python3 -c 'import json,sys; print("".join(l + "\n" for l in json.load(open(sys.argv[1]))[int(sys.argv[2])]["expect"]), end="")' \
    "$tmp/steps" "$i" >"$tmp/expected"
  status=0
  bash -c "$run" >"$tmp/got" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "README: \$ $run: status $status: $(cat "$tmp/got")"
  diff "$tmp/expected" "$tmp/got" >"$tmp/diff" || fail "README: \$ $run printed otherwise:
$(cat "$tmp/diff")"
done
echo "the README's $count commands print what it says"
