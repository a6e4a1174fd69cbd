#!/usr/bin/env python3
"""Proposes compile groups for a folder library built with vt_unity_groups.

    python3 cmake/unity_groups.py <folder> <groups>

Reads the folder's .cpp files, collects the names each keeps file-local
(anonymous namespaces, statics, macros) and prints <groups> groups, one a
line in the form reinsurance/CMakeLists.txt lists them, such that no file of
a group keeps a name file-local that another file of the group names at all
or brings in through the project's headers it includes; files are spread so
that each group holds about as many lines. The scan is textual and errs on
the safe side; the build (with gcc and with clang) is the final check.
"""
import os
import re
import sys


def strip(src):
    """The source without comments, string and character literals."""
    src = re.sub(r'R"\((.*?)\)"', '""', src, flags=re.S)
    out, i, n = [], 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith('//', i):
            j = src.find('\n', i)
            i = n if j < 0 else j
        elif src.startswith('/*', i):
            j = src.find('*/', i + 2)
            i = n if j < 0 else j + 2
            out.append(' ')
        elif c in '"\'':
            j = i + 1
            while j < n and src[j] != c:
                j += 2 if src[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


KEYWORDS = {'operator', 'return', 'if', 'for', 'while', 'switch', 'sizeof', 'static_assert', 'decltype'}


def file_local_names(text):
    """Names declared in anonymous namespaces or static at namespace level."""
    names = set(re.findall(r'^\s*#\s*define\s+(\w+)', text, re.M))
    chunks, stack, buf = [], [], []
    for c in text:
        if c == '{':
            pre = ''.join(buf)
            chunks.append((pre, list(stack)))
            pre = pre.rstrip()
            if re.search(r'(^|\W)namespace\s*$', pre):
                stack.append('anon')
            elif re.search(r'(^|\W)namespace\s+[\w:]+\s*$', pre):
                stack.append('ns')
            else:
                stack.append('block')
            buf = []
        elif c == '}':
            chunks.append((''.join(buf), list(stack)))
            if stack:
                stack.pop()
            buf = []
        else:
            buf.append(c)
    chunks.append((''.join(buf), list(stack)))
    for chunk, st in chunks:
        if 'block' in st:
            continue
        in_anon = 'anon' in st
        for stmt in chunk.split(';'):
            stmt = '\n'.join(l for l in stmt.split('\n') if not l.strip().startswith('#')).strip()
            if not stmt or (not in_anon and not re.match(r'static\b', stmt)):
                continue
            if re.match(r'enum\s*:', stmt):
                continue  # an unnamed enumeration (its enumerators are not scanned)
            m = re.match(r'(?:template\s*<.*?>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)', stmt, re.S)
            if m:
                names.add(m.group(1))
                continue
            m = re.match(r'using\s+(\w+)\s*=', stmt)
            if m:
                names.add(m.group(1))
                continue
            if re.match(r'(using|namespace|extern)\b', stmt):
                continue
            call = re.match(r'[^=(]*?(\w+)\s*\(', stmt, re.S)
            var = re.match(r'[^(=]*?(\w+)\s*(=|\[|\{|$)', stmt, re.S)
            if var and (not call or var.start(1) <= call.start(1)):
                names.add(var.group(1))
            elif call:
                names.add(call.group(1))
    return names - KEYWORDS


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, count = sys.argv[1], int(sys.argv[2])
    files = sorted(f[:-4] for f in os.listdir(folder) if f.endswith('.cpp'))
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    declared = {}

    def header_names(text, seen):
        # What the project's headers a text includes declare at namespace
        # level (their unindented lines), transitively.
        found = set()
        for name in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
            path = os.path.join(root, name)
            if path in seen or not os.path.isfile(path):
                continue
            seen.add(path)
            if path not in declared:
                with open(path, encoding='latin-1') as h:
                    header = h.read()
                names = set()
                for line in strip(header).split('\n'):
                    if not line or line[0].isspace() or line.startswith('#'):
                        continue
                    m = re.match(r'(?:struct|class|union|enum(?:\s+class)?|using)\s+(\w+)', line)
                    m = m or re.match(r'[^(=]*?(\w+)\s*[(;=\[{]', line)
                    if m:
                        names.add(m.group(1))
                declared[path] = names | header_names(header, set())
            found |= declared[path]
        return found

    local, words, lines = {}, {}, {}
    for f in files:
        with open(os.path.join(folder, f + '.cpp'), encoding='latin-1') as h:
            raw = h.read()
        text = strip(raw)
        local[f] = file_local_names(text)
        # Names after ".", "->" or "::" are members or qualified: they never
        # find another file's file-local name.
        words[f] = set(re.findall(r'(?<![.>:\w])\w+', text)) | header_names(raw, set())
        lines[f] = raw.count('\n')
    apart = {f: {o for o in files if o != f and (local[f] & words[o] or local[o] & words[f])} for f in files}
    # Colouring by saturation (the file with the most groups closed to it
    # first), each file into the open group holding the fewest lines; a few
    # thousand steps of backtracking before giving up.
    group = {}
    budget = [5000]

    def place():
        left = [f for f in files if f not in group]
        if not left:
            return True
        budget[0] -= 1
        if budget[0] < 0:
            return False
        f = max(left, key=lambda f: (len({group[o] for o in apart[f] if o in group}), len(apart[f]), lines[f]))
        load = [sum(lines[o] for o in group if group[o] == g) for g in range(count)]
        for g in sorted(range(count), key=lambda g: load[g]):
            if all(group.get(o) != g for o in apart[f]):
                group[f] = g
                if place():
                    return True
                del group[f]
        return False

    sys.setrecursionlimit(10000)
    if not place():
        sys.exit('no grouping into %d groups found: try more' % count)
    for g in range(count):
        print('  "%s"' % ' '.join(f for f in files if group.get(f) == g))


if __name__ == '__main__':
    main()
