#!/usr/bin/env python3
"""Writes a finished transaction database for the main menu's run tests:
the data file (an X1 header of record length 244, then the last record) and
the master key file "M$TX.Key" (definition record, one key record), from the
record writers of tools/txgen.py.

    vtre05txdb.py OUTDIR VARIANT DATE DATAFILENAME

VARIANT: good      X1, X9
         notx9     X1, X1 copy (the last record is not an X9)
         onlyx9    X9 alone
         oldkey    X1 (version 0, 100-byte records), X9 with a 39-byte key
                   file of the older layout (definition bytes 14-15 blank)
DATE is the report date the key file's definition record carries.
Only the Python standard library is used.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import txgen  # noqa: E402


def pad(record, length):
    b = bytes(record)[:length]
    return b + bytes(length - len(b))


def main():
    if len(sys.argv) != 5:
        sys.stderr.write('usage: vtre05txdb.py OUTDIR VARIANT DATE DATAFILENAME\n')
        return 4
    out, variant, date, name = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    os.makedirs(out, exist_ok=True)
    # The older key layout goes with the older database layout (X1 version
    # 0, records of 100 bytes).
    length = 100 if variant == 'oldkey' else 244
    x1 = pad(txgen.x1(0 if variant == 'oldkey' else 4), length)
    x9 = pad(txgen.x9(), length)
    if variant == 'good' or variant == 'oldkey':
        data = x1 + x9
    elif variant == 'notx9':
        data = x1 + x1
    elif variant == 'onlyx9':
        data = x9
    else:
        sys.stderr.write('unknown variant %s\n' % variant)
        return 4
    if variant == 'oldkey':
        definition = bytearray(txgen.definition(39, date))
        definition[14:16] = b'  '
        keys = bytes(definition) + bytes(txgen.key(39))
    else:
        keys = bytes(txgen.definition(54, date)) + bytes(txgen.key(54))
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
    with open(os.path.join(out, 'M$TX.Key'), 'wb') as f:
        f.write(keys)
    return 0


if __name__ == '__main__':
    sys.exit(main())
