// ENGINE.CNF: the company's settings of the transaction run, a text file in
// the company folder with the key in columns 1-17 and the value from column
// 18 (docs/engine.md lists the keys). File names are plain names in the
// company folder.
#pragma once
#include <cstdint>
#include <string>

struct tEngineSteps;

struct tEngineSettings {
  std::string ExtractName = "EKRE01IN.XTR";
  std::string RenewalName;          // empty: no renewal file
  uint8_t RenewalRecordLength = 28;
  bool RenewalTextKey = true;       // false: old packed keys
  uint8_t RenewalKeyLength = 0;     // 0: the extract's policy-number width
  uint8_t PolicyNumberLength = 0;   // 0: the extract's policy-number width
  std::string TrailerName;
  uint8_t TrailerK = 0, TrailerC = 0;
  std::string RnsName;
  uint8_t RnsKeyLength = 0, RnsSuffixWidth = 0, RnsLayout = 0;
  std::string MonthlyFaceName;
};

// Reads `path` into `settings` (defaults for a missing file), and sets the
// engine options the file keeps (reinsurance/engineoptions.h) in the run's
// `steps`: each takes its default, then the value of its line. False with
// `error` naming the key for a bad value, an unknown key, an option the
// configuration record keeps or a name that is not a plain file name ("/",
// "\" or "..").
bool ReadEngineSettings(tEngineSteps& steps, const std::string& path, tEngineSettings& settings,
                        std::string& error);
// True when `name` is a plain file name.
bool IsPlainFileName(const std::string& name);
