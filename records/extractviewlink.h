// Connects the extract view that the in-force lists, the status tests and
// the policy date routines read (files/extractview.h) to the extract object
// Xtr: the view is filled from the decoded values and the record buffer of
// the record in hand, and a change date settled below is stored back into
// Xtr's decoded CH date (written to the file by the next UpdateRecord).
//
//   view field            from
//   PolicyNumberWidth     Xtr.PolicyNumberWidth (the policy key's width)
//   PolicyNumber          the decoded policy key
//   KeyParts              the decoded key parts (12: policy sequence,
//                         13: insured number)
//   Status                the decoded status record ([1] the transaction code)
//   ChangeDate            CH
//   PaidToDate            PA
//   PolicyDate            PO????D
//   PlanCode              PL
//   ActionDefined,        MAN???????????_ defined, and its character as it
//   ActionLetter          stands in the record buffer
//   SecondActionDefined,  MAN???????????S defined, and its character as it
//   SecondActionLetter    stands in the record buffer
//   SecondActionDecoded   the decoded MAN???????????S character
//   POBlockValues         the issue age, actual issue age and rating age the
//                         last decode kept (ReadIssueAge, ReadActualIssueAge,
//                         ReadRatingAge)
#pragma once
#include <cstdint>

#include "files/extractview.h"
#include "records/extract.h"

// Fills `view` from the record in hand of `x`. Fields the layout does not
// define give what the decoding gives them; an undefined action field
// leaves its letter blank and its Defined flag false.
void FillExtractView(const tXtrClass& x, tExtractView& view);
// Fills the values of `view` from the record in hand of `x`: all but the
// texts (PolicyNumber, KeyParts, PlanCode), which keep what they hold.
void FillExtractValues(const tXtrClass& x, tExtractView& view);

// Stores a change date into the decoded CH date of `x`.
void StoreExtractChangeDate(tXtrClass& x, int32_t date);

// Sets ExtractViewRefresh and ExtractChangeDateStore to work on the global
// extract object Xtr. Programs that read an extract call it at start-up.
void ConnectExtractView();
// Clears both hooks; ExtractView keeps what it holds.
void DisconnectExtractView();
// True when both hooks are the ones ConnectExtractView sets.
bool ExtractViewConnected();
