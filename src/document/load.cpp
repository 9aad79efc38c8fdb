// Loading a wave file: header and length, the peak file build or its reuse, the zoom ceiling.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "document/peak_file.h"
#include "document/peakwriter.h"
#include "document/wavefile.h"
#include "document/waverecord.h"
#include "document/zoom_ceiling.h"
#include "platform/file.h"
#include "platform/system.h"

namespace trelvox {

namespace {

// trunc(S / T x 100) with T single precision and the quotient and product in double. No sample
// data leave nothing to read: 100 at once.
int32_t Progress(int64_t sum, float total) {
  if (!(total > 0)) return 100;
  return int32_t(std::trunc(double(sum) / double(total) * 100.0));
}

constexpr size_t kBlockAlignment = 4096;

}  // namespace

int CWaveRecord::Load(const std::string& path) {
  CWaveFileInfo info = ReadWaveFileInfo(path);

  // The work happens on a copy, so that a load that fails leaves this record as it was.
  CWaveRecord next(*this);
  next.m_strWavePath = path;
  std::memcpy(next.m_header, info.header, sizeof info.header);
  next.m_nChannels = info.channels;
  next.m_nBitsPerSample = info.bitsPerSample;
  next.m_nDataOffset = info.dataOffset;
  next.m_nDataBytes = info.dataBytes;
  next.m_bLoaded = 1;
  next.m_nScroll = 0;
  next.m_nPointCount = 0;
  next.m_nActiveEnd = 0;
  if (!next.ReusePeaks()) next.BuildPeaks();
  *this = next;

  FireMessage("File Loaded");
  return 1;
}

void CWaveRecord::BuildPeaks() {
  FireMessage("Building Peaks");
  CFile wave(m_strWavePath, CFile::modeRead | CFile::typeBinary);
  FireProgressIndicator(0);

  // Which file, as it is now: reuse takes the peak file only for this file unchanged.
  CPeakSource source;
  CFileFind find;
  CTime time;
  if (find.FindFile(m_strWavePath) && find.GetLastWriteTime(time)) {
    source.path = m_strWavePath;
    source.length = find.GetLength();
    source.time = time.GetTime();
  }

  const float total = float(m_nDataBytes);
  std::string peakPath = m_peakFile.NewPath();

  CPeakFileWriter writer;
  int32_t ceiling = 0;
  try {
    writer.Create(kPeakGroupFrames, peakPath);
    // A file of more than one buffer gets its whole length set aside before the first write,
    // rather than growing write by write (quicker to write and to remove).
    if (PeakFileLength(m_nDataBytes) > kPeakBufferBytes) writer.File().Reserve(PeakFileLength(m_nDataBytes));
    wave.Seek(m_nDataOffset, CFile::begin);
    // Starting at a page's start, so that the system's copy into it and the vector loads from
    // it never straddle two cache lines (a large allocation otherwise starts 16 bytes past one).
    struct CPageAligned {
      void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(kBlockAlignment)); }
    };
    std::unique_ptr<uint8_t[], CPageAligned> block(
        static_cast<uint8_t*>(::operator new[](kPeakBuildBlockBytes, std::align_val_t(kBlockAlignment))));
    int64_t sum = 0;
    for (;;) {
      // The sample data end where the data chunk does, whatever follows it in the file.
      const UINT want = UINT(std::clamp<int64_t>(int64_t(m_nDataBytes) - sum, 0, kPeakBuildBlockBytes));
      UINT n = want > 0 ? wave.Read(block.get(), want) : 0;
      sum += n;
      FireProgressIndicator(Progress(sum, total));
      if (n == 0) break;
      // A short read is the end of the file; its partial frame is completed with zero bytes.
      size_t frames = (size_t(n) + 3) / 4;
      std::memset(block.get() + n, 0, frames * 4 - n);
      writer.PutFrames(block.get(), frames);
    }
    writer.Finish();
    writer.Close();
    ceiling = ZoomCeiling();
  } catch (...) {
    writer.Remove();
    throw;
  }

  m_nZoomCeiling = m_nZoom = ceiling;
  // The peak file built before is of no further use; one this record did not build stays.
  m_peakFile.Replace(std::move(peakPath), std::move(source));
}

int CWaveRecord::ZoomCeiling() const { return ZoomCeilingForData(m_nDataBytes); }

int CWaveRecord::ReusePeaks() {
  CFileFind peak, wave;
  if (!peak.FindFile(PeakPath())) return 0;
  if (!wave.FindFile(m_strWavePath)) return 0;
  CTime peakTime, waveTime;
  if (!peak.GetLastWriteTime(peakTime) || !wave.GetLastWriteTime(waveTime)) return 0;
  // The peak file must have been built from this very file, unchanged since, and still hold
  // what that build wrote.
  if (!m_peakFile.BuiltFrom(m_strWavePath, wave.GetLength(), waveTime.GetTime())) return 0;
  if (peak.GetLength() != PeakFileLength(m_nDataBytes)) return 0;
  if (!(waveTime < peakTime)) return 0;

  // A link put in the peak file's place is not the file that build wrote: build anew.
  CFile file;
  try {
    file.Open(PeakPath(), CFile::modeRead | CFile::typeBinary | CFile::modeNoFollow);
  } catch (const CFileException& e) {
    if (e.IsRefusedLink()) return 0;
    throw;
  }
  file.Close();
  const int32_t c = ZoomCeiling();
  m_nZoomCeiling = m_nZoom = m_nCacheZoom = c;
  return 1;
}

}  // namespace trelvox
