// The transaction database writer: the in-force engine writes, policy by
// policy, one X2 per insured, one X3 per transaction and an X4 and X5 per
// reinsurer's share, with a key record per reinsurer transaction, through
// the operations of N7TX (records/txreader.h). A policy that fails is cut
// off at its checkpoint.
//
// Calling order of the engine:
//   policy start   X9.ClearPolicyTotals, the key record's X3 sequence := 0
//                  when the policy key changed, the RP list rebuilt,
//                  N7TX.BeginPolicy, N7TX.SavePolicyCheckpoint(PolicyCheckpoint)
//   insureds       N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, option)
//   transaction    X3.ProcessData(blocks, ...), N7TX.WriteX3
//   share          X4.ReinsurerSetUp(blocks, ...), N7TX.WriteX4(blocks)
//                  (and WriteKey), N7TX.FillX5(blocks, X5), N7TX.WriteX5
//   policy end     X9.AddPolicyToGrandTotals when a key record was written,
//                  or N7TX.RollBackPolicy(PolicyCheckpoint) when it failed;
//                  then N7TX.FlushPolicy (the policy's records, kept in
//                  memory, written)
//   run end        N7TX.WriteX9, N7TX.CloseFiles
//
// The fills read the engine's run in hand (files/engineview.h: CurrentTrx,
// BasePolicy, Rider, PolicyState, CessionPremiums, PremiumSourceCodes, the
// RP list, ShareMarker ...) and the blocks of the policy in hand that the
// run passes them (tTXBlocks, records/txengineview.h). Where each value
// goes:
//
// X2 (FillFromInsured, insured i of TXPolicy.Insureds):
//   identifier <- Identifier; policy key <- PolicyNumber; key suffix <-
//   KeySuffix; byte 2 <- the joint sequence byte (0 for insured number 0);
//   byte 1 <- the insured's CoverageByte when TXPolicy.CurrentNodeFlag is
//   set, else TXCoverage.CoverageByte; names <- the name parts (the prefix is
//   held, not stored); number 1 <- Number16; number 2 <- Number32; sex,
//   tobacco class <- Sex, TobaccoClass; interval <- PolicyState months per
//   mode (0 when the mode letter is "0"); status byte number and letter <-
//   StatusByteNumber, StatusByteLetter; text A <- the codes text; numbers 3
//   and 4 <- JointValue1 and 2 for a joint-death status, else the coverage's
//   joint values (16-bit, byte, 100 x value rounded, byte, 100 x value
//   rounded); value pair 1 <- BasePolicy Number16 and KeyByte; value pair 2
//   <- Reference; flag D (and the object's first-record flag) <- the insured
//   has a next insured; flag B <- not the head; byte 5 <- BasePolicy Byte2;
//   flag C <- PositiveByte > 0; number 5 <- BasePolicy Amount64 rounded;
//   group <- Group; byte 3 <- BasePolicy CodeByte; byte 4 number <- the
//   option; bytes 6, 7 <- Byte6, Byte7; code 1 and code 2 <- the X2 status
//   number and sub-status; text of 10 <- Text10; text B <- Text20First;
//   packed text <- Text20Second; byte 8 <- LastByte; fraction <- RateValue1 x
//   RateValue2; text of 50 <- Text50. Flag A is cleared (the identifier is
//   a number). The key record gets the insured reference, the reason and
//   the base coverage reference.
// X3 (ProcessData):
//   group <- TXCoverage.Group; byte 3 <- Rider KindCharacter; tobacco class
//   <- IFLTLetter(Rider CodeByte); byte 9 <- Rider RiderNumber; date 1 <-
//   the effective date (code flag 5 set, so it is written); number 8 <- the
//   policy date; number 6 <- Rider Value32; number 1 <- the transaction face;
//   bytes 5, 4, 6, 7 <- coverage byte 1, the policy year, coverage bytes 2
//   and 3; sex <- coverage byte 4; class <- "0" + coverage byte 5; byte 8,
//   number 7 <- CoverageByte, Number16; policy key field <- the description
//   (15); date 2 <- the coverage date; number 2 <- Rider Amount64 rounded;
//   byte 1 <- Rider X3Flag; code flags 7 and 6 <- later coverage, rebuild;
//   byte 10 <- ReEntryByte; number 3 <- the coverage amounts' first number;
//   number 5 <- the rebuild date; count <- the rider count; kind letter <-
//   Rider KindByte; disability <- the policy block; number 4 <- ChangeMask;
//   key suffix <- the insured under the walk cursor; byte 2 <-
//   ByteAfterSuffix; transaction text <- the codes text (28); text of 50 <-
//   TXCoverage.Text50. The key record gets coverage bytes 3, CoverageByte
//   and 2 and the policy key.
// X4 (ReinsurerSetUp):
//   number 1 <- the share code; text of 10 <- the treaty code ("NOT FOUND "
//   when the treaty is missing); policy key <- the cession's policy number;
//   share code character <- GetFacCode; number 2 <- the reason; number 3 <-
//   the transaction code after the code changes; amounts 1, 2, 4-11 <- the
//   fill's amounts of the same number; share amount and sign flag <- amount
//   3 (|RoundedShare(P1)|) and P1 < 0; amount 3 <- the extract amount;
//   number 14 <- amount 12; numbers 13, 15, 16 <- transaction amounts 1-3;
//   number 17 <- the cession date; flags F G H <- the three share switches;
//   flag J <- ceded elsewhere; flag E <- the RE flag; split code <- the
//   treaty basis; last byte <- the treaty byte; byte 1 <- the cession's
//   Byte1; rate class 1 and rate <- the ratio when the ratio switch is set;
//   flag P and the duration <- the policy year.
// X5 (FillX5): source codes 1-11 <- PremiumSourceCodes[0..10]; the 9-byte
//   numbers field <- the treaty image's key ("NOT FOUND" after a failed
//   look-up).
// X9 (WriteX9): numbers 1-3 the grand counts of X2, X3, X4; number 4 the
//   records before the X9; the program version and user; three-byte numbers
//   1-5 the policies totalled, the shares filled, the shares ceded
//   elsewhere, the key records and the policies rolled back; numbers 5-7 the
//   grand sums of the transaction amounts; numbers 8-18 the grand sums 1-11.
//   The sums are 64-bit in the run; a sum wider than its 32-bit field is
//   stored as its low 32 bits, with a warning (message 1998) and a run-log
//   line giving its full value.
#pragma once
#include <cstdint>
#include <string>

#include "records/txengineview.h"
#include "records/txreader.h"

// The fac code of the share: the fac character of CurrentTrx, except that
// "F" becomes "L" when the coverage has in-force cessions of two companies
// other than the ceding company (unless CF flag 52.2). Trace "TX GetFacCode".
char GetFacCode(const tTXBlocks& blocks);
// The waiver duration test of the X4 fill (messages 1027 and 1028); it
// clears or sets the working policy's waiver flag.
bool CheckWaiverDuration(tTXBlocks& blocks);
// round(100 x share factor x piece), halves to even; a result outside 32
// bits is a range error. The share factor is the current X4 fill's
// (blocks.TXShareFactor).
int32_t RoundedShare(const tTXBlocks& blocks, double piece);

// The header values the SOA transaction header fill reads, from an X1; the
// current share's values from an X4.
void FillSOATXSourceFromX1(const tX1Values& x1);
void FillSOATXSourceFromX4(const tX4Values& x4);
