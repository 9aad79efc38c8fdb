// The view record: construction values and copy independence.
#include <gtest/gtest.h>

#include "render/waveview.h"

namespace trelvox {

TEST(WaveViewRecord, ConstructionValues) {
  CWaveView v;
  EXPECT_EQ(v.m_nFixedEnd, -1);
  EXPECT_EQ(v.m_nActiveEnd, 0);
  EXPECT_EQ(v.m_bLoaded, 0);
  EXPECT_EQ(v.m_nPointCount, 0);
  EXPECT_EQ(v.m_nScroll, 0);
  EXPECT_TRUE(v.m_points1.empty());
  EXPECT_TRUE(v.m_points2.empty());
  EXPECT_EQ(v.m_pCtrl, nullptr);
}

TEST(WaveViewRecord, CopiesAreIndependentBothWays) {
  CWaveView src;
  for (int i = 0; i < 10; ++i) {
    src.m_points1.push_back({i, 100 + i});
    src.m_points2.push_back({i, 200 + i});
  }
  src.m_nPointCount = 10;
  src.m_strWavePath = "a.wav";
  src.m_nChannels = 2;

  CWaveView copy(src);
  EXPECT_TRUE(copy.m_points1.SharesWith(src.m_points1));  // cheap until one side changes
  ASSERT_EQ(copy.m_points1.size(), 10u);
  EXPECT_EQ(copy.m_points1[9], (CEnvelopePoint{9, 109}));
  EXPECT_EQ(copy.Channels(), 2);

  // Emptying the copy (as a fine pass on a surface does) leaves the source alone.
  copy.m_points1.clear();
  copy.m_points2.clear();
  copy.m_nPointCount = 0;
  copy.m_rcSelection = CRect(1, 2, 3, 4);
  EXPECT_EQ(src.m_points1.size(), 10u);
  EXPECT_EQ(src.m_points2[3], (CEnvelopePoint{3, 203}));
  EXPECT_EQ(src.m_nPointCount, 10);

  // Changing the source after a copy leaves the copy alone.
  CWaveView second;
  second = src;
  src.m_points1.push_back({10, 110});
  src.m_points2.clear();
  EXPECT_EQ(second.m_points1.size(), 10u);
  EXPECT_EQ(second.m_points2.size(), 10u);
  EXPECT_EQ(src.m_points1.size(), 11u);
  second.m_points1.push_back({42, 42});
  EXPECT_EQ(src.m_points1.size(), 11u);
  EXPECT_EQ(src.m_points1[10], (CEnvelopePoint{10, 110}));
  EXPECT_EQ(second.m_points1[10], (CEnvelopePoint{42, 42}));
}

}  // namespace trelvox

namespace trelvox {

TEST(WaveViewRecord, PointListsKeepOrderAcrossChunksAndRefills) {
  const size_t n = CPointList::kChunk * 2 + 5;
  std::vector<CEnvelopePoint> pts(n);
  for (size_t i = 0; i < n; ++i) pts[i] = {int32_t(i), int32_t(i * 3)};
  CPointList a;
  a.push_back({-1, -1});
  a.append(pts.data(), n);
  ASSERT_EQ(a.size(), n + 1);
  for (size_t i : {size_t(0), CPointList::kChunk - 1, CPointList::kChunk, n - 1})
    EXPECT_EQ(a[i + 1], pts[i]) << i;

  CPointList copy = a;
  a.clear();  // shared: the copy keeps every point
  EXPECT_EQ(copy.size(), n + 1);
  a.append(pts.data(), 3);
  EXPECT_EQ(copy[1], pts[0]);
  EXPECT_EQ(copy[n], pts[n - 1]);

  // A list that shares nothing is refilled in place; a later copy sees only the new points.
  copy.clear();
  EXPECT_TRUE(copy.empty());
  copy.push_back({7, 7});
  CPointList later = copy;
  EXPECT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0], (CEnvelopePoint{7, 7}));
  EXPECT_EQ(a.size(), 3u);
}

}  // namespace trelvox
