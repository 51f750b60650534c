#pragma once
// Records and exports of the media plug-in "qelbclMedia.plugin" for the HMN file, one medium's
// display names per language. Byte-packed; sizes and offsets are the interface. Records the
// plug-in returns are freed only by the matching release export.

#include <cstddef>
#include <cstdint>

#include "velmora/media_mit.h"

#pragma pack(push, 1)

// One name slot per known language; every text an owned array (new[]), null when absent.
typedef struct _hmnData {
  char* format_version;
  char* name_jp;
  char* name_en;
  char* name_fr;
  char* name_it;
  char* name_de;
  char* name_es;
  char* name_sv;
  char* name_no;
  char* name_da;
  char* name_fi;
  char* name_nl;
  char* name_ru;
  char* name_pl;
  char* name_cs;
  char* name_tr;
  char* name_tc;
  char* name_sc;
  char* name_ko;
  char* name_th;
  char* name_id;
  char* name_ar;
  char* name_pt;
} hmnData;

typedef struct _mediaNameData2 {
  char language[8];  // NUL-terminated, at most 7 characters
  char* name;        // owned (new[]), never null in a filled entry
} mediaNameData2;

typedef struct _hmnData2 {
  char* format_version;  // owned (new[]); the empty text when the file has none
  mediaNameData2 entries[32];
  uint64_t count;  // entries filled from the start
} hmnData2;

// One row of the exported language table.
typedef struct _hmnLanguage {
  const char* code;
  uint64_t flag;
} hmnLanguage;

#pragma pack(pop)

static_assert(sizeof(hmnData) == 184);
static_assert(offsetof(hmnData, format_version) == 0);
static_assert(offsetof(hmnData, name_jp) == 8);
static_assert(offsetof(hmnData, name_en) == 16);
static_assert(offsetof(hmnData, name_fr) == 24);
static_assert(offsetof(hmnData, name_it) == 32);
static_assert(offsetof(hmnData, name_de) == 40);
static_assert(offsetof(hmnData, name_es) == 48);
static_assert(offsetof(hmnData, name_sv) == 56);
static_assert(offsetof(hmnData, name_no) == 64);
static_assert(offsetof(hmnData, name_da) == 72);
static_assert(offsetof(hmnData, name_fi) == 80);
static_assert(offsetof(hmnData, name_nl) == 88);
static_assert(offsetof(hmnData, name_ru) == 96);
static_assert(offsetof(hmnData, name_pl) == 104);
static_assert(offsetof(hmnData, name_cs) == 112);
static_assert(offsetof(hmnData, name_tr) == 120);
static_assert(offsetof(hmnData, name_tc) == 128);
static_assert(offsetof(hmnData, name_sc) == 136);
static_assert(offsetof(hmnData, name_ko) == 144);
static_assert(offsetof(hmnData, name_th) == 152);
static_assert(offsetof(hmnData, name_id) == 160);
static_assert(offsetof(hmnData, name_ar) == 168);
static_assert(offsetof(hmnData, name_pt) == 176);
static_assert(sizeof(mediaNameData2) == 16);
static_assert(offsetof(mediaNameData2, language) == 0);
static_assert(offsetof(mediaNameData2, name) == 8);
static_assert(sizeof(hmnData2) == 528);
static_assert(offsetof(hmnData2, format_version) == 0);
static_assert(offsetof(hmnData2, entries) == 8);
static_assert(offsetof(hmnData2, count) == 520);
static_assert(sizeof(hmnLanguage) == 16);
static_assert(offsetof(hmnLanguage, code) == 0);
static_assert(offsetof(hmnLanguage, flag) == 8);

#define HMN_LANGUAGE_COUNT 22

extern "C" {

// The known languages with their flags ("JP" 0x1 ... "ID" 0x200000).
MEDIA_API extern const hmnLanguage hmnLanguageTable[HMN_LANGUAGE_COUNT];

// One name per known language (short names win); 0, 1, 6, 7, 8.
MEDIA_API int ReadHmnFile(const char* path, hmnData** data);
MEDIA_API int ReleaseHmnData(hmnData* data);
// Replaces the names of the languages in `*flags` (in) and reports those written (out); the file
// is replaced whole. 0, 1, 6, 3003.
MEDIA_API int WriteHmnFile(const char* path, hmnData* data, unsigned int* flags);
// Up to 32 pairs of language code and name; 0, 1, 6, 7, 8.
MEDIA_API int ReadHmnFile2(const char* path, hmnData2** data);
MEDIA_API int ReleaseHmnData2(hmnData2* data);
// Every pair of language code and name; 0, 1, 6, 7, 8.
MEDIA_API int pmdReadMediaNames(const char* path, sMediaNames** names);
MEDIA_API void pmdReleaseMediaNames(sMediaNames* names);
// Replaces the full names (and the short names, cut to 80 bytes) of the listed languages.
// 0, 1, 6, 3003.
MEDIA_API int pmdModifyMediaNames(const char* path, const sMediaNames* names);
// The flag of a language code (ignoring case); 0 for an unknown code.
MEDIA_API uint32_t GetLanguageID(const char* code);
// The slot of one language flag; false (and *name null) for any other flag.
MEDIA_API bool GetMediaName(const hmnData* data, unsigned int flag, char** name);

}  // extern "C"
