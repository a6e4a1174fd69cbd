// vtre01: the monthly reinsurance transaction run (see vtre01.cpp).
#include "platform/halt.h"
#include "programs/vtre01/transactionmonth.h"

int main(int argc, char** argv) {
  // The process ends as every program ends: through the halt routine.
  platform::Halt(RunTransactionMonth(std::vector<std::string>(argv, argv + argc)));
}
