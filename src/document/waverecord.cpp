/*
 * Keeps envelope points in chunks that copies of a list share until one of them is written to, and
 * answers for a view record's owner. With no owner linked, properties and the background colour
 * come from defaults, and messages and progress are dropped.
 */
#include "document/waverecord.h"

#include <algorithm>

namespace trelvox {

void CPointList::Unshare() {
  auto fresh = std::make_shared<Storage>();
  if (m_p) {
    fresh->size = m_p->size;
    fresh->chunks.reserve(m_p->chunks.size());
    for (const auto& chunk : m_p->chunks) {
      // Chunks are copied whole, unused tail included, so each point keeps its index and the spare
      // room stays usable.
      fresh->chunks.emplace_back(new CEnvelopePoint[kChunk]);
      std::copy(chunk.get(), chunk.get() + kChunk, fresh->chunks.back().get());
    }
  }
  m_p = std::move(fresh);
}

void CPointList::append(const CEnvelopePoint* pts, size_t n) {
  if (n == 0) return;
  Storage& s = Own();
  while (n > 0) {
    size_t at = s.size & (kChunk - 1);
    // After clear() the size is 0 but the chunks may remain, so one is added only when all are
    // full. Appending 1000 points at size 16000 puts 384 in this chunk and 616 in the next.
    if (at == 0 && s.size == s.chunks.size() * kChunk) s.chunks.emplace_back(new CEnvelopePoint[kChunk]);
    size_t take = std::min(n, kChunk - at);
    std::copy(pts, pts + take, s.chunks[s.size >> kChunkBits].get() + at);
    s.size += take;
    pts += take;
    n -= take;
  }
}

CWaveRecord::CWaveRecord() = default;

CWaveRecord::~CWaveRecord() {
  m_points1.release();
  m_points2.release();
}

const CViewProperties& CWaveRecord::Props() const {
  static const CViewProperties defaults;
  return m_pCtrl ? m_pCtrl->Properties() : defaults;
}

OLE_COLOR CWaveRecord::BackColor() const { return m_pCtrl ? m_pCtrl->StockBackColor() : 0x8000000Fu; }

void CWaveRecord::FireMessage(const std::string& text) {
  if (m_pCtrl) m_pCtrl->FireMessage(text);
}

void CWaveRecord::FireProgressIndicator(int32_t percent) {
  if (m_pCtrl) m_pCtrl->FireProgressIndicator(percent);
}

}  // namespace trelvox
