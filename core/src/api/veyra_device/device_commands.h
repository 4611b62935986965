// The keyboard's command codes of the system, text, addressable-data and display operations,
// and the guard word that the keyboard demands before it saves or restarts.
//
// The library's operations and the simulated keyboard both take these values from here, so
// the two can never disagree on them.
#pragma once

#include <cstdint>

#include "quillon/command_guard.h"

namespace quillon {

inline constexpr uint8_t kCmdDeviceInfo = 0x00;
inline constexpr uint8_t kCmdDeviceName = 0x01;
inline constexpr uint8_t kCmdSystemInfo = 0x02;
inline constexpr uint8_t kCmdOptionalBytes = 0x03;
inline constexpr uint8_t kCmdRfConfig = 0x04;
inline constexpr uint8_t kCmdSaveAll = 0x0D;
inline constexpr uint8_t kCmdRestart = 0x0E;
// 0x16 (stored passwords) is kCmdPassword of the report codec.
inline constexpr uint8_t kCmdStrings = 0x17;
inline constexpr uint8_t kCmdScriptNames = 0x19;
inline constexpr uint8_t kCmdScripts = 0x1A;
inline constexpr uint8_t kCmdDisplayAssets = 0x20;
// The three screen layers of the display; each number is the command that reads its items.
inline constexpr uint8_t kCmdFirstScreenLayer = 0x21;
inline constexpr uint8_t kCmdLastScreenLayer = 0x23;

// kCommandGuard (quillon/command_guard.h): the first two bytes of the save-all request and of
// every restart request.

// Byte 2 of a restart request; byte 3 carries its bitwise complement.
inline constexpr uint8_t kRestartReboot = 0x01;
inline constexpr uint8_t kRestartRecovery = 0xFE;
inline constexpr uint8_t kRestartBootloader = 0xFF;

// Addressable data: the request payload that asks for an area's length, and the status with
// which the keyboard marks the length reply.
inline constexpr uint32_t kAddressLengthQuery = 0xFFFFFFFF;
inline constexpr uint8_t kStatusAreaLength = 17;
// Writes cover whole pages of this size.
inline constexpr uint32_t kAreaPageSize = 4096;

}  // namespace quillon
