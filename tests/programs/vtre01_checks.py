#!/usr/bin/env python3
"""Checks on the dumps of a transaction run that need no engine (Python
standard library only).

usage: vtre01_checks.py [--previous TXDUMP] TXDUMP RIDUMP REDUMP EXPECTED [EXPECTED ...]

  --previous TXDUMP  vttxdump of the month before's transaction database
  TXDUMP    vttxdump of the transaction database with its key file
  RIDUMP    vtinforcedump --type RI of the coverage file
  REDUMP    vtinforcedump --type RE of the cession file
  EXPECTED  the generator's expected.txt: per coverage "policy insured rider
            plan face mode reinsurer:ceded:premium ..."; a later month's
            expected file adds its new coverages the same way and, per
            insured with a premium due, "policy insured date code
            reinsurer:ceded:premium of the period ..." (the in-force files
            after a later month are checked with every month's files)

Checked:
  * the closing X9 counts the X2, X3 and X4 records, the records before it,
    the policies and the key records (with those roll-backs keep), and
    its eleven sums are the sums of
    the X4 amounts (the seventh with the X4 share amounts), each taken
    modulo 2^32 as its 32-bit field holds it;
  * every X4 follows an X2 of its own policy, and every key record's first
    X2 is an X2 of its policy;
  * every coverage's cessions (retention included; a cession by ratio
    for its share of the face) add up to its face;
  * every coverage holds the cessions, by reinsurer and amount, that the
    generator worked out, and no other coverage exists; a policy the
    generator says is discarded (or left unprocessed) left no coverage
    record (a later month's line of a coverage replaces an earlier one);
    a "discarded" line may end with the number of key records the
    policy's roll-back keeps in the X9's count;
  * every X4's base premium is the generator's annual premium of its
    cession times the plan's mode factor, or the premium of the period the
    generator gives for a premium due, with the code it gives.
  * with --previous: every reversal piece (negative amount at risk) has a
    premium of the opposite sign of the piece of the month before it
    reverses (same policy, reinsurer and amount), not larger, or 0.
Prints "ok" and exits 0, or prints each failure and exits 1.
"""

import re
import sys
from decimal import Decimal


def records(text, start):
    """The dump's records as (header line, [lines]) from lines starting with `start`."""
    out = []
    for line in text.splitlines():
        if line.startswith(start):
            out.append((line, []))
        elif out:
            out[-1][1].append(line.strip())
    return out


def numbers(line, label):
    rest = line[len(label):].split()
    return [int(v) for v in rest if re.fullmatch(r"-?\d+", v)]


def field(lines, label):
    for line in lines:
        if line.startswith(label):
            return line
    return None


def kept_keys(expected_text):
    """The key records the roll-backs of discarded policies keep in the X9's
    count: the number after "discarded" on their lines."""
    kept = 0
    for line in expected_text.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] == "discarded" and parts[2].isdigit():
            kept += int(parts[2])
    return kept


def check_x9(tx, failures, kept=0):
    body = tx.split("\nkey file ")[0]
    recs = records(body, "record ")
    kinds = [h.split()[2] for h, _ in recs]
    x9 = [(h, lines) for h, lines in recs if h.split()[2] == "X9"]
    if len(x9) != 1:
        failures.append("%d X9 records" % len(x9))
        return
    _, lines = x9[0]
    n13 = numbers(field(lines, "numbers 1-3"), "numbers 1-3")
    for name, want, got in zip(("X2", "X3", "X4"), [kinds.count(k) for k in ("X2", "X3", "X4")], n13):
        if want != got:
            failures.append("X9 count of %s %d, records %d" % (name, got, want))
    n4 = numbers(field(lines, "number 4"), "number 4")[0]
    if n4 != len(kinds) - 1:
        failures.append("X9 number 4 %d, records before it %d" % (n4, len(kinds) - 1))
    three = numbers(field(lines, "three-byte numbers"), "three-byte numbers")
    policies = set()
    for h, rl in recs:
        # (An X3's field of that label holds its description.)
        if h.split()[2] not in ("X2", "X4"):
            continue
        f = field(rl, "policy key ")
        if f and f.split('"')[1].strip():
            policies.add(f.split('"')[1])
    if three[0] != len(policies):
        failures.append("X9 policies %d, policies written %d" % (three[0], len(policies)))
    keys = tx.count("\nkey ") - tx.count("\nkey file ")
    if three[3] != keys + kept:
        failures.append("X9 key records %d, key file %d, kept by roll-backs %d" % (three[3], keys, kept))
    sums = [0] * 11
    for h, rl in recs:
        if h.split()[2] != "X4":
            continue
        amounts = numbers(field(rl, "amounts 1-11"), "amounts 1-11")
        for i, v in enumerate(amounts):
            sums[i] += v
        sums[6] += numbers(field(rl, "share amount"), "share amount")[0]
    # A sum wider than its 32-bit field is stored as its low 32 bits.
    sums = [(s + 2 ** 31) % 2 ** 32 - 2 ** 31 for s in sums]
    got = numbers(field(lines, "numbers 8-18"), "numbers 8-18")
    if got != sums:
        failures.append("X9 sums %s, X4 sums %s" % (got, sums))


def check_owners(tx, failures):
    """Every X4 belongs to the policy of the X2 before it, and every key
    record's first X2 is an X2 of the key's policy."""
    body, _, keys = tx.partition("\nkey file ")
    recs = records(body, "record ")
    x2_policy = {}
    current = None
    for h, rl in recs:
        number, kind = int(h.split()[1]), h.split()[2]
        if kind == "X2":
            current = field(rl, "policy key").split('"')[1].strip()
            x2_policy[number] = current
        elif kind == "X4":
            policy = field(rl, "policy key").split('"')[1].strip()
            if policy != current:
                failures.append("record %d: X4 of %s under the X2 of %s" % (number, policy, current))
    for line in keys.splitlines():
        m = re.search(r'policy key "([^"]*)" flag \d+ X3 sequence \d+ first X2 (\d+)', line)
        if m and x2_policy.get(int(m.group(2))) != m.group(1).strip():
            failures.append("key of %s: first X2 %s is %s" % (m.group(1).strip(), m.group(2),
                                                            x2_policy.get(int(m.group(2)), "no X2")))


def inforce(text):
    """Records of a vtinforcedump as {KeyText: {label: value text}}."""
    out = {}
    for header, lines in records(text, "Record "):
        values = {}
        for line in lines:
            if ":" in line:
                k, v = line.split(":", 1)
                values[k] = v.strip()
        out[values["KeyText"].strip("[]")] = values
    return out


def coverage_of(keytext):
    """(policy, insured, rider) of an RI key text."""
    policy = keytext[:10].strip()
    insured = 1 if keytext[23:24] == "J" else 0
    return policy, insured, int(keytext[24:].strip() or 0)


def check_cessions(ri_text, re_text, expected_text, failures):
    ri = inforce(ri_text)
    re_ = inforce(re_text)
    cessions = {}
    for keytext, v in re_.items():
        owner = keytext[:-2]
        amount = int(v["CededAmount"])
        if "CededRatio" in v and owner in ri:
            # A cession by ratio: its share of the coverage's face.
            amount = int((Decimal(v["CededRatio"]) * int(ri[owner]["Number57"])).quantize(Decimal(1)))
        cessions.setdefault(owner, []).append((v["CedingCompanyCode"].strip("[]"), amount))
    found = {}
    for keytext, v in ri.items():
        cov = coverage_of(keytext)
        face = int(v["Number57"])
        mine = sorted(cessions.get(keytext.rstrip(), cessions.get(keytext, [])))
        total = sum(a for _, a in mine)
        if mine and total != face:
            failures.append("%s: cessions %d, face %d" % (" ".join(map(str, cov)), total, face))
        found[cov] = (face, mine)
    # A later month's line of a coverage replaces the earlier one.
    expected = {}
    discarded = []
    for line in expected_text.splitlines():
        parts = line.split()
        if is_due(parts):
            continue
        if parts[1:] in (["discarded"], ["unprocessed"]) or (
                len(parts) == 3 and parts[1] == "discarded" and parts[2].isdigit()):
            discarded.append(parts[0])
            continue
        cov = (parts[0], int(parts[1]), int(parts[2]))
        want = sorted((p.split(":")[0], int(p.split(":")[1])) for p in parts[6:])
        expected[cov] = (line, int(parts[4]), want)
    for policy in discarded:
        if any(cov[0] == policy for cov in found):
            failures.append("%s: records of a discarded policy" % policy)
    for cov, (line, face_wanted, want) in expected.items():
        if cov not in found:
            failures.append("%s: no coverage record" % line)
            continue
        face, mine = found.pop(cov)
        if face != face_wanted or mine != want:
            failures.append("%s: face %d cessions %s" % (" ".join(map(str, cov)), face, mine))
    for cov in found:
        failures.append("%s: a coverage the generator did not write" % " ".join(map(str, cov)))


def x4_pieces(tx):
    """(policy, reinsurer, code, amount at risk, premium) of every X4."""
    out = []
    for h, rl in records(tx.split("\nkey file ")[0], "record "):
        if h.split()[2] != "X4":
            continue
        out.append((field(rl, "policy key").split('"')[1].strip(), field(rl, "number 1 ").split('"')[1],
                    field(rl, "numbers 2 3").split('"')[3], numbers(field(rl, "numbers 12-17"), "numbers 12-17")[1],
                    numbers(field(rl, "amounts 1-11"), "amounts 1-11")[0]))
    return out


def check_reversals(tx, previous, failures):
    """Every reversal piece (a negative amount at risk) takes back a piece of
    the month before of the same policy and reinsurer: a premium of the
    opposite sign, or 0, and not larger."""
    before = {}
    for policy, code, _, at_risk, premium in x4_pieces(previous):
        if at_risk > 0:
            before.setdefault((policy, code, at_risk), []).append(premium)
    for policy, code, reason, at_risk, premium in x4_pieces(tx):
        if at_risk >= 0:
            continue
        pieces = before.get((policy, code, -at_risk), [])
        match = [p for p in pieces if premium == 0 or (p > 0 > premium and -premium <= p)]
        if not match:
            failures.append("%s %s %s %d: reversal premium %d reverses none of %s" % (
                policy, code, reason, at_risk, premium, pieces))
        else:
            pieces.remove(match[0])


# The plans' premium mode factors (the generator's, stored in field 22).
MODE_FACTORS = {"A": Decimal(1), "P": Decimal(1), "M": Decimal("0.09"), "Q": Decimal("0.26"), "S": Decimal("0.52")}


def is_due(parts):
    """A premium-due line: policy, insured, an eight-digit date, code."""
    return len(parts) >= 5 and re.fullmatch(r"\d{8}", parts[2]) is not None


# The reasons of a new policy's first transaction: new business, not paid
# (status 21), paid-up or extended term (status 81-83).
FIRST_REASONS = ("NB", "NP", "PT")


def check_premiums(tx, expected_text, failures):
    """Each X4's base premium (amount 1, in cents) is the generator's annual
    premium of its cession times the mode factor (a new policy's first
    transaction), or the premium of a period due with its reason, matched by
    policy, reinsurer and ceded amount."""
    want = {}
    for line in expected_text.splitlines():
        parts = line.split()
        if is_due(parts):
            for cession in parts[4:]:
                code, ceded, premium = cession.split(":")
                cents = int((Decimal(premium) * 100).quantize(Decimal(1)))
                want.setdefault((parts[0], code, int(ceded)), []).append((parts[3], cents))
            continue
        if len(parts) < 7:
            continue
        for cession in parts[6:]:
            code, ceded, premium = cession.split(":")
            cents = int((Decimal(premium) * MODE_FACTORS[parts[5]] * 100).quantize(Decimal(1)))
            want.setdefault((parts[0], code, int(ceded)), []).append(("first", cents))
    for h, rl in records(tx.split("\nkey file ")[0], "record "):
        if h.split()[2] != "X4":
            continue
        policy = field(rl, "policy key").split('"')[1].strip()
        code = field(rl, "number 1 ").split('"')[1]
        ceded = numbers(field(rl, "numbers 12-17"), "numbers 12-17")[1]
        premium = numbers(field(rl, "amounts 1-11"), "amounts 1-11")[0]
        reason = field(rl, "numbers 2 3").split('"')[3]
        left = want.get((policy, code, ceded), [])
        if (reason, premium) in left:
            left.remove((reason, premium))
        elif reason in FIRST_REASONS and ("first", premium) in left:
            left.remove(("first", premium))
        else:
            failures.append("%s %s %d: X4 %s premium %d, expected %s" % (
                policy, code, ceded, reason, premium, " ".join("%s %d" % w for w in left) or "none"))


def main(argv):
    previous = None
    if argv[:1] == ["--previous"] and len(argv) > 1:
        previous = open(argv[1], encoding="latin-1").read()
        argv = argv[2:]
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 4
    texts = [open(p, encoding="latin-1").read() for p in argv[:3]]
    texts.append("".join(open(p, encoding="latin-1").read() for p in argv[3:]))
    failures = []
    check_x9(texts[0], failures, kept_keys(texts[3]))
    check_owners(texts[0], failures)
    check_cessions(texts[1], texts[2], texts[3], failures)
    check_premiums(texts[0], texts[3], failures)
    if previous is not None:
        check_reversals(texts[0], previous, failures)
    for f in failures:
        print(f)
    if not failures:
        print("ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
