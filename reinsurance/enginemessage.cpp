#include "reinsurance/enginemessage.h"

#include "core/errorobject.h"
#include "core/messages.h"
#include "files/enginestate.h"

void EngineMessage(char kind, uint8_t level, uint16_t number, uint32_t flags, tMessageAbout about,
                   const std::string& text, uint8_t ways) {
  const tPolicyInHand& policy = InHand();
  switch (about) {
    case tMessageAbout::Policy:
      return EngineMessage(kind, level, number, flags, nullptr, text, ways);
    case tMessageAbout::Rider:
      return EngineMessage(kind, level, number, flags, policy.Rider, text, ways);
    case tMessageAbout::RiderOrBase:
      return EngineMessage(kind, level, number, flags, policy.Rider ? policy.Rider : policy.BasePolicy, text, ways);
    case tMessageAbout::RiderSlot:
      break;
  }
  if ((ways & kMessageUntilFailed) && policy.PolicyErrorLevel > 2) return;
  const tMessageRecord record = MessageRecordOf(policy.Rider);
  if (ways & kMessageTraced)
    WriteErrorAndTrace(kind, level, number, flags, text, &record);
  else
    ErrorObject.WriteLine(kind, level, number, flags, text, &record);
  if ((ways & kMessageCounted) && kind != 'T' && InHand().PolicyErrorLevel < level) InHand().PolicyErrorLevel = level;
}

void EngineMessage(char kind, uint8_t level, uint16_t number, uint32_t flags, const tRiderRecord* rider,
                   const std::string& text, uint8_t ways) {
  if ((ways & kMessageUntilFailed) && InHand().PolicyErrorLevel > 2) return;
  const tMessageRecord record = MessageRecordOf(rider);
  const tMessageRecord* named = rider ? &record : nullptr;
  if (ways & kMessageTraced)
    WriteErrorAndTrace(kind, level, number, flags, text, named);
  else
    ErrorObject.WriteLine(kind, level, number, flags, text, named);
  if ((ways & kMessageCounted) && kind != 'T' && InHand().PolicyErrorLevel < level) InHand().PolicyErrorLevel = level;
}
