// The decoded fields of the SOA valuation records as "Name=value" lines, in
// the order of the fields: texts in double quotes with bytes outside
// printable ASCII as \xNN, reserves with two decimals. The dump tool and the
// tests use them.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "records/soavlrecords.h"

std::vector<std::string> DescribeV1(const tSOAV1Fields& d);
std::vector<std::string> DescribeV2(const tSOAV2Fields& d);
std::vector<std::string> DescribeV3(const tSOAV3Fields& d);
std::vector<std::string> DescribeV9(const tSOAV9Fields& d);

// True for a file whose first byte marks a valuation file (0x81 or "V").
bool IsValuationFile(const std::string& path);
// Opens the valuation file through SOAVL (in the folder of `path`), prints a
// heading line and every record with its decoded fields, and closes it.
// Returns the exit code of the dump tool (0).
int DumpSOAVLFile(const std::string& path, std::ostream& out);
