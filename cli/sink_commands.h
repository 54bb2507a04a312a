// The commands of the sinks, one file each (now_command.cpp, ...), listed
// in sink_commands.cpp.
#pragma once

#include "cli/commands.h"

extern const command_entry now_command;
extern const command_entry publish_command;
extern const command_entry log_command;
extern const command_entry export_command;
extern const command_entry upload_command;
extern const command_entry report_command;
