// What a run of the month leaves in the process below the engine, put
// back as a fresh process has it.
#pragma once

// Closes the files a run leaves open below the engine (the global file
// objects with their held copies, the extract, the transaction database,
// the monthly-face file, the error, trace and run log files, the in-force
// lock) and makes each object anew or resets it to its start: the program's
// settings and parameters, the configuration record, the company set-up,
// the run's error level, the key search's last node, the status numbers,
// the error writers' view of the policy, the run's progress and trace
// failure reports. Gathered writes of the in-force files are dropped,
// as a process ending there drops them.
void RenewProcessState();
