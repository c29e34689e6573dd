#pragma once

#include <string>
#include <vector>

// main() of tevara doctor: checks what apps need of this machine at run time (DoctorChecks.hpp)
// and prints a line per check on standard output. Answers 1 when something required is
// missing, 2 for arguments it does not take, else 0.
int runDoctorCommand(const std::vector<std::string>& arguments);
