#include <cstdio>
#include <stdexcept>

#include "apps/trelvox/audio_input.h"
#include "apps/trelvox/commands.h"
#include "document/wavefile.h"
#include "document/zoom_ceiling.h"

namespace trelvox {

// What a file is, then what the control reads of the file it is handed, one key=value a line.
int CmdInfo(const Args& args) {
  std::string file;
  COptionsEnd end;
  for (const std::string& a : args)
    if (!end.Ends(a)) TakeAudioFile(a, &file, end.Ended());
  if (file.empty()) throw CUsageError("no audio file given");
  const auto input = CControlInput::Open(file, TerminalConvertProgress(file));
  const CAudioFormat& f = input->Format();
  std::printf("container=%s\n", f.container.c_str());
  std::printf("encoding=%s\n", f.encoding.c_str());
  std::printf("source_channels=%d\n", f.channels);
  std::printf("source_rate=%d\n", f.rate);
  std::printf("source_bits=%d\n", f.bits);
  std::printf("source_seconds=%.9g\n", f.seconds);
  std::printf("control_reads=%s\n", input->Converted() ? "converted" : "directly");

  CWaveFileInfo info = ReadWaveFileInfo(input->Path());
  std::printf("channels=%u\n", unsigned(info.channels));
  std::printf("bits=%u\n", unsigned(info.bitsPerSample));
  std::printf("data_offset=%lld\n", static_cast<long long>(info.dataOffset));
  std::printf("data_bytes=%d\n", int(info.dataBytes));
  // The whole frames the control reads, as its frame count; the length in seconds is theirs too
  // (GetFileLengthInSeconds counts the bytes of a last partial frame as a fraction of one).
  const int32_t frames = info.dataBytes / 4;
  std::printf("frames=%d\n", int(frames));
  std::printf("seconds=%.9g\n", double(FileLengthInSeconds(frames * 4)));
  std::printf("zoom_ceiling=%d\n", int(ZoomCeilingForData(info.dataBytes)));
  return 0;
}

}  // namespace trelvox
