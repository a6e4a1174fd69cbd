// The company's ENGINE.CNF.
#include "reinsurance/enginecnf.h"

#include "core/cnf.h"
#include "core/textutil.h"
#include "platform/paths.h"
#include "reinsurance/engineoptions.h"

namespace {

// Takes one to three digits and nothing else, so a sign or an inner blank is refused. The
// three-digit cap holds v to 999, and no caller passes a high above 200, so the cast to a byte
// loses nothing. On false `out` keeps its old value.
bool ParsedNumber(const std::string& text, int low, int high, uint8_t& out) {
  if (text.empty() || text.size() > 3) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  out = static_cast<uint8_t>(v);
  return true;
}

}  // namespace

// An empty name and one with a colon are refused too, so an optional file is left off by omitting
// its line, not by leaving the value blank.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos && name.find(':') == std::string::npos;
}

bool ReadEngineSettings(tEngineSteps& steps, const std::string& path, tEngineSettings& s, std::string& error) {
  // Defaults go in before the file is looked for, so a company without one still gets them. Only
  // the options are reset here; `s` keeps what the caller passed for a key the file leaves out.
  ApplyEngineCnfDefaults(steps);
  if (!platform::FileExists(platform::FindExisting(path))) return true;
  tCFGClass file;
  if (!file.Open(path, false)) {
    error = "cannot read " + path;
    return false;
  }
  while (file.ReadLine()) {
    const std::string key = TrimBlanks(file.Key);
    const std::string value = TrimBlanks(file.Value);
    if (key.empty() || key[0] == '#' || key[0] == ';') continue;
    // Writes its own error text, which the general message after the chain then leaves alone.
    auto name = [&](std::string& target) {
      if (!IsPlainFileName(value)) {
        error = key + ": \"" + value + "\" is not a plain file name in the company folder";
        return false;
      }
      target = value;
      return true;
    };
    bool ok = true;
    if (key == "EXTRACT") ok = name(s.ExtractName);
    else if (key == "RENEWAL") ok = name(s.RenewalName);
    else if (key == "RENEWAL LENGTH") ok = ParsedNumber(value, 1, 28, s.RenewalRecordLength);
    else if (key == "RENEWAL KEY") {
      const std::string form = UpperAscii(value);
      ok = form == "TEXT" || form == "PACKED";
      s.RenewalTextKey = form == "TEXT";
    } else if (key == "RENEWAL KEY LEN") ok = ParsedNumber(value, 1, 25, s.RenewalKeyLength);
    else if (key == "POLICY LENGTH") ok = ParsedNumber(value, 1, 25, s.PolicyNumberLength);
    else if (key == "TRAILER") ok = name(s.TrailerName);
    else if (key == "TRAILER K") ok = ParsedNumber(value, 1, 200, s.TrailerK);
    else if (key == "TRAILER C") ok = ParsedNumber(value, 0, 200, s.TrailerC);
    else if (key == "RNS") ok = name(s.RnsName);
    else if (key == "RNS KEY LENGTH") ok = ParsedNumber(value, 1, 40, s.RnsKeyLength);
    else if (key == "RNS SUFFIX WIDTH") ok = ParsedNumber(value, 0, 3, s.RnsSuffixWidth);
    else if (key == "RNS LAYOUT") ok = ParsedNumber(value, 0, 1, s.RnsLayout);
    else if (key == "MONTHLY FACE") ok = name(s.MonthlyFaceName);
    else if (const tEngineOption* option = FindEngineOption(key)) ok = ApplyEngineCnfOption(steps, *option, value, error);
    else {
      error = "unknown key \"" + key + "\"";
      return false;
    }
    if (!ok) {
      // Gives a text to the checks that return only false. `error` must come in empty, since an
      // older text would be kept and reported instead.
      if (error.empty()) error = key + ": bad value \"" + value + "\"";
      return false;
    }
  }
  return true;
}
