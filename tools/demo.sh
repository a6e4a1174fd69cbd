#!/bin/sh
# make demo: the statement conversion program on a demo company.
#
# The company tree is made by the fixture maker (vtmkcompany, the suite's
# own writers); the month's binary statement files and the in-force extract
# come from the independent generators; vtre16 then converts every binary
# statement of the company unattended, with the insureds' names, and the
# text statements are listed with their first lines.
set -eu
BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" && pwd)
SRC=$(cd "$(dirname "$0")/.." && pwd)
DEMO="$BUILD/demo"
rm -rf "$DEMO"
mkdir -p "$DEMO/generated" "$DEMO/run"
DEMO=$(cd "$DEMO" && pwd)
chmod 700 "$DEMO/run"

cat >"$DEMO/company.txt" <<'EOF'
# The demo installation: one configuration, one company.
systemcode DM
cf DEMO
  description Demo configuration
  flag 81.0 1
  datapath data/??
end
company 01 Demo Life Insurance Company
  line 1 1 Main Street
  setup REINSURER = RE
end
EOF
echo "Demo company: $DEMO/tree (made by vtmkcompany)"
"$BIN/vtmkcompany" "$DEMO/company.txt" "$DEMO/tree"

# The month's binary statements: a transaction file and a valuation file,
# and the in-force extract that names their insureds.
python3 -B "$SRC/tools/soagen.py" "$DEMO/generated"
python3 -B "$SRC/tools/soavlgen.py" "$DEMO/generated"
python3 -B "$SRC/tests/programs/vtre16_gen.py" extract "$DEMO/generated"
DATA="$DEMO/tree/data/01"
cp "$DEMO/generated/n7TXv2.VTX" "$DATA/n7TX0415.vtx"
cp "$DEMO/generated/n7TXv1.VTX" "$DATA/n7TX0315.vtx"
cp "$DEMO/generated/n7VLv2.VTX" "$DATA/n7VL0415.vtx"
cp "$DEMO/generated/EXTRACT.cnf" "$DEMO/generated/EKRE01IN.XTR" "$DATA/"
echo "Binary statements:"
for f in "$DATA"/n7*.vtx; do
  echo "  $f ($(wc -c <"$f") bytes)"
done

echo
echo "Running: vtre16 DEM 01 DEMO A -X   (all files of the month, names from the in-force extract)"
status=0
(cd "$DEMO/tree" && env -u DISPLAY -u WAYLAND_DISPLAY -u VT_UI_SCRIPT QT_QPA_PLATFORM=offscreen \
  XDG_RUNTIME_DIR="$DEMO/run" "$BIN/vtre16" DEM 01 DEMO A -X) || status=$?
if [ "$status" -ne 0 ]; then
  echo "vtre16 ended with exit code $status" >&2
  exit "$status"
fi

echo
echo "Text statements in $DATA:"
found=0
for f in "$DATA"/*.soa; do
  [ -f "$f" ] || continue
  found=1
  echo
  echo "== $f ($(wc -c <"$f") bytes)"
  echo "   first lines: columns 1-80 ... the filler at the end, where the insured's name goes:"
  head -n 3 "$f" | tr -d '\r' | awk '{ print substr($0, 1, 80) " ... " substr($0, length($0) - 47, 48) }'
done
if [ "$found" -eq 0 ]; then
  echo "no text statements were written" >&2
  exit 1
fi
echo
echo "Run log: $(ls "$DATA"/log-*.txt)"
