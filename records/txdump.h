// Readable descriptions of the transaction database's records, one line per
// decoded field ("name value"), for the dump tool and the tests. Texts are
// quoted with bytes outside the printable range written as \xNN.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "records/txrecords.h"

std::string TXQuoted(const std::string& text);
std::string TXHex(const std::string& bytes);

std::vector<std::string> DescribeX1(const tX1Values& v);
std::vector<std::string> DescribeX2(const tX2Values& v);
std::vector<std::string> DescribeX3(const tX3Values& v);
std::vector<std::string> DescribeX4(const tX4Values& v);
std::vector<std::string> DescribeX5(const tX5Values& v);
std::vector<std::string> DescribeX9(const tX9Values& v);
std::vector<std::string> DescribeFileDef(const tTXFileDefValues& v);
std::vector<std::string> DescribeKey(const tTXKeyValues& v);

// Dumps a transaction database file through N7TX (every record with its
// fields), then the key file `keyFile` when it is not empty (the definition
// record and every key record with its bytes). The exit code of the tool:
// 0, or 1 when a file could not be read.
int DumpTXDatabase(const std::string& dataFile, const std::string& keyFile, std::ostream& out);
