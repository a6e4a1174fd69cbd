// The premium expression file (file code "EP"): a premium built from up to
// three rate tables joined by operators, rounded to a number of decimals.
// The file object (tEPClass, files/companyfile.h) reads a stored record
// into a 444-byte working record; this unit gives both layouts and the
// decode and encode routines that the object registers.
//
// Stored record (version "000a", 120 bytes; texts blank-padded):
//     0  10  key
//    10  40  description
//    50   3  operators 1, 2 and 3 (one character each)
//    53  10  table 1 name
//    63  10  table 2 name
//    73  10  table 3 name
//    83   1  decimals of the result
//    84   9  reserved (zero)
//    93  27  change stamp
//
// Working record (444 bytes):
//     0   3  operators 1-3      33  10  table 3
//     3  10  key                43   1  decimals
//    13  10  table 1            44  40  description
//    23  10  table 2            84  27  change stamp
//   111 .. 443 zero
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "files/companyfile.h"

inline constexpr uint16_t kEPRecordLength = 120;
inline const std::string kEPVersion = "000a";

// Stored record -> working record (444 bytes; shorter stored images read
// as zero beyond their end).
void DecodeEPRecord(std::string_view stored, std::string& working);
// Working record -> stored record (120 bytes).
void EncodeEPRecord(std::string_view working, std::string& stored);

// Values of a working record.
std::string EPKey(std::string_view working);               // 10 characters
char EPOperator(std::string_view working, int n);          // n = 1..3
std::string EPTable(std::string_view working, int n);      // 10 characters, n = 1..3
uint8_t EPDecimals(std::string_view working);
std::string EPDescription(std::string_view working);       // 40 characters

// The decode and encode routines of tEPClass (Record <-> Working).
void DecodeEPValues(tIndexFilesClass& file);
void EncodeEPValues(tIndexFilesClass& file);
// Registers them on an EP object.
void RegisterEPCodec(tEPClass& ep);
