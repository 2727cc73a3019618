#!/usr/bin/env bash
# Sets Valix up if needed, then renders the files given (3D and 8D, 24-bit WAV beside each),
# or opens the window when no file is given. Example: ./run.sh demo/demo.wav
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup.sh"
exec "$here/build/valix" "$@"
