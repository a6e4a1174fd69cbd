// The values of the new-policy path (reinsurance/newpolicy.h): the
// company's options, what the path reads of the extract and the working
// values of the coverage in hand.
#pragma once
#include <cstdint>
#include <string>

struct tRENode;

// Company options of the new-policy path (all off unless set).
struct tNewPolicyOptions {
  bool ChangeDateForDeathClaims = false;  // statuses 71, 72, 82, 83 pay from the change date
  bool TreatyFixesType = false;           // the treaty's type letter is kept over the extract's
  bool PlaceToEnd = false;                // the allocation loop runs over every candidate
  bool TotalCheck = false;                // retained + specified must make the face (609)
  bool WaiverOfPremium = false;           // waiver coverages are limited
  int32_t MaximumMonths = 0;              // 431 above this many months (0: no check)
};

// What the path reads of the extract besides Xtr and AllocationInput.
struct tNewPolicyExtract {
  char SecondCessionType = ' ';   // a second type letter: becomes the base type
  std::string Description;        // 25 characters, into the cession
  char WaiverAnswer = ' ';        // 'Y' asks for the waiver limit
  bool SecondInsuredRecord = false;
  int32_t SecondInsuredDate = 0;  // its own date
};

// ---- Working values of the coverage in hand ------------------------------------------------

struct tNewPolicyWork {
  uint8_t CessionCounter = 0;     // the coverage's RE counter (a byte)
  int32_t CessionsWritten = 0;    // cessions written for the coverage
  bool NewPolicy = true;          // DetREAmts' new-policy flag
  bool PaidToFlag = false;
  bool PriorList = false;
  bool Repeat = false;
  tRENode* LastWritten = nullptr; // the last cession written for the coverage
  int32_t MonthsSincePolicyDate = 0;
  bool PaidToMovedToChange = false;  // SetREPaidToDate took the change date in step 1
};
