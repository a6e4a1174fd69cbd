// Candidate lists for the allocation tests, made by the real treaty
// selection from a treaty file written here, and cession lists made by the
// cession list's own AddToPointer.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errorobject.h"
#include "engine_fixture.h"
#include "files/companysetup.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationpriors.h"
#include "reinsurance/allocationspecified.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyselection.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace alloctest {

struct Band {
  int32_t lower = 0;
  int32_t share = 0;
};

// A treaty open to every policy; characters 6 and 7 of the key name the
// reinsurer ("ZZ" is the company).
struct Treaty {
  std::string key;
  std::vector<Band> bands{{0, 10000000}};
  int32_t maxAuto = 99999999;
  int32_t maxAutoAll = 0;
  int32_t minCess = 0;
  uint8_t priorBands = 0;  // byte 9
  uint8_t noMerge = 0;     // byte 78
  uint8_t secondPass = 0;  // chosen only by the second selection

  tTreatyImage Image() const {
    tTreatyImage t;
    t.SetText(kTYImageKey, key, kTreatyKeyLength);
    t.SetPrefixedText(kTYImageName, "T-" + key.substr(0, 8), 10);
    t.SetText(typos::kReinsurer, key.substr(5, 2), 2);
    for (size_t p : {typos::kAllowA, typos::kAllowF, typos::kAllowO, typos::kAllowS}) t.Bytes[p] = 1;
    t.SetInt32(typos::kFirstDate, 19000101);
    t.SetInt32(typos::kLastDate, 29991231);
    t.Bytes[typos::kHighAlpha] = 255;
    t.Bytes[typos::kHighAge] = 255;
    t.Bytes[typos::kHighTable] = 255;
    t.SetText(typos::kSelectionCodes, "          ", 10);
    for (size_t b = 0; b < bands.size(); ++b) {
      t.SetInt32(typos::BandLimit(static_cast<int>(b) + 1), bands[b].lower);
      t.SetInt32(typos::BandShare(static_cast<int>(b) + 1), bands[b].share);
    }
    t.Bytes[alpos::kBandCount] = static_cast<uint8_t>(bands.size());
    t.Bytes[typos::kCumulative] = 1;  // the lower limits as they stand
    t.Bytes[alpos::kPriorBands] = priorBands;
    t.Bytes[alpos::kNoMerge] = noMerge;
    t.Bytes[typos::kSecondPass] = secondPass;
    t.SetInt32(typos::kMaxAuto, maxAuto);
    t.SetInt32(typos::kMaxAutoAll, maxAutoAll);
    t.SetInt32(typos::kMinCess, minCess);
    t.Bytes[typos::kCessionLetter] = 'A';
    return t;
  }
  std::string Stored() const {
    std::string s;
    EncodeTreatyRecord(Image(), s);
    return s;
  }
};

class AllocationTest : public ::testing::Test, public enginetest::tFreshRun {
 protected:
  vttest::TempDir dir;
  tRiderRecord base;

  // The fresh run's selection, allocation and policy at rest, no new-policy
  // path connected (the tests that need its steps install them).
  void SetUp() override {
    reftest::FixClock();
    CompanySetUp.CedingCompanyCode = "ZZ";
    CompanySetUp.ReinsurerCode = "  ";
    base = tRiderRecord{};
    base.PlanCode = "WL        ";
    InHand().BasePolicy = InHand().Rider = &base;
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$AL.ERR", true));
  }
  void TearDown() override {
    DisposeAllocation(p, a, s);
    DisposeMOPointers(a);
    TY.CloseFile();
    ErrorObject.Close();
    ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
    InHand().BasePolicy = InHand().Rider = nullptr;
    InHand().PolicyErrorLevel = 0;
  }

  // Writes the treaty file and selects the candidates of a coverage of `face`.
  void Select(const std::vector<Treaty>& treaties, int32_t face) {
    TY.CloseFile();
    reftest::tRecords records;
    for (const Treaty& t : treaties) records.push_back({t.key, t.Stored()});
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
    ASSERT_TRUE(TY.OpenFile("TY", dir.path() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
    base.Face = face;
    SelectionInHand().SelectionExtract.Face = face;
    AllocationInHand().AllocationInput.ExtractFace = face;
    AllocationInHand().AmountToCede = face;
    DisposeTYPointers(s);
    tTYPRecord* head = nullptr;
    SelectTreaties(p, s, a.MO0, 20240101, 40, 'A', "ABC", ' ', 'O', ' ', "   ", "  ", head);
  }

  // A cession-list entry: type letter, reinsurer, treaty key, amount.
  void Entry(char type, const std::string& reinsurer, const std::string& key, int32_t amount, char source = 'X') {
    AddToPointer(a, s, rns, std::string(1, type) + reinsurer + (key + "         ").substr(0, 9), ' ', "", amount, "",
                 -32768, 0, 128, source, false);
  }

  static tTYPRecord* Node(const std::string& key) {
    for (tTYPRecord* n = SelectionInHand().Typ0; n; n = n->Next)
      if (n->Key() == key) return n;
    ADD_FAILURE() << "no node " << key;
    return nullptr;
  }

  // "KEY=CededFace" per node in list order.
  static std::string Faces() {
    std::string out;
    for (tTYPRecord* n = SelectionInHand().Typ0; n; n = n->Next)
      out += (out.empty() ? "" : " ") + n->Key() + "=" + std::to_string(n->CededFace);
    return out;
  }

  // "KEY:b1,b2,.." per ceded-pointer node (bands up to the last non-zero one).
  static std::string Pointers() {
    std::string out;
    for (tCededPointerRecord* p = InHand().AR; p; p = p->Next) {
      size_t last = 0;
      for (size_t i = 0; i < p->BandAmount.size(); ++i)
        if (p->BandAmount[i]) last = i + 1;
      std::string bands;
      for (size_t i = 0; i < std::max<size_t>(last, 1); ++i)
        bands += (i ? "," : "") + std::to_string(p->BandAmount[i]);
      out += (out.empty() ? "" : " ") + std::string(p->TreatyKey.begin(), p->TreatyKey.end()) + ":" + bands;
    }
    return out;
  }

  std::string Errors() {
    ErrorObject.Flush();
    return vttest::ReadFile(dir / "t$AL.ERR");
  }
};

}  // namespace alloctest
