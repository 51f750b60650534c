#pragma once
// Common API of the service libraries on top of the command layer: one call that runs a simple
// query and returns flag-selected answer values, command files (read through the XML parser
// plug-in's "xp" entry points), and look-ups in the operation table. Nothing here throws; every
// call binds the XML plug-in for itself and releases it before returning.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qoltseq/node.h"
#include "qoltseq/qolt_optable.h"
#include "qoltseq/response_filter.h"
#include "velmora/pips_config.h"
#include "velmora/xmlpxd_api.h"

// ---- XML plug-in binding ----------------------------------------------------------------------

// Loads "qelbclxmlpxd.plugin" beside the plug-in carrying this code, under the named lock
// "xmlpxd", and stores each entry point whose out-pointer is given; any of those missing fails the
// call. Returns the plug-in reference (release with unloadXmlLib) or null.
void* loadXmlLib(XpdXpCreateDocFn** createDoc, XpdXpXPathSelectNodesFn** selectNodes,
                 XpdXpReadNodeFn** readNode, XpdXpCloseDocFn** closeDoc, XpdXpGetLastErrorFn** getLastError,
                 XpdXpSerializeDocFn** serializeDoc, XpdXpListGetNextFn** listGetNext);
void unloadXmlLib(void* ref);

// ---- Command files ----------------------------------------------------------------------------

// Service ("qolt:param_set/@servicetype") and operation of a command file: 0; 1 on a bad argument,
// an unusable plug-in or an unreadable file; 8 when either is missing.
unsigned readServiceOperation(const char* path, std::string* service, std::string* operation);

// Appends a copy of every parameter element (children of "qolt:param_set") in document order:
// 0, also when there is none; 1 on failure.
unsigned readQoltXml(const char* path, std::vector<node_t>* nodes);

// Writes an empty command file for the operation of the service; an existing file is never
// replaced. 0; 1 bad argument or other failure; 7 memory; 31 no folder; 33 file exists;
// 34 permission denied; 35 no space.
unsigned generateSimpleQolt(const char* service, const char* operation, const char* path);

// ---- Queries ----------------------------------------------------------------------------------

// Values of the tags (by ascending flag) that the filter's answers hold, as a calloc'ed list of
// strdup'ed texts with their flags; *flags gets the OR of the flags found. 0; 6 for a missing
// output; 7 on shortage (outputs cleared). No value found: *list null, *count 0.
unsigned retrieveQoltValues(const CResponseFilter& filter, const std::map<uint64_t, std::string>& tags,
                            uint64_t* flags, tagPipsIString** list, unsigned* count);

// Runs one query of type for service and returns the values of the table entries whose flags
// *flags selects (see retrieveQoltValues). 6 when nothing is selected (the printer is not
// contacted), 1 when no sequence could be made, otherwise the sequence's or retrieval's result.
unsigned getSimpleQoltDataStrings(const _tagPipsConfig* config, const char* service, E_QOLTOP_TYPE type,
                                  const _tagPipsIString* table, size_t tableCount, uint64_t* flags,
                                  _tagPipsIString** list, unsigned* count, const char* sequenceParam,
                                  bool newJobDescription);

// ---- Operation table --------------------------------------------------------------------------

// The first row whose body operation is bodyName and that is a default row (kind 0) or of that
// row kind; QOLTOP_NONE when none.
E_QOLTOP_TYPE findOperationType(const char* bodyName, unsigned kind);

// 1 when the type's start operation opens a job or resource, 0 when not, 2 for a type without row.
unsigned RepresentativeOperationStep(E_QOLTOP_TYPE type);
