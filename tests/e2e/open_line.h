// The station's serial line opened for a test and closed at the end of the
// scope. open_weatherstation ends the process when the device does not
// open, so open here only devices that must open (a running tarnsim's);
// try the others in a child (run_in_child in child_process.h).
#pragma once

#include <string>

#include "platform/wintarn.h"

class open_line {
  public:
    explicit open_line(const std::string &device) : handle_(open_weatherstation(device.c_str())) {}
    ~open_line() { close_weatherstation(handle_); }
    open_line(const open_line &) = delete;
    open_line &operator=(const open_line &) = delete;
    station_handle get() const { return handle_; }

  private:
    station_handle handle_;
};
