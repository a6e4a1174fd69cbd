// The decoded fields of the SOA transaction records as "Name=value" lines,
// in the order of the fields: texts in double quotes with bytes outside
// printable ASCII as \xNN, amounts of the trailer with six decimals. The dump
// tool and the tests use them.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "records/dumpforms.h"
#include "records/soatxrecords.h"

std::vector<std::string> DescribeT1(const tSOAT1Fields& d);
std::vector<std::string> DescribeT2(const tSOAT2Fields& d);
std::vector<std::string> DescribeT3(const tSOAT3Fields& d);
std::vector<std::string> DescribeT9(const tSOAT9Fields& d);

// Opens the transaction file through SOATX (in the folder of `path`), prints
// a heading line and every record with its decoded fields, and closes it.
// Returns the exit code of the dump tool (0).
int DumpSOATXFile(const std::string& path, std::ostream& out);
