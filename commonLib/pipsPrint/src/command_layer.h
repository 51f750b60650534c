#pragma once
// The command layer this plug-in is built on: requests, sequences, response filters, the
// transport binding and the key/value readers.

#include "admbase/admbase.h"
#include "picott/picott_mng.h"
#include "picott/pipico_error.h"
#include "picott/pipico_parser.h"
#include "qoltseq/node.h"
#include "qoltseq/qolt_optable.h"
#include "qoltseq/raw_filter.h"
#include "qoltseq/request.h"
#include "qoltseq/response_filter.h"
#include "qoltseq/sequence.h"
