// The document state of one control: the loaded file, its peak file, zoom, scroll, the
// selection and the envelope point cache, and how a file is loaded into it.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "document/peak_file.h"
#include "document/viewowner.h"
#include "platform/types.h"

namespace trelvox {

class CDC;
class CFile;

struct CEnvelopePoint {
  int32_t x = 0;  // column, counted from the start of the file
  int32_t y = 0;  // row of the drawing surface
  friend bool operator==(const CEnvelopePoint&, const CEnvelopePoint&) = default;
};

// A list of envelope points: appended at the back, read by index, emptied at once. Points
// live in fixed-size chunks, so appending never moves the points already there. Copies share
// their points until one of them changes, so copying costs the same at any length, and a copy
// never changes its source nor the source its copy.
class CPointList {
 public:
  static constexpr size_t kChunkBits = 14;
  static constexpr size_t kChunk = size_t(1) << kChunkBits;  // points per chunk

  CPointList() = default;
  size_t size() const { return m_p ? m_p->size : 0; }
  bool empty() const { return size() == 0; }
  const CEnvelopePoint& operator[](size_t i) const { return m_p->chunks[i >> kChunkBits][i & (kChunk - 1)]; }
  void push_back(const CEnvelopePoint& pt) {
    Storage& s = Own();
    size_t at = s.size & (kChunk - 1);
    if (at == 0 && s.size == s.chunks.size() * kChunk) s.chunks.emplace_back(new CEnvelopePoint[kChunk]);
    s.chunks[s.size >> kChunkBits][at] = pt;
    ++s.size;
  }
  // Appends n points at once (the fast way to fill a long list).
  void append(const CEnvelopePoint* pts, size_t n);
  // Empties this list; other copies keep their points. A list that shares nothing keeps its
  // chunks for the next fill, so refilling at another zoom reuses the memory.
  void clear() {
    if (m_p && m_p.use_count() == 1)
      m_p->size = 0;
    else
      m_p.reset();
  }
  // Empties the list and gives its memory back.
  void release() { m_p.reset(); }
  // Whether two lists share storage (for tests and benchmarks).
  bool SharesWith(const CPointList& other) const { return m_p && m_p == other.m_p; }

 private:
  struct Storage {
    std::vector<std::unique_ptr<CEnvelopePoint[]>> chunks;
    size_t size = 0;
  };
  Storage& Own() {
    if (!m_p || m_p.use_count() > 1) Unshare();
    return *m_p;
  }
  void Unshare();
  std::shared_ptr<Storage> m_p;
};

// The view record as the document keeps it: the loaded file, its peak file, zoom, scroll, the
// selection's ends and the point cache, with loading. Its geometry (geometry/wavegeometry.h) and
// drawing (render/waveview.h) are the layers above; CWaveView, the whole record, is the one the
// control keeps. The derived layers add operations, never fields, so a record copies whole.
class CWaveRecord {
 public:
  CWaveRecord();
  CWaveRecord(const CWaveRecord& other) = default;
  CWaveRecord& operator=(const CWaveRecord& other) = default;
  virtual ~CWaveRecord();

  // Loading.
  int Load(const std::string& path);
  // Builds the peak file from the sample data of wave, the file open at m_strWavePath, which
  // source describes as it was before the build's first read.
  void BuildPeaks(CFile& wave, CPeakSource source);
  // The zoom ceiling of the loaded sample data (see ZoomCeilingForData).
  int ZoomCeiling() const;
  // Takes up the peak file built before, when it was built from the file wave describes.
  int ReusePeaks(const CPeakSource& wave);

  std::string m_strWavePath;
  // The peak file the coarse pass draws from, and whether this record built it.
  CPeakFile m_peakFile;
  int32_t m_nZoomCeiling = 0;
  int32_t m_nDataBytes = 0;
  int32_t m_nZoom = 0;
  int32_t m_nCacheZoom = 0;
  // The lane geometry the point cache's rows were computed for: ScaleHeight and area bottom.
  int32_t m_nCacheScaleHeight = 0;
  int32_t m_nCacheBottom = 0;
  uint8_t m_header[44] = {};
  // Where the sample data start in the wave file, and its format: from the chunks of a RIFF
  // wave file, from the 40-byte header of any other.
  int64_t m_nDataOffset = 40;
  uint16_t m_nChannels = 0;
  uint16_t m_nBitsPerSample = 0;
  int32_t m_bLoaded = 0;
  int32_t m_nScroll = 0;
  CPointList m_points1;
  CPointList m_points2;
  int32_t m_nPointCount = 0;
  int32_t m_nActiveEnd = 0;
  int32_t m_nFixedEnd = -1;
  CRect m_rcSelection;
  int32_t m_nGrabbedEdge = 0;
  IViewOwner* m_pCtrl = nullptr;

  // The owner's properties, or the defaults while the record is not linked to a control.
  const CViewProperties& Props() const;
  OLE_COLOR BackColor() const;
  void FireMessage(const std::string& text);
  void FireProgressIndicator(int32_t percent);

  // The path of the peak file the coarse pass draws from (empty before a load).
  const std::string& PeakPath() const { return m_peakFile.Path(); }

  // The format fields the renderer reads.
  uint16_t Channels() const { return m_nChannels; }
  uint16_t BitsPerSample() const { return m_nBitsPerSample; }
  // Whether the renderer draws an envelope: a loaded file of 16-bit samples, not mono.
  bool DrawsEnvelope() const { return m_bLoaded && BitsPerSample() == 16 && Channels() != 1; }
  // Frames of the sample data, as the geometry counts them.
  int32_t FrameCount() const { return m_nDataBytes / 4; }
};

}  // namespace trelvox
