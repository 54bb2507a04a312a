// A build without the libraries of the sinks: the station's commands alone.
#include "cli/commands.h"

const command_entry *const sink_commands[] = {nullptr};
const int sink_command_count = 0;
