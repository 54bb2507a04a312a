// The station library: configuration, the command protocol and every
// operation on the station's memory.
#pragma once

#include "platform/serial_line.h"
#include "station/config.h"
#include "station/current_readings.h"
#include "station/history.h"
#include "station/memory_map.h"
#include "station/minmax.h"
#include "station/planned_read.h"
#include "station/protocol.h"
#include "station/read_planner.h"
#include "station/resets.h"
#include "station/timestamp.h"
#include "station/value_codes.h"
