#include "document/peak_file.h"

#include <cstdio>

#include "document/document_error.h"
#include "platform/system.h"

namespace trelvox {

std::string NewPeakFilePath() {
  GUID g;
  if (FAILED(CoCreateGuid(&g)))
    throw CDocumentError("cannot name a peak file: the system gives no random GUID");
  char name[48];
  std::snprintf(name, sizeof name, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X.wpk", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return JoinPath(GetTempPath(), name);
}

}  // namespace trelvox
