// The monitoring program's device search by device information: the "sysinfo" TFTP request to
// the local network and the few keys of the answers that the Find dialog needs.
#pragma once

#include <stdint.h>

#include "xutil/xutil.h"

// Search flags of an answer: 0x01 the device has no configured address (delivery state), 0x40
// and 0x80 the CONFIG-STATUS bits (0x80: the device takes its address by DHCP).
#define SYSINFO_FLAG_EMPTY 0x01
#define SYSINFO_FLAG_DHCP 0x80

// Called on the search's thread for every valid answer with the sender's dotted address and the
// device type text; both are the search's buffers, valid during the call only.
typedef void (*SysinfoFoundFn)(void* arg, const char* address, const char* deviceType);

// Parses the keys of a device information text (modified while parsing, restored after).
// Optional outputs: device type (64), name (64), MAC address (14), IP address (16), netmask
// (16), search flags. 1 when the DEVICE, NAME and MAC-ADDRESS lines number exactly three.
int SysinfoParse(char* text, char* deviceType, char* name, char* mac, char* ipAddress,
                 char* netmask, int* flags);
// Searches for durationMs at the target (network order; INADDR_NONE = 255.255.255.255),
// until *cancel is set when given; reports each answer as it comes. Returns 1.
int SysinfoSearch(void* arg, uint32_t target, int durationMs, volatile int* cancel,
                  SysinfoFoundFn callback);
