#pragma once
// The media-quality parameter data: every mini-POP of a printer joined without end blocks, each
// ending where the size stamp of its first header says. Checks of that data (all lengths in 64
// bits, every entry within what remains) and the folder a paper type's files are expanded into.

#include <string>

// One whole data block of joined mini-POPs; a length of 0 is valid.
bool VerifyMediaQualityParamFilesData(const unsigned char* data, unsigned int length);
// One mini-POP at the start of data: its stamped length into *size.
bool VerifyMediaQualityParamData(const unsigned char* data, unsigned int remaining, unsigned int* size);
// The entries of one mini-POP fill exactly size bytes and one of them is named like "HMN".
bool VerifyMediaQualityParamDataSize(const unsigned char* data, unsigned int size);
// The length of one entry (header and padded content), 0 when it is unreadable or longer than
// what remains; *hasHmn tells whether its name contains "HMN".
unsigned int GetOneFileInfomation(const unsigned char* entry, unsigned int remaining, bool* hasHmn);

// 0 when the file exists, 31 when it does not, 1 for a null path.
int SearchFile(const char* path);
// Bytes from n to the next multiple of 512 (0 when n is one).
unsigned int GetPaddingSize(unsigned int n);

namespace velmora::pipsmedia {

// The folder of a paper type's files: "custom-media-type-velmora-" replaced by "miniPOP_". 0, or 6
// for a name that could leave its folder or name none: empty, over 255 bytes, "..", or
// holding "/", "\" or a control character.
int mediaQualityFolderName(const char* paperType, std::string* folder);

}  // namespace velmora::pipsmedia
