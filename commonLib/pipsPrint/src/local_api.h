/*
 * Declares the calls behind the exports, grouped by what they ask the printer for: status,
 * capabilities, jobs, paper sizes, a raw answer and a firmware update. The request calls take the
 * printer as a tagPipsConfig and return an unsigned result. Their data comes back through pointer
 * arguments, and those handing out a record or list by double pointer have a release function of
 * the matching type.
 */
#pragma once
// The plug-in's internal entry points; the exports forward to these one to one.

#include "velmora/print_status.h"

unsigned int localPPGetStatusInfo(const tagPipsConfig* config, tagPPStatusInfo** info, unsigned int* flags);
unsigned int localPPReleaseStatusInfo(tagPPStatusInfo* info);

unsigned int localPPGetCapabilityInfo(const tagPipsConfig* config, tagPPCapabilityInfo** info,
                                      unsigned int* flags);
unsigned int localPPReleaseCapabilityInfo(tagPPCapabilityInfo* info);

unsigned int localPPGetStatuses(const tagPipsConfig* config, unsigned long long* flags, tagPipsIString** list,
                                unsigned int* count);
unsigned int localPPGetCapabilities(const tagPipsConfig* config, unsigned long long* flags,
                                    tagPipsIString** list, unsigned int* count);
void localPPReleaseIString(tagPipsIString* list, unsigned int count);

// *count holds the number of slots on entry and the ids written on success; result 9 leaves the
// needed number there.
unsigned int localPPGetQueuedJobId(const tagPipsConfig* config, char (*ids)[32], unsigned long* count);
// *count gives both the number of ids and the room in details on entry. Ids without a record are
// skipped, so it can come back smaller, even 0, with result 0.
unsigned int localPPGetJobDetail(const tagPipsConfig* config, unsigned long* count, const char (*ids)[32],
                                 tagPPJOB_DETAIL* details, unsigned int kinds);

unsigned int localPPGetCurrentPapersizeInfo(const tagPipsConfig* config, const char* physicalInputbin,
                                            tagPP_PAPERSIZE_INFO* info);
unsigned int localPPGetPapersizeCap(const tagPipsConfig* config, const char* papersize,
                                    tagPP_PAPERSIZE_CAP* cap);
unsigned int localPPGetCustomPapersizeRange(const tagPipsConfig* config, const char* inputbin,
                                            tagpipsSize* minimum, tagpipsSize* maximum);

unsigned int localPPGetRawResponse(const tagPipsConfig* config, const char* path, unsigned int operation);
unsigned int localPPUpdateFirmware(const tagPipsConfig* config, const char* filePath,
                                   tagPIPS_PROGRESS_CALLBACK_INFO* progress, const char* jobName,
                                   unsigned int maxMemory);

// Per-item releases of a status record (what PPReleaseStatusInfo frees for that item).
void ReleaseStatus(tagPPStatusInfo* info);
void ReleaseStatusDetailList(tagPPStatusInfo* info);
void ReleaseMarkerInfo(tagPPStatusInfo* info);
void ReleaseInputbinStatus(tagPPStatusInfo* info);
void ReleaseCurrentPaperType(tagPPStatusInfo* info);
void ReleaseCurrentCustomPaperType(tagPPStatusInfo* info);
