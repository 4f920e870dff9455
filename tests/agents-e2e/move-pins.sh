#!/usr/bin/env bash
# Moves the pinned coding agents forward: to their newest releases, or to the
# versions given as NAME@VERSION. Rewrites package.json and package-lock.json
# only; run the agents suite next and, once it passes, update the versions the
# user guide and docs/ARCHITECTURE.md say the agents were last proven with.
#
#   tests/agents-e2e/move-pins.sh
#   tests/agents-e2e/move-pins.sh @openai/codex@0.172.0
set -euo pipefail
cd "$(dirname "$0")"
if [ $# -eq 0 ]; then
  set -- @anthropic-ai/claude-code@latest @openai/codex@latest opencode-ai@latest \
    @google/gemini-cli@latest @qwen-code/qwen-code@latest @github/copilot@latest
fi
npm install --package-lock-only --save-exact --no-audit --no-fund "$@"
node -e 'const p = require("./package.json");
for (const [name, version] of Object.entries(p.dependencies)) console.log(`${name} ${version}`);'
