// The commands of the sinks, in the order of the overview.
#include "cli/sink_commands.h"

const command_entry *const sink_commands[] = {
    &now_command,
#if SKYTARN_REPORT_COMMAND
    &report_command,
#endif
};

const int sink_command_count = static_cast<int>(sizeof sink_commands / sizeof sink_commands[0]);
