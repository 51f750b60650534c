/*
 * Declares calls that take a connection record, return an unsigned code with 0 for success, and
 * pass results back through pointers. Lists given out by a call go back, with their count, to the
 * release function declared after it.
 */
#pragma once
// The plug-in's internal entry points; the exports forward to these one to one.

#include "velmora/device_query.h"

unsigned int localPDGetTimeZone(const tagPipsConfig* config, int* minutesEast);
unsigned int localPDGetFirmVersion(const tagPipsConfig* config, char* buffer, unsigned int* length);
unsigned int localPDGetDeviceLocation(const tagPipsConfig* config, char* buffer, unsigned int* length);
unsigned int localPDGetCapabilityInfo(const tagPipsConfig* config, unsigned int kind, char* buffer,
                                      unsigned int* length);
unsigned int localPDQuerySupportService(const tagPipsConfig* config, SUPPORT_SERVICE* services);
void localPDReleaseSupportService(SUPPORT_SERVICE* services);
unsigned int localPDGetMacAddress(const tagPipsConfig* config, tagPDMacAddressInfo** list,
                                  unsigned int* count);
void localPDReleaseMacAddress(tagPDMacAddressInfo* list, unsigned int count);
unsigned int localPDGetAdjustCalibration(const tagPipsConfig* config, unsigned int* value);
// size counts the terminator: an id of n characters needs n + 1 bytes, otherwise
// PIPS_ERR_BUFFER_TOO_SMALL.
unsigned int localPDGetDeviceId(const tagPipsConfig* config, char* buffer, unsigned int size,
                                unsigned int flags);
unsigned int localPDSimpleCommunication(const tagPipsConfig* config, const char* service,
                                        const char* operation, unsigned int kind, const char* paramName,
                                        const char* paramValue);
// flags works both ways: the wanted texts going in, the answered ones coming out, and 0 after a
// failed query.
unsigned int localPDGetStatuses(const tagPipsConfig* config, unsigned long long* flags, tagPipsIString** list,
                                unsigned int* count);
void localPDReleaseIString(tagPipsIString* list, unsigned int count);
// kind has to be PD_RECEIVE_WHOLE, and name 1 to 64 letters, digits, '_', '-' or '.'.
unsigned int localPDReceiveData(const tagPipsConfig* config, const char* name, unsigned char* buffer,
                                unsigned int* length, unsigned int kind);
