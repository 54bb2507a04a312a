// The commands of the sinks, in the order of the overview.
#include "cli/sink_commands.h"

const command_entry *const sink_commands[] = {
    &now_command, &log_command, &export_command, &upload_command, &publish_command, &report_command,
};

const int sink_command_count = static_cast<int>(sizeof sink_commands / sizeof sink_commands[0]);
