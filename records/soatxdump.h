// The decoded fields of the SOA transaction records as "Name=value" lines,
// in the order of the fields: texts in double quotes with bytes outside
// printable ASCII as \xNN, amounts of the trailer with six decimals. The dump
// tool and the tests use them.
#pragma once
#include <string>
#include <vector>

#include "records/dumpforms.h"
#include "records/soatxrecords.h"

std::vector<std::string> DescribeT1(const tSOAT1Fields& d);
std::vector<std::string> DescribeT2(const tSOAT2Fields& d);
std::vector<std::string> DescribeT3(const tSOAT3Fields& d);
std::vector<std::string> DescribeT9(const tSOAT9Fields& d);
