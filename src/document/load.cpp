// Loading a wave file: header and length, the peak file build or its reuse, the zoom ceiling.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "document/document_error.h"
#include "document/peak_file.h"
#include "document/peakwriter.h"
#include "document/wavefile.h"
#include "document/waverecord.h"
#include "document/zoom_ceiling.h"
#include "platform/file.h"
#include "platform/system.h"

namespace trelvox {

namespace {

constexpr size_t kBlockAlignment = 4096;

}  // namespace

int CWaveRecord::Load(const std::string& path) {
  // The work happens on a copy, so that a load that fails leaves this record as it was.
  CWaveRecord next(*this);
  {
    // One handle for the whole load, so that the header, the file's identity and the samples
    // are all of one file, whatever the path names meanwhile; closed before the record takes
    // the result and tells of it.
    CFile wave(path, CFile::modeRead | CFile::typeBinary);
    // Which file, as it is now: reuse takes the peak file only for this file unchanged. (Taken
    // before the first read: a change made while the load reads moves the change time past
    // what is kept here, so that the next load builds again.)
    CPeakSource source;
    CTime time;
    if (wave.GetIdentity(source.identity, time)) {
      source.path = path;
      source.time = time.GetTime();
    }
    CWaveFileInfo info = ReadWaveFileInfo(path, wave);
    if (!source.path.empty()) source.length = info.fileLength;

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
    if (!next.ReusePeaks(source)) next.BuildPeaks(wave, std::move(source));
  }
  *this = next;

  FireMessage("File Loaded");
  return 1;
}

void CWaveRecord::BuildPeaks(CFile& wave, CPeakSource source) {
  FireMessage("Building Peaks");
  FireProgressIndicator(0);

  std::string peakPath = m_peakFile.NewPath();

  CPeakFileWriter writer;
  CFileIdentity written;
  int32_t ceiling = 0;
  try {
    writer.Create(kPeakGroupFrames, peakPath);
    // A file of more than one buffer gets its whole length set aside before the first write,
    // rather than growing write by write (quicker to write and to remove), and is written
    // behind the reading: the build reads on while a full buffer is written.
    if (PeakFileLength(m_nDataBytes) > kPeakBufferBytes) {
      writer.File().Reserve(PeakFileLength(m_nDataBytes));
      writer.WriteBehind();
    }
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
      // Fewer bytes than asked for: the file ended before the data measured at the load did (it
      // was cut short under us). A file that grew meanwhile is read as long as it was.
      if (n < want)
        throw CDocumentError(m_strWavePath + ": the file was cut short while it was read: " +
                             std::to_string(sum) + " of " + std::to_string(m_nDataBytes) + " bytes");
      FireProgressIndicator(PeakBuildProgress(sum, m_nDataBytes));
      if (n == 0) break;
      // A partial frame at the end of the data is completed with zero bytes.
      size_t frames = (size_t(n) + 3) / 4;
      std::memset(block.get() + n, 0, frames * 4 - n);
      writer.PutFrames(block.get(), frames);
    }
    writer.Finish();
    writer.Close();
    // What the peak file is now: reuse takes it only while it is still that.
    CFileFind peak;
    if (!peak.FindFile(peakPath) || !peak.GetIdentity(written)) written = {};
    ceiling = ZoomCeiling();
  } catch (...) {
    writer.Remove();
    throw;
  }

  m_nZoomCeiling = m_nZoom = ceiling;
  // The peak file built before is of no further use; one this record did not build stays.
  m_peakFile.Replace(std::move(peakPath), std::move(source), written);
}

int CWaveRecord::ZoomCeiling() const { return ZoomCeilingForData(m_nDataBytes); }

int CWaveRecord::ReusePeaks(const CPeakSource& wave) {
  // The peak file must have been built from this very file (the same file, not a copy in its
  // place), unchanged since, and still be the file that build wrote, holding what it wrote.
  if (!m_peakFile.BuiltFrom(wave.path, wave.length, wave.time, wave.identity)) return 0;
  CFileFind peak;
  if (!peak.FindFile(PeakPath())) return 0;
  CTime peakTime;
  CFileIdentity peakIdentity;
  if (!peak.GetLastWriteTime(peakTime) || !peak.GetIdentity(peakIdentity)) return 0;
  if (!m_peakFile.StillAsWritten(peakIdentity)) return 0;
  if (peak.GetLength() != PeakFileLength(m_nDataBytes)) return 0;
  if (!(CTime(wave.time) < peakTime)) return 0;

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
