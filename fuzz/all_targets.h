// Every reader target, by name.
#pragma once
#include <cstring>

#include "fuzz/core_targets.h"
#include "fuzz/files_targets.h"
#include "fuzz/records_targets.h"
#include "fuzz/signon_targets.h"

namespace vtfuzz {

// N is deduced from the table, so tables of different lengths need no count or end marker. The
// name must not be null, as strcmp reads it.
template <size_t N>
const tTarget* FindIn(const tTarget (&table)[N], const char* name) {
  for (const tTarget& t : table)
    if (std::strcmp(t.name, name) == 0) return &t;
  return nullptr;
}

// The first match wins: "rerecord" misses the core table and is found in the files table.
inline const tTarget* FindTarget(const char* name) {
  if (const tTarget* t = FindIn(kCoreTargets, name)) return t;
  if (const tTarget* t = FindIn(kFilesTargets, name)) return t;
  if (const tTarget* t = FindIn(kRecordsTargets, name)) return t;
  if (const tTarget* t = FindIn(kSignOnTargets, name)) return t;
  return nullptr;
}

}  // namespace vtfuzz
