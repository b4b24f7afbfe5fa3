#pragma once
// The texts the updater shows on its page (and prints when it runs without
// a window), and the formatting of their versions.
#include "flashwell/SfuFile.h"

#include <string>

namespace flashwell::texts {

inline constexpr const char* kLocateFile = "Please locate your firmware upgrade";
inline constexpr const char* kLoadFile = "and load the file.";
inline constexpr const char* kUpdateReady = "Update ready.";
inline constexpr const char* kConnectDevice = "Please connect the device you wish to update.";
inline constexpr const char* kFileLine = "Firmware update ready (Version: %01d.%01d.%02d)";
inline constexpr const char* kDeviceLine = "Device: %s";
inline constexpr const char* kHardwareLine = "Hardware version: %01d.%01d.%02d";
inline constexpr const char* kFirmwareLine = "Firmware version: %01d.%01d.%02d";
inline constexpr const char* kNoFirmware = "-- No Firmware on the device! --";
inline constexpr const char* kReadyForEmptyDevice = "Ready to update this firmware file";
inline constexpr const char* kReadyToUpdate = "Ready to update";
inline constexpr const char* kAreYouSure = "Are you sure you want to update this firmware?";
inline constexpr const char* kUpdating = "Updating %s";
inline constexpr const char* kDoNotUnplug = "Please don't interrupt or unplug the device.";
inline constexpr const char* kUpdateSuccessful = "Update successful.";
inline constexpr const char* kUpdateError = "-- Update Error! --";
inline constexpr const char* kFileBad = "Update file not found, or corrupt";
inline constexpr const char* kDeviceNotFound = "Device not found";
// Another updater is talking to the pedal: only one at a time may.
inline constexpr const char* kDeviceInUse = "The device is in use by another Flashwell.";
inline constexpr const char* kWaitingForDevice = "Waiting until it is free...";
// The pedal is there, but its node may not be opened by this user (the
// second line is the platform's advice).
inline constexpr const char* kDeviceNotPermitted = "The device is connected, but you may not open it.";
// A file chosen or handed over that is not taken.
inline constexpr const char* kNotOpened = "The file \"%s\" was not opened:";
inline constexpr const char* kNotOpenedWhileUpdating =
    "The file \"%s\" was not opened: an update is under way. Open it when the update is done.";
// The program's own version on the page.
inline constexpr const char* kVersionFormat = "%01d.%01d.%02d";

// `format` with the three parts of a version ("%01d.%01d.%02d" style).
std::string formatVersion(const char* format, const device::DeviceVersion& version);
// `format` with one text ("%s").
std::string formatText(const char* format, const std::string& text);
// Why `path` was not opened: kNotOpened and the loader's reason on the next line.
std::string notOpenedText(const std::string& path, SfuLoadResult why);

} // namespace flashwell::texts
