#include "hosts/win32/player/audio_file.h"

#include <mmreg.h>
#include <msacm.h>
#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "hosts/win32/atl_host.h"
#include "hosts/win32/player/text.h"

namespace player {

namespace {

constexpr uint16_t kPcm = WAVE_FORMAT_PCM;
constexpr uint16_t kFloat = 3;  // WAVE_FORMAT_IEEE_FLOAT
constexpr uint16_t kExtensible = 0xFFFE;
constexpr uint16_t kMp3 = 0x55;        // WAVE_FORMAT_MPEGLAYER3
constexpr size_t kBlock = 256 * 1024;  // bytes read from the source at a time

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::runtime_error Bad(const std::wstring& path, const std::string& why) {
  return std::runtime_error(Narrow(path) + ": " + why);
}

// A file opened for reading, shared with writers (a recorder may still be writing it).
class CReader {
 public:
  explicit CReader(const std::wstring& path) : m_path(path) {
    m_handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE)
      throw Bad(path, "cannot open it: " + trelvox::SystemReason(::GetLastError()));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(m_handle, &size))
      throw Bad(path, "cannot read its size: " + trelvox::SystemReason(::GetLastError()));
    m_size = uint64_t(size.QuadPart);
  }
  ~CReader() { ::CloseHandle(m_handle); }
  CReader(const CReader&) = delete;
  CReader& operator=(const CReader&) = delete;
  uint64_t Size() const { return m_size; }
  // Reads up to n bytes at offset; returns how many there were.
  size_t ReadAt(uint64_t offset, void* into, size_t n) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    if (!::SetFilePointerEx(m_handle, at, nullptr, FILE_BEGIN))
      throw Bad(m_path, "cannot read it: " + trelvox::SystemReason(::GetLastError()));
    size_t done = 0;
    while (done < n) {
      DWORD got = 0;
      const DWORD want = DWORD(std::min<size_t>(n - done, 1u << 20));
      if (!::ReadFile(m_handle, static_cast<uint8_t*>(into) + done, want, &got, nullptr))
        throw Bad(m_path, "cannot read it: " + trelvox::SystemReason(::GetLastError()));
      if (got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  std::wstring m_path;
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  uint64_t m_size = 0;
};

// The format tag that counts: an extensible format's sub-format (its GUID's first field).
uint16_t EffectiveTag(const WAVEFORMATEX& f, size_t bytes) {
  if (f.wFormatTag == kExtensible && bytes >= sizeof(WAVEFORMATEXTENSIBLE) && f.cbSize >= 22)
    return uint16_t(reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).SubFormat.Data1);
  return f.wFormatTag;
}

std::vector<uint8_t> PcmFormat(int channels, int rate, int bits) {
  std::vector<uint8_t> bytes(sizeof(WAVEFORMATEX), 0);
  auto& f = *reinterpret_cast<WAVEFORMATEX*>(bytes.data());
  f.wFormatTag = kPcm;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = DWORD(rate);
  f.wBitsPerSample = WORD(bits);
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.cbSize = 0;
  return bytes;
}

const WAVEFORMATEX& AsFormat(const std::vector<uint8_t>& bytes) {
  return *reinterpret_cast<const WAVEFORMATEX*>(bytes.data());
}

std::wstring DescribeFormat(const std::vector<uint8_t>& bytes) {
  const WAVEFORMATEX& f = AsFormat(bytes);
  const uint16_t tag = EffectiveTag(f, bytes.size());
  std::wstring kind;
  switch (tag) {
    case kPcm: kind = L"PCM, " + std::to_wstring(f.wBitsPerSample) + L"-bit"; break;
    case kFloat: kind = L"IEEE float, " + std::to_wstring(f.wBitsPerSample) + L"-bit"; break;
    case kMp3: kind = L"MP3"; break;
    default: {
      wchar_t t[40];
      std::swprintf(t, 40, L"format 0x%04X", unsigned(tag));
      kind = t;
    }
  }
  return kind + L", " + std::to_wstring(f.nChannels) + (f.nChannels == 1 ? L" channel, " : L" channels, ") +
         std::to_wstring(f.nSamplesPerSec) + L" Hz";
}

// ---- MPEG audio ----

// The first MPEG-1/2/2.5 layer III frame at or after offset whose successor follows where its
// length says: the stream's format, for the system's decoder.
bool FindMp3Frame(const std::vector<uint8_t>& b, size_t from, size_t& at, std::vector<uint8_t>& format) {
  static const int kRates1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const int kRates2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const int kHz[3][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}};
  auto parse = [&](size_t i, int& length, int& channels, int& rate, int& kbps) {
    if (i + 4 > b.size() || b[i] != 0xFF || (b[i + 1] & 0xE0) != 0xE0) return false;
    const int version = (b[i + 1] >> 3) & 3;                       // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    if (version == 1 || ((b[i + 1] >> 1) & 3) != 1) return false;  // layer III only
    const int bi = b[i + 2] >> 4, si = (b[i + 2] >> 2) & 3;
    if (bi == 0 || bi == 15 || si == 3) return false;
    kbps = version == 3 ? kRates1[bi] : kRates2[bi];
    rate = version == 3 ? (si == 0 ? 44100 : si == 1 ? 48000 : 32000) : kHz[version][si];
    const int pad = (b[i + 2] >> 1) & 1;
    length = (version == 3 ? 144 : 72) * kbps * 1000 / rate + pad;
    channels = (b[i + 3] >> 6) == 3 ? 1 : 2;
    return true;
  };
  for (size_t i = from; i + 4 <= b.size(); ++i) {
    int length = 0, channels = 0, rate = 0, kbps = 0;
    if (!parse(i, length, channels, rate, kbps)) continue;
    int l2, c2, r2, k2;
    if (!parse(i + size_t(length), l2, c2, r2, k2) || r2 != rate) continue;
    format.assign(sizeof(MPEGLAYER3WAVEFORMAT), 0);
    auto& m = *reinterpret_cast<MPEGLAYER3WAVEFORMAT*>(format.data());
    m.wfx.wFormatTag = kMp3;
    m.wfx.nChannels = WORD(channels);
    m.wfx.nSamplesPerSec = DWORD(rate);
    m.wfx.nAvgBytesPerSec = DWORD(kbps * 1000 / 8);
    m.wfx.nBlockAlign = 1;
    m.wfx.wBitsPerSample = 0;
    m.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    m.wID = MPEGLAYER3_ID_MPEG;
    m.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    m.nBlockSize = WORD(length);
    m.nFramesPerBlock = 1;
    m.nCodecDelay = 1393;
    at = i;
    return true;
  }
  return false;
}

// ---- conversion stages ----

// The player's own step: IEEE float (32- or 64-bit) or 32-bit PCM samples to 16-bit PCM of the
// same channels and rate, rounded to the nearest value and clipped. (The system's converter
// takes neither under Wine.)
class CTo16Bit {
 public:
  CTo16Bit(bool isFloat, int bytesPerSample) : m_float(isFloat), m_bytes(bytesPerSample) {}
  void Convert(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
    m_pending.insert(m_pending.end(), in, in + n);
    const size_t count = m_pending.size() / size_t(m_bytes);
    const size_t start = out.size();
    out.resize(start + count * 2);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = m_pending.data() + i * size_t(m_bytes);
      double v;
      if (m_float && m_bytes == 8) {
        double d;
        std::memcpy(&d, p, 8);
        v = d * 32768.0;
      } else if (m_float) {
        float f;
        std::memcpy(&f, p, 4);
        v = double(f) * 32768.0;
      } else {
        v = double(int32_t(Le32(p))) / 65536.0;
      }
      if (!(v == v)) v = 0;  // not a number: silence
      const long s = std::lround(std::clamp(v, -32768.0, 32767.0));
      out[start + 2 * i] = uint8_t(s & 0xFF);
      out[start + 2 * i + 1] = uint8_t((s >> 8) & 0xFF);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(count * size_t(m_bytes)));
  }

 private:
  bool m_float;
  int m_bytes;
  std::vector<uint8_t> m_pending;
};

bool AcmCanConvert(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) {
  return ::acmStreamOpen(nullptr, nullptr, const_cast<WAVEFORMATEX*>(&AsFormat(from)),
                         const_cast<WAVEFORMATEX*>(&AsFormat(to)), nullptr, 0, 0,
                         ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME) == 0;
}

// One conversion of the system's Audio Compression Manager, fed in blocks.
class CAcmStage {
 public:
  CAcmStage(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) : m_from(from), m_to(to) {
    const MMRESULT r = ::acmStreamOpen(&m_stream, nullptr, const_cast<WAVEFORMATEX*>(&AsFormat(m_from)),
                                       const_cast<WAVEFORMATEX*>(&AsFormat(m_to)), nullptr, 0, 0,
                                       ACM_STREAMOPENF_NONREALTIME);
    if (r != 0)
      throw std::runtime_error("the system's audio converter cannot convert " +
                               Narrow(DescribeFormat(m_from)) + " to " + Narrow(DescribeFormat(m_to)) +
                               " (acmStreamOpen: " + std::to_string(r) + ")");
  }
  ~CAcmStage() {
    if (m_stream) ::acmStreamClose(m_stream, 0);
  }
  CAcmStage(const CAcmStage&) = delete;
  CAcmStage& operator=(const CAcmStage&) = delete;

  void Convert(const uint8_t* in, size_t n, bool last, std::vector<uint8_t>& out) {
    m_pending.insert(m_pending.end(), in, in + n);
    for (;;) {
      // Whole blocks of the source only: the converter refuses a piece of a block.
      const size_t align = std::max<size_t>(1, AsFormat(m_from).nBlockAlign);
      const size_t take = std::min<size_t>(m_pending.size(), 64 * 1024) / align * align;
      const bool end = last && m_pending.size() - take < align;
      if (take == 0) return;  // (a piece of a block left at the end is dropped)
      DWORD room = 0;
      if (::acmStreamSize(m_stream, DWORD(take), &room, ACM_STREAMSIZEF_SOURCE) != 0 || room == 0)
        room = DWORD(take * 16 + 64 * 1024);  // enough for any decoder's output of a block
      std::vector<uint8_t> dst(room);
      std::vector<uint8_t> src(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(take));
      ACMSTREAMHEADER h{};
      h.cbStruct = sizeof h;
      h.pbSrc = src.data();
      h.cbSrcLength = DWORD(take);
      h.pbDst = dst.data();
      h.cbDstLength = room;
      MMRESULT r = ::acmStreamPrepareHeader(m_stream, &h, 0);
      if (r != 0)
        throw std::runtime_error(
            "the system's audio converter failed (acmStreamPrepareHeader: " + std::to_string(r) + ")");
      DWORD flags = end ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN;
      if (m_first) flags |= ACM_STREAMCONVERTF_START;
      r = ::acmStreamConvert(m_stream, &h, flags);
      h.cbSrcLength = DWORD(take);
      ::acmStreamUnprepareHeader(m_stream, &h, 0);
      if (r != 0)
        throw std::runtime_error(
            "the system's audio converter failed (acmStreamConvert: " + std::to_string(r) + ")");
      m_first = false;
      out.insert(out.end(), dst.begin(), dst.begin() + std::ptrdiff_t(h.cbDstLengthUsed));
      m_pending.erase(m_pending.begin(),
                      m_pending.begin() + std::ptrdiff_t(std::min<size_t>(h.cbSrcLengthUsed, take)));
      // The last piece flushes the converter; otherwise less than a block waits for more.
      if (end || h.cbSrcLengthUsed == 0) return;
    }
  }

 private:
  std::vector<uint8_t> m_from, m_to;
  HACMSTREAM m_stream = nullptr;
  std::vector<uint8_t> m_pending;
  bool m_first = true;
};

// The output: a wave header, then the samples; the header's lengths written at the end.
void WriteAll(HANDLE h, const void* data, size_t n, const std::wstring& path) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    DWORD done = 0;
    const DWORD want = DWORD(std::min<size_t>(n, 1u << 20));
    if (!::WriteFile(h, p, want, &done, nullptr) || done == 0)
      throw std::runtime_error("cannot write " + Narrow(path) + ": " +
                               trelvox::SystemReason(::GetLastError()));
    p += done;
    n -= done;
  }
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> WaveHeader(uint32_t dataBytes) {
  std::vector<uint8_t> h(44, 0);
  std::memcpy(&h[0], "RIFF", 4);
  PutLe32(&h[4], 36 + dataBytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  PutLe32(&h[16], 16);
  const std::vector<uint8_t> f = PcmFormat(2, 44100, 16);
  std::memcpy(&h[20], f.data(), 16);
  std::memcpy(&h[36], "data", 4);
  PutLe32(&h[40], dataBytes);
  return h;
}

}  // namespace

bool CAudioInfo::ControlReadsIt() const {
  const WAVEFORMATEX& f = Format();
  return riff && EffectiveTag(f, format.size()) == kPcm && f.nChannels == 2 && f.wBitsPerSample == 16 &&
         f.nSamplesPerSec == 44100 && f.nBlockAlign == 4;
}

std::wstring CAudioInfo::Describe() const { return DescribeFormat(format); }

CAudioInfo ReadAudioInfo(const std::wstring& path) {
  CReader file(path);
  CAudioInfo info;
  info.path = path;
  std::vector<uint8_t> head(std::min<uint64_t>(file.Size(), 64 * 1024));
  head.resize(file.ReadAt(0, head.data(), head.size()));
  if (head.empty()) throw Bad(path, "the file is empty");
  if (head.size() >= 12 && std::memcmp(&head[0], "RIFF", 4) == 0 && std::memcmp(&head[8], "WAVE", 4) == 0) {
    info.riff = true;
    uint64_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= file.Size()) {
      uint8_t chunk[8];
      if (file.ReadAt(at, chunk, 8) != 8) break;
      const uint32_t size = Le32(chunk + 4);
      if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
        if (size < 16)
          throw Bad(path, "damaged: its format chunk is " + std::to_string(size) + " bytes, fewer than 16");
        std::vector<uint8_t> f(std::min<uint32_t>(size, 4096));
        if (file.ReadAt(at + 8, f.data(), f.size()) != f.size())
          throw Bad(path, "damaged: its format chunk is cut short");
        // (A WAVEFORMATEX always: cbSize zero when the chunk has none.)
        if (f.size() < sizeof(WAVEFORMATEX)) f.resize(sizeof(WAVEFORMATEX), 0);
        auto& w = *reinterpret_cast<WAVEFORMATEX*>(f.data());
        if (size < 18) w.cbSize = 0;
        w.cbSize = WORD(std::min<size_t>(w.cbSize, f.size() - sizeof(WAVEFORMATEX)));
        info.format = f;
        haveFormat = true;
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        if (!haveFormat) throw Bad(path, "damaged: its data come before its format chunk");
        info.dataOffset = at + 8;
        info.dataBytes = std::min<uint64_t>(size, file.Size() - info.dataOffset);
        const WAVEFORMATEX& w = info.Format();
        if (w.nChannels == 0 || w.nSamplesPerSec == 0)
          throw Bad(path, "damaged: its format gives " + std::to_string(w.nChannels) + " channels at " +
                              std::to_string(w.nSamplesPerSec) + " Hz");
        return info;
      }
      at += 8 + uint64_t(size) + (size & 1);
    }
    throw Bad(path, haveFormat ? "damaged: a wave file without a data chunk"
                               : "damaged: a wave file without a format chunk");
  }
  // MPEG audio: after an ID3v2 tag, if any, the first frame that has a successor.
  size_t from = 0;
  if (head.size() >= 10 && std::memcmp(&head[0], "ID3", 3) == 0) {
    from = 10 + ((size_t(head[6] & 0x7F) << 21) | (size_t(head[7] & 0x7F) << 14) |
                 (size_t(head[8] & 0x7F) << 7) | size_t(head[9] & 0x7F));
    if (from + 4 > head.size()) {
      head.resize(std::min<uint64_t>(file.Size(), from + 64 * 1024));
      head.resize(file.ReadAt(0, head.data(), head.size()));
    }
  }
  size_t at = 0;
  if (FindMp3Frame(head, from, at, info.format)) {
    info.dataOffset = at;
    info.dataBytes = file.Size() - at;
    return info;
  }
  throw Bad(path, "not a wave file (no RIFF WAVE header) and not MPEG audio");
}

// ---- the temporary file ----

CTempFile::CTempFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH)
    throw std::runtime_error("cannot find the temporary folder: " + trelvox::SystemReason(::GetLastError()));
  // Owner-only: a DACL that lets this user (the token's user) in, and nobody else.
  HANDLE token = nullptr;
  std::vector<uint8_t> user;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
    ::CloseHandle(token);
  }
  if (user.empty())
    throw std::runtime_error("cannot find who the user is: " + trelvox::SystemReason(::GetLastError()));
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  std::vector<uint8_t> acl(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
  SECURITY_DESCRIPTOR sd;
  if (!::InitializeAcl(reinterpret_cast<PACL>(acl.data()), DWORD(acl.size()), ACL_REVISION) ||
      !::AddAccessAllowedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION, GENERIC_ALL, sid) ||
      !::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE))
    throw std::runtime_error("cannot make an owner-only file: " + trelvox::SystemReason(::GetLastError()));
  SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
  for (int attempt = 0; attempt < 16; ++attempt) {
    GUID g;
    ::CoCreateGuid(&g);
    wchar_t name[64];
    std::swprintf(name, 64, L"TrelvoxPlayer-%08lX%04X%04X.wav", static_cast<unsigned long>(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3));
    const std::wstring path = std::wstring(folder) + name;
    // CREATE_NEW: never a file, or a link, that is there already.
    m_handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &sa, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (m_handle != INVALID_HANDLE_VALUE) {
      m_path = path;
      return;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("cannot make " + Narrow(path) + ": " +
                               trelvox::SystemReason(::GetLastError()));
  }
  throw std::runtime_error("cannot make a new file in " + Narrow(folder));
}

CTempFile::~CTempFile() {
  CloseHandle();
  if (!m_path.empty()) ::DeleteFileW(m_path.c_str());
}

void CTempFile::CloseHandle() {
  if (m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
}

// ---- conversion ----

std::unique_ptr<CTempFile> ConvertForControl(const CAudioInfo& info,
                                             const std::function<void(int)>& progress) {
  const std::wstring& path = info.path;
  const std::vector<uint8_t> target = PcmFormat(2, 44100, 16);
  const WAVEFORMATEX& f = info.Format();
  const uint16_t tag = EffectiveTag(f, info.format.size());
  std::vector<uint8_t> current = info.format;

  // The player's own step first, where the system has none.
  std::unique_ptr<CTo16Bit> own;
  if (tag == kFloat && (f.wBitsPerSample == 32 || f.wBitsPerSample == 64)) {
    own = std::make_unique<CTo16Bit>(true, f.wBitsPerSample / 8);
  } else if (tag == kPcm && f.wBitsPerSample == 32 && f.nBlockAlign == f.nChannels * 4) {
    own = std::make_unique<CTo16Bit>(false, 4);
  } else if (tag == kFloat) {
    throw Bad(path, "IEEE float samples of " + std::to_string(f.wBitsPerSample) + " bits cannot be read");
  }
  if (own)
    current = PcmFormat(f.nChannels, int(f.nSamplesPerSec), 16);
  else if (tag == kPcm && f.wFormatTag == kExtensible)
    current =
        PcmFormat(f.nChannels, int(f.nSamplesPerSec), f.wBitsPerSample);  // the plain form for the converter

  // Then the system's: straight to the target where it can, else a step at a time (decode to
  // PCM, then the sample width, the channels, the rate).
  std::vector<std::unique_ptr<CAcmStage>> stages;
  auto step = [&](const std::vector<uint8_t>& to) {
    if (!AcmCanConvert(current, to))
      throw Bad(path, "the system's audio converter cannot convert " + Narrow(DescribeFormat(current)) +
                          " to " + Narrow(DescribeFormat(to)));
    stages.push_back(std::make_unique<CAcmStage>(current, to));
    current = to;
  };
  try {
    if (AsFormat(current).wFormatTag != kPcm) {
      if (AcmCanConvert(current, target)) {
        step(target);
      } else {
        std::vector<uint8_t> pcm(sizeof(WAVEFORMATEX), 0);
        auto& p = *reinterpret_cast<WAVEFORMATEX*>(pcm.data());
        p.wFormatTag = kPcm;
        if (::acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(&AsFormat(current)), &p, DWORD(pcm.size()),
                               ACM_FORMATSUGGESTF_WFORMATTAG) != 0)
          throw Bad(path, "this system has no decoder for " + Narrow(DescribeFormat(current)));
        p.cbSize = 0;
        step(pcm);
      }
    }
    const WAVEFORMATEX* c = &AsFormat(current);
    if (current != target && !AcmCanConvert(current, target)) {
      if (c->wBitsPerSample != 16) step(PcmFormat(c->nChannels, int(c->nSamplesPerSec), 16));
      c = &AsFormat(current);
      if (c->nChannels != 2) step(PcmFormat(2, int(c->nSamplesPerSec), 16));
      c = &AsFormat(current);
      if (c->nSamplesPerSec != 44100) step(target);
    } else if (current != target) {
      step(target);
    }
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    if (what.rfind(Narrow(path), 0) == 0) throw;
    throw Bad(path, what);
  }

  auto out = std::make_unique<CTempFile>();
  const std::vector<uint8_t> header = WaveHeader(0);
  WriteAll(out->Handle(), header.data(), header.size(), out->Path());
  uint64_t written = 0;
  auto put = [&](const std::vector<uint8_t>& samples) {
    const size_t whole = samples.size() / 4 * 4;  // (the stages give whole frames)
    if (whole == 0) return;
    if (written + whole > 0x7FFFFFFFull)
      throw Bad(
          path,
          "too long: converted, its samples would be more than the 2 GB a wave file for the control holds");
    WriteAll(out->Handle(), samples.data(), whole, out->Path());
    written += whole;
  };

  CReader file(path);
  std::vector<uint8_t> block(kBlock);
  uint64_t done = 0;
  int shown = -1;
  for (;;) {
    const size_t want = size_t(std::min<uint64_t>(kBlock, info.dataBytes - done));
    const size_t got = want ? file.ReadAt(info.dataOffset + done, block.data(), want) : 0;
    done += got;
    const bool last = got < kBlock || done >= info.dataBytes;
    std::vector<uint8_t> a, b;
    const uint8_t* p = block.data();
    size_t n = got;
    if (own) {
      own->Convert(p, n, a);
      p = a.data();
      n = a.size();
    }
    for (auto& stage : stages) {
      b.clear();
      try {
        stage->Convert(p, n, last, b);
      } catch (const std::runtime_error& e) {
        throw Bad(path, e.what());
      }
      a.swap(b);
      p = a.data();
      n = a.size();
    }
    if (!own && stages.empty()) a.assign(p, p + n);
    put(a);
    const int percent = info.dataBytes ? int(done * 100 / info.dataBytes) : 100;
    if (percent != shown && progress) progress(shown = percent);
    if (last) break;
  }
  // The lengths, now that they are known.
  const std::vector<uint8_t> final = WaveHeader(uint32_t(written));
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(out->Handle(), zero, nullptr, FILE_BEGIN))
    throw std::runtime_error("cannot write " + Narrow(out->Path()) + ": " +
                             trelvox::SystemReason(::GetLastError()));
  WriteAll(out->Handle(), final.data(), final.size(), out->Path());
  out->CloseHandle();
  return out;
}

}  // namespace player
