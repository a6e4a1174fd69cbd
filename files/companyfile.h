// The company file and the small reference files.
//
// The company file (file code "CO", "Company", version "0010") holds one
// 1271-byte record per company, keyed by the two-character company code.
// It lives in the data root under the system code: CurrDir + SystemCode +
// "CO". Record (texts blank-padded):
//      0    2  company code (the key)      251   10  text
//      2   12  not decoded                 261   25  text
//     14   50  company name                286 3x50  three texts
//     64 3x40  three text lines            436 6x72  six texts
//    184   25  text                        868  340  block, carried whole
//    209   15  not decoded                1208   10  text (SOA header record)
//    224    2  text                       1218    8  language ("ENGLISH ")
//    226   13  text                       1226    1  flag byte, bits 0-3
//    239   12  text                       1227    4  32-bit number
//                                         1231   13  not decoded
//                                         1244   27  change stamp
//
// The other reference files of this unit add little to the data file
// object: "EP" (a 444-byte working record whose bytes 3-12 are its
// 10-character key; the record class of the premium expressions registers
// the decode), "PM" (plan mapping), "TR" and "SS" (schedule S).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "files/indexfiles.h"

inline constexpr uint16_t kCORecordLength = 1271;
inline constexpr size_t kCONameOffset = 14;
inline constexpr size_t kCONameWidth = 50;
inline constexpr size_t kCOLanguageOffset = 1218;
inline constexpr size_t kCOFlagOffset = 1226;

// The working values of a company record (texts at their full width,
// trailing blanks included).
struct tCOValues {
  uint16_t Code = 0;  // bytes 0-1 as a 16-bit number
  std::string Name;   // 50
  std::array<std::string, 3> Lines;  // 40 each
  std::string Text184;               // 25, held in a 40-character text
  std::string Text224, Text226, Text239, Text251, Text261;
  std::array<std::string, 3> Texts286;  // 50 each
  std::array<std::string, 6> Texts436;  // 72 each
  std::string Block868;                 // 340 bytes
  std::string Text1208;                 // 10
  std::string Language;                 // 8
  bool Flag3 = false, Flag2 = false, Flag1 = false, Flag0 = false;  // bits of byte 1226
  int32_t Number = 0;                   // 1227
  std::string ChangeStamp;              // 27 bytes as stored

  // The company code as two characters.
  std::string CodeText() const;
};

class tCOClass : public tIndexFilesClass {
 public:
  tCOClass();

  std::string Record;  // 1271 bytes
  tCOValues Values;

  // The record in Record decoded into Values.
  void DecodeValues();

  // The company name of a code: "*" for "." and ".." (no file access);
  // otherwise the record of the code (upper-cased) in the company file,
  // which is opened here when not open (a missing file is reported only
  // when the code is the current company's) and stays open. A code not in
  // the file gives a record named code + " Not in Company File " + the
  // file's name, language "ENGLISH ". The name comes back without its
  // trailing blanks (50 characters at most).
  std::string GetCompanyName(const std::string& code);

  // Opens the company file (read-only unless `writeAccess`); the record
  // length is 1271 whatever the header says above it.
  bool OpenCompanyFile(bool writeAccess, bool reportMissing);

  // True when the last GetCompanyName found the code in the file.
  bool LastFound() const { return !NotFound && Opened; }
};

// A company record for the writers (the fixture maker, the file manager's
// tests): code and name, the language (blank-padded to 8), the three text
// lines; every other text blank, the block and numbers zero.
std::string MakeCompanyRecord(const std::string& code, const std::string& name, const std::string& language,
                              const std::array<std::string, 3>& lines = {});

inline constexpr uint16_t kEPWorkingLength = 444;

class tEPClass : public tIndexFilesClass {
 public:
  tEPClass();

  std::string Record;   // the stored record
  std::string Working;  // 444 bytes; bytes 3-12 the key

  // The base class search into Record.
  bool FindRecord(const std::string& key);
  // Trace tag "IN EP FindAndReadRecord"; FindRecord, the decode routine
  // (found or not), the working record copied to `destination`; a record
  // found is checked against the key (message 33, file code "EP").
  bool FindAndReadRecordInto(const std::string& key, std::string& destination);
  bool FindAndReadRecord(const std::string& key) { return FindAndReadRecordInto(key, Working); }
};

// Plan mapping, "TR" and schedule S files: the data file object alone.
class tPMClass : public tIndexFilesClass {};
class tTRClass : public tIndexFilesClass {};
class tSSClass : public tIndexFilesClass {};
