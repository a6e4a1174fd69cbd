// vtre01: the monthly reinsurance transaction run (see vtre01.cpp).
#include "platform/halt.h"
#include "platform/heap.h"
#include "programs/vtre01/transactionmonth.h"

int main(int argc, char** argv) {
  // The run frees and takes again the memory of its waiting writes many
  // times over: kept, it costs no system calls or page faults each time.
  platform::KeepFreedMemory();
  // The process ends as every program ends: through the halt routine.
  platform::Halt(RunTransactionMonth(std::vector<std::string>(argv, argv + argc)));
}
