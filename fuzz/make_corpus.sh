#!/bin/sh
# Writes the seed inputs of the reader targets into tests/fuzz/corpus/, from
# the suite's own writers and generators. Run by hand when a file format
# changes; the seeds are kept in the source tree (a few small files each).
#
#   fuzz/make_corpus.sh BIN SEEDMAKER
#
# BIN is the bin/ folder of a build (vtmkdata, vtmkcompany, vtsecadmin);
# SEEDMAKER the vtfuzz_seedmaker program of a fuzz build.
set -eu
bin=$(cd "$1" && pwd)
seedmaker=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
src=$(cd "$(dirname "$0")/.." && pwd)
out="$src/tests/fuzz/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed() {  # seed TARGET NAME FILE
  mkdir -p "$out/$1"
  cp "$3" "$out/$1/$2"
}

# ---- A company tree from the suite's own writers ------------------------------
cat >"$work/company.txt" <<'EOF'
systemcode VT
user FUZ
stamp 20240101 120000
errors none
help none
cf MONTHLY
  description Monthly run
  runmode Monthly
  flag 73.4 1
  flag 81.0 1
end
cf ANNUAL
  description Annual run \xFD
  suppressed 30;31;
end
company AA First Company
  language ENGLISH
  line 1 Main Street 1
  datafile PO PO 25 392 015a external
  datafile CO2 CO 2 100 0010
    record A1 first record
    record B2 second record
    record C3 third record
end
company BB Second Company
  language FRENCH
end
EOF
"$bin/vtmkcompany" "$work/company.txt" "$work/tree" >/dev/null
seed cnf System.CNF "$work/tree/System.CNF"
seed cnf SetUp.CNF "$work/tree/data/AA/SetUp.CNF"
printf 'SYSTEMCODE       VT\r\nCURRDIR          data\\\r\nSYS DIR          NOT SET\r\nTEMPORARY DIR    "T$Temp\\"\r\nOPERATING SYSTEM Windows NT\r\nARCHIVE          Save Inforce\r\nCURRENCY         EU\r\nlast line without end' >"$work/odd.cnf"
seed cnf odd.CNF "$work/odd.cnf"
seed cfrecord CF "$work/tree/CF"
seed companyfile VTCO "$work/tree/data/VTCO"
seed idxengine CO2 "$work/tree/data/AA/CO2"
seed idxengine CF "$work/tree/CF"

# ---- Messages and help ------------------------------------------------------------
grep -v '^#' "$src/core/data/errors.txt" | grep . | head -24 >"$work/errors.txt"
printf '40 File ~1 is damaged`second line ~3 ~4 ~5~1\n' >>"$work/errors.txt"
"$bin/vtmkdata" errors "$work/errors.txt" "$work/ERRORS.VTX"
seed errors ERRORS.VTX "$work/ERRORS.VTX"
"$bin/vtmkdata" help "$src/core/data/help.txt" "$work/EKXX00.HLP"
seed helpfile EKXX00.HLP "$work/EKXX00.HLP"

# ---- Language tables: records of 604 and 216 bytes keyed by the language ----------
python3 - "$work" <<'EOF'
import sys
out = sys.argv[1]
for name, length in (("Cession.LGE", 604), ("Common.LGE", 216)):
    data = b""
    for lang in (b"ENGLISH ", b"FRENCH  ", b"SPANISH "):
        body = (lang + b" " + lang.strip() + b" texts").ljust(length, b" ")
        data += body[:length]
    open(out + "/" + name, "wb").write(data)
EOF
seed language Cession.LGE "$work/Cession.LGE"
seed language Common.LGE "$work/Common.LGE"

# ---- Indexed files from the independent generator -----------------------------------
printf 'W 4131 %s\nW 4231 %s\nW 3031 %s\nW 4131 %s\n' \
  "$(printf 'one%037d' 0 | od -An -tx1 | tr -d ' \n')" "$(printf 'two%037d' 0 | od -An -tx1 | tr -d ' \n')" \
  "$(printf 'six%037d' 0 | od -An -tx1 | tr -d ' \n')" "$(printf 'new%037d' 0 | od -An -tx1 | tr -d ' \n')" \
  >"$work/ops.txt"
python3 "$src/tools/idxgen.py" --out "$work/GEN" --type CO --key-size 2 --record-length 40 --version 000a "$work/ops.txt"
seed idxengine generated "$work/GEN"
python3 "$src/tools/idxgen.py" --out "$work/OLD" --type CO --key-size 2 --record-length 40 --old-header "$work/ops.txt"
seed idxengine oldheader "$work/OLD"
python3 - "$work/pairops.txt" <<'EOF2'
import sys
with open(sys.argv[1], "w") as f:
    for key in ("C3000", "A1000", "B2000", "A1000"):
        f.write("W %s %s\n" % (key.ljust(25).encode().hex(), ("policy " + key).ljust(392).encode().hex()))
EOF2
python3 "$src/tools/idxgen.py" --out "$work/PAIR" --type PO --key-size 25 --record-length 392 --version 015a \
  --pair "$work/pairops.txt"
{ cat "$work/PAIR.idx"; printf '\n#IDX#\n'; cat "$work/PAIR"; } >"$work/popair"
seed idxpair PO.pair "$work/popair"

# ---- In-force records: a file header, then record images --------------------------
python3 "$src/tests/files/inforcegen.py" "$work/inforce" >/dev/null
: >"$work/empty.txt"
for entry in "po PO 25 392 015a po.bin" "poold PO 10 120 0140 poold.bin" "ri RI 26 258 015a ri.bin" \
            "riold RI 11 94 0140 riold.bin" "re RE 27 212 015a re.bin" "dc DC 28 700 000a dc.bin"; do
  set -- $entry
  python3 "$src/tools/idxgen.py" --out "$work/h_$1" --type "$2" --key-size "$3" --record-length "$4" \
    --version "$5" --pair "$work/empty.txt"
  head -c 50 "$work/h_$1" >"$work/rec_$1"
  cat "$work/inforce/$6" >>"$work/rec_$1"
  case $2 in PO) t=porecord ;; RI) t=rirecord ;; RE) t=rerecord ;; DC) t=dcrecord ;; esac
  seed $t "$1.rec" "$work/rec_$1"
done

# ---- SOA transaction files, binary and text -----------------------------------------
python3 "$src/tools/soagen.py" "$work/soa" >/dev/null
python3 "$src/tools/soavlgen.py" "$work/soa" >/dev/null
for v in 0 1 2; do seed soatx "n7TXv$v.VTX" "$work/soa/n7TXv$v.VTX"; done
(cd "$work/soa" && "$seedmaker" soa-text n7TXv2.VTX n7TXv2.SOA)
seed soatx n7TXv2.SOA "$work/soa/n7TXv2.SOA"
seed soatx n7VLv1.VTX "$work/soa/n7VLv1.VTX"
for v in 0 1 3; do seed soavl "n7VLv$v.VTX" "$work/soa/n7VLv$v.VTX"; done
(cd "$work/soa" && "$seedmaker" vl-text n7VLv2.VTX n7VLv2.SOA)
seed soavl n7VLv2.SOA "$work/soa/n7VLv2.SOA"

# ---- Extract files with their layout ----------------------------------------------
python3 "$src/tools/extractgen.py" "$work/xtr" >/dev/null
for f in NAMES TRAILER; do
  { cat "$work/xtr/EXTRACT.cnf"; printf '\n#XTR#\n'; head -c 1800 "$work/xtr/$f.XTR"; } >"$work/$f.in"
  seed extract "$f.in" "$work/$f.in"
done
head -c 1800 "$work/xtr/NAMES.XTR" >"$work/nolayout.in"
seed extract nolayout.in "$work/nolayout.in"

# ---- Sign-on files -------------------------------------------------------------------
cat >"$work/security.txt" <<'EOF2'
class ADMIN level=A letters=Y case=N months=3 history=T minlen=6 tries=3 rights="ALL"
class CLERK level=C letters=N case=Y months=0 history=2 minlen=0 tries=0 rights=READ
user FUZ class=ADMIN password=SECRET1 previous=OLD1,OLD2 older=OLDER1,OLDER2 changed=20240101 expires=20990101
user ABC class=CLERK password=Secret2 expires=20200101 count=7
user XYZ class=NONE password=SECRET3
EOF2
(cd "$work" && "$bin/vtsecadmin" create security.txt vte.vtx >/dev/null)
seed security vte.vtx "$work/vte.vtx"
printf 'JQVVTRE05 VTRE16\r\n***DEFAULT   A  RIGHTS TEXT\r\nFUZSECRET    B  OWN RIGHTS\r\nABC          C\r\nX\r\n' >"$work/SE.vtx"
seed sefile SE.vtx "$work/SE.vtx"

du -sh "$out"
