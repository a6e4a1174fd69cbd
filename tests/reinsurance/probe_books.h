// In-force books the probe tests write with `vtreprobe put`.
#pragma once

namespace probetest {

// Policy date 1 March 2001, annual premiums, paid to 1 March 2015; the
// base coverage of 200000 is ceded 100000 to AB and 100000 to R1.
inline constexpr const char* kRecaptureInforce = R"(plan BASE min=18 max=70 years=99
policy P000000070 0 mask=0 date=20010301 birth=19610101 mode=A
coverage 0 BASE face=200000 aar=200000
cession AB amount=100000 aar=100000 number=C-1 treaty=RCP01AB01 paid=20150301
cession R1 amount=100000 aar=100000 number=C-2 treaty=RCP02R101 paid=20150301
)";

}  // namespace probetest
