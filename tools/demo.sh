#!/bin/sh
# make demo: the statement conversion program on a demo company, then two
# monthly transaction runs on a small generated book.
#
# Everything is made by the suite's own writers: the company tree by the
# fixture maker (vtmkcompany); the month's binary statement files (April
# 2015: n7TX0415.vtx, transactions in format version 2; n7TX0315.vtx, March,
# format version 1; n7VL0415.vtx, valuations in format version 2) and the
# in-force extract that names their insureds (EXTRACT.cnf, EKRE01IN.XTR) by
# vtmkstatements. vtre16 then converts every binary statement of the company
# unattended, with the insureds' names, and the text statements are listed
# with their first lines.
set -eu
BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" && pwd)
DEMO=${2:-"$BUILD/demo"}
rm -rf "$DEMO"
mkdir -p "$DEMO/run"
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
  setup INPUT EXTRACT = SOAEXTR.XTR
end
EOF
# The record templates of the suite's data files, made by the build.
echo "templates $(cd "$BUILD/data" && pwd)" >>"$DEMO/company.txt"
echo "Demo company: $DEMO/tree (made by vtmkcompany)"
"$BIN/vtmkcompany" "$DEMO/company.txt" "$DEMO/tree"

# The month's binary statements: two transaction files and a valuation
# file, and the in-force extract that names their insureds.
DATA="$DEMO/tree/data/01"
echo "Binary statements and in-force extract: $DATA (made by vtmkstatements)"
"$BIN/vtmkstatements" "$DATA" 0415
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

# A small print file for the print-file viewer and the raw printer.
python3 "$(dirname "$0")/../tests/programs/vtxx06_gen.py" all "$DEMO/prn" >/dev/null
cp "$DEMO/prn/twelve.prn" "$DATA/REPORT.PRN"
echo
echo "Print file: $DATA/REPORT.PRN (twelve pages). To view it:"
echo "  (cd $DEMO/tree && $BIN/vtxx06 DEM 01 DEMO REPORT.PRN)"

# Data files for the file manager: a policy, its coverage, cession and claim
# (records from the byte tables of the stored layouts) and the treaty, plan
# header and retention files (the reference file generator's records).
TOOLS=$(cd "$(dirname "$0")" && pwd)
GEN="$DEMO/gen"
mkdir -p "$GEN"
python3 "$TOOLS/../tests/files/inforcegen.py" "$GEN" >/dev/null
for file in PO:po:25:392:015a RI:ri:26:258:015a RE:re:27:212:015a DC:dc:28:700:000a; do
  IFS=: read -r type bin keysize reclen version <<EOF2
$file
EOF2
  python3 - "$GEN/$bin.bin" "$keysize" >"$GEN/$bin.ops" <<'EOF2'
import sys
record = open(sys.argv[1], "rb").read()
print("W", record[:int(sys.argv[2])].hex(), record.hex())
EOF2
  python3 "$TOOLS/idxgen.py" --out "$DATA/$type" --type "$type" --key-size "$keysize" \
    --record-length "$reclen" --version "$version" --pair "$GEN/$bin.ops"
done
python3 "$TOOLS/refgen.py" "$GEN" >/dev/null
for kind in ty ph000b rs; do
  "$BIN/vtrefdump" make "$DATA" "$GEN/$kind.ops" >/dev/null
done

# Two months of the transaction run on a small book made by bookgen.py
# (plans, treaties, retention, rate tables and the month's extract):
# January's new business, then February on the in-force files January left.
RUN="$DEMO/run-tree"
cat >"$DEMO/run-company.txt" <<EOF2
# The transaction run's company: the in-force policy, coverage and cession files.
systemcode XX
cf RUN
  description Transaction run
  datapath data/??
  dataroot data/
  sysdir $RUN/
  txdatabase n7--MMYY.vtx
end
company 01 First Life Insurance Company
  datafile PO PO 25 392 015a external
  datafile RI RI 26 258 015a external
  datafile RE RE 27 212 015a external
end
EOF2
echo
echo "Transaction run company: $RUN (made by vtmkcompany and bookgen.py)"
"$BIN/vtmkcompany" "$DEMO/run-company.txt" "$RUN" >/dev/null
RDATA="$RUN/data/01"
python3 "$TOOLS/bookgen.py" scenario "$RDATA" --month 1
for ops in ph rf ty rs; do
  "$BIN/vtrefdump" make "$RDATA" "$RDATA/$ops.ops" >/dev/null
done
mv "$RDATA/EXTRACT.cnf" "$RUN/EXTRACT.cnf"
run_month() {
  echo "Running: vtre01 DEM 01 RUN $1   (unattended)"
  status=0
  (cd "$RUN" && env -u DISPLAY -u WAYLAND_DISPLAY -u VT_UI_SCRIPT QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$DEMO/run" "$BIN/vtre01" DEM 01 RUN "$1") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "vtre01 ended with exit code $status" >&2
    exit "$status"
  fi
}
run_month 20240131
python3 "$TOOLS/bookgen.py" scenario "$RDATA" --month 2
run_month 20240229
for month in 0124 0224; do
  db="$RDATA/n7TX$month.vtx"
  echo
  echo "Transaction database: $db ($(wc -c <"$db") bytes), keys in $RDATA/T\$TX.Key"
  echo "Its first X records (vttxdump; the report date, policy, reinsurer, reason and code, premium, amount at risk):"
  "$BIN/vttxdump" "$db" | awk '/^record 8 /{exit}
    /^record |report date|policy key "S|number 1 "|numbers 2 3|amounts 1-11|numbers 12-17/ {print "  " $0}'
done
echo "Run log: $RDATA/log-run-01.txt; errors: $RDATA/t\$vtRE01.ERR"
# The file manager's command comes last: it is what a user runs next.
echo
echo "Data files for the file manager in $DATA: PO RI RE DC TY PH RS (and the company file $DEMO/tree/data/DMCO)"
echo "Record templates: $(cd "$DEMO/tree" && ls ./*.xxx | tr '\n' ' ')"
echo "To open the demo company's policy file in the file manager:"
echo "  (cd $DEMO/tree && $BIN/vtxx00 DEM 01 DEMO PO)"
