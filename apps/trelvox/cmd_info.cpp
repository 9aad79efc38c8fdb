#include <cstdio>
#include <stdexcept>

#include "apps/trelvox/commands.h"
#include "document/peakwriter.h"
#include "document/wavefile.h"

namespace trelvox {

// What the control reads of a wave file when it loads it, one key=value a line.
int CmdInfo(const Args& args) {
  if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-'))
    throw std::invalid_argument("usage: trelvox info WAV");
  CWaveFileInfo info = ReadWaveFileInfo(args[0]);
  std::printf("channels=%u\n", unsigned(info.channels));
  std::printf("bits=%u\n", unsigned(info.bitsPerSample));
  std::printf("data_offset=%lld\n", static_cast<long long>(info.dataOffset));
  std::printf("data_bytes=%d\n", int(info.dataBytes));
  std::printf("frames=%d\n", int(info.dataBytes / 4));
  std::printf("seconds=%.9g\n", double(FileLengthInSeconds(info.dataBytes)));
  std::printf("zoom_ceiling=%d\n", int(ZoomCeilingForData(info.dataBytes)));
  return 0;
}

}  // namespace trelvox
