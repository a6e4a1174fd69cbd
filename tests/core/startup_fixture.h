// A generated installation for the start-up tests, made with the suite's
// own writers:
//   <root>/System.CNF    MASTER DIR <root>/, CURRDIR DATA\, SYS DIR SYS\,
//                        TEMPORARY DIR TEMP\ (plus any extra lines)
//   <root>/CF            records ALPHA (its data root is missing) and PROD
//                        (data root DATA\, system code KW, currency CAD$,
//                        marker MARKER.TXT, data path OUT\??)
//   <root>/DATA/KWCO     the company file: AA and BB with their names
//   <root>/DATA/AA       SetUp.CNF and MARKER.TXT (complete)
//   <root>/DATA/BB       SetUp.CNF only
//   <root>/SYS           vte.vtx, SE.vtx;  <root>/TEMP;  <root>/OUT/AA, BB
#pragma once
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/security.h"
#include "files/cfrecord.h"
#include "files/companyfile.h"
#include "files/idxengine.h"
#include "files/newfiles.h"
#include "support/test_util.h"

namespace vttest {

struct tCFSpec {
  std::string key, dataRoot, sysDir, systemCode, currency, marker, dataPath, title;
  uint16_t runFlags = 0;
};

inline std::string CFRecordImage(const tCFSpec& s) {
  std::string r(kCFRecordLength, ' ');
  // Flag words and format bytes hold numbers, not text.
  std::memset(&r[52], 0, 87 - 52);
  std::memset(&r[800], 0, 2);
  std::memset(&r[812], 0, 8);
  std::memset(&r[824], 0, 3);
  PackCFText(s.key, &r[0], 12);
  PackCFText(s.title, &r[12], 40);
  r[73] = static_cast<char>(s.runFlags & 0xFF);
  r[74] = static_cast<char>(s.runFlags >> 8);
  PackCFText(s.dataRoot, &r[87], 40);
  PackCFText(s.sysDir, &r[127], 40);
  PackCFText(s.marker, &r[247], 40);
  PackCFText(s.dataPath, &r[367], 40);
  PackCFText(s.systemCode, &r[576], 8);
  PackCFText(s.currency, &r[584], 4);
  std::memset(&r[kCFRecordLength - kChangeStampSize], 0, kChangeStampSize);
  return r;
}

// An indexed file of one-file mode with the given records (key, record).
inline bool WriteIndexedFile(const std::string& folder, const std::string& type, uint8_t keySize,
                             uint16_t recordLength, const std::string& version,
                             const std::vector<std::pair<std::string, std::string>>& records) {
  tIdxFile data;
  tIndexHeader header;
  if (!CreateNewFile(data, header, type, "C:" + folder, keySize, recordLength, version, "")) return false;
  for (auto [key, record] : records) {
    key.resize(keySize, ' ');
    if (!WriteRecord(key, 0, keySize, nullptr, record, data, data, header, recordLength)) return false;
  }
  data.Close();
  return true;
}

inline std::string SELine(const std::string& initials, const std::string& password, const std::string& level,
                          const std::string& rights) {
  auto pad = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  return pad(initials, 3) + pad(password, 10) + pad(level, 3) + pad(rights, 30);
}

class tInstallation {
 public:
  TempDir dir;
  std::string root() const { return dir.path(); }
  std::string operator/(const std::string& name) const { return dir / name; }

  std::vector<std::string> extraCnf;
  std::vector<tCFSpec> cf = {
      {"ALPHA", "NODATA\\", "SYS\\", "ZZ", "USD", "MARKER.TXT", "OUT\\??", "Alpha", 0},
      {"PROD", "DATA\\", "SYS\\", "KW", "CAD$", "MARKER.TXT", "OUT\\??", "Production \xFD", 0x90},
  };
  std::vector<std::string> companies = {"AA", "BB"};
  std::vector<std::pair<std::string, std::string>> names = {{"AA", "Alpha Life Assurance"},
                                                            {"BB", "Beta Reinsurance of the North Sea Company"}};
  bool withCF = true;

  void Make() {
    std::string cnf = "MASTER DIR       " + root() + "/\r\nCURRDIR          DATA\\\r\nSYS DIR          SYS\\\r\n"
                      "TEMPORARY DIR    TEMP\\\r\n";
    for (const auto& l : extraCnf) cnf += l + "\r\n";
    WriteFile(dir / "System.CNF", cnf);
    for (const char* d : {"DATA", "SYS", "TEMP", "OUT", "OUT/AA", "OUT/BB"}) MakeDir(dir / d);
    if (withCF) {
      std::vector<std::pair<std::string, std::string>> recs;
      for (const auto& s : cf) recs.push_back({s.key, CFRecordImage(s)});
      WriteIndexedFile(root() + "/", "CF", 12, kCFRecordLength, "000a", recs);
    }
    std::vector<std::pair<std::string, std::string>> co;
    for (const auto& [code, name] : names) co.push_back({code, MakeCompanyRecord(code, name, "ENGLISH")});
    WriteIndexedFile(root() + "/DATA/KW", "CO", 2, kCORecordLength, "0010", co);
    for (const auto& c : companies) {
      MakeDir(dir / ("DATA/" + c));
      WriteFile(dir / ("DATA/" + c + "/SetUp.CNF"), "CEDING COMPANY   " + c + "\r\n");
      if (c == "AA") WriteFile(dir / "DATA/AA/MARKER.TXT", "x");
    }
  }
  static void MakeDir(const std::string& p) { ::mkdir(p.c_str(), 0777); }
  // The security file from record texts, with the default cipher.
  void SecurityFile(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const auto& t : texts) bytes += EncodeSecurityRecord(t, kDefaultSecurityCipher);
    WriteFile(dir / "SYS/vte.vtx", bytes);
  }
  void SEFile(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    WriteFile(dir / "SYS/SE.vtx", s);
  }
};

}  // namespace vttest
