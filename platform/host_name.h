// The name of the machine, for records that name where they came from.
#pragma once

#include <string>

// The host name as the operating system gives it; empty when it gives none.
std::string host_name();
