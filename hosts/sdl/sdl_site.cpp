#include "hosts/sdl/sdl_site.h"

#include <atomic>

namespace trelvox {

namespace {
std::atomic<uint32_t> g_timerEventType{0};
}

CSdlSite::CSdlSite() {
  m_pArrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  m_pSizeWE = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE);
}

CSdlSite::~CSdlSite() {
  Detach();
  KillAllTimers();
  if (m_pArrow) SDL_FreeCursor(m_pArrow);
  if (m_pSizeWE) SDL_FreeCursor(m_pSizeWE);
}

void CSdlSite::SetClientSize(int width, int height) {
  if (width == m_pixels.Width() && height == m_pixels.Height()) return;
  m_pixels.Resize(width < 0 ? 0 : width, height < 0 ? 0 : height);
  m_bInvalid = true;
}

// ---- timers ----

uint32_t CSdlSite::TimerEventType() {
  uint32_t type = g_timerEventType.load();
  if (type == 0) {
    type = SDL_RegisterEvents(1);
    if (type == uint32_t(-1)) type = SDL_USEREVENT;
    g_timerEventType.store(type);
  }
  return type;
}

// Runs on SDL's timer thread: it only posts an event; the main loop delivers the message.
Uint32 CSdlSite::TimerCallback(Uint32 interval, void* param) {
  SDL_Event e;
  SDL_zero(e);
  e.type = g_timerEventType.load();
  e.user.data1 = param;  // the timer's generation
  SDL_PushEvent(&e);
  return interval;
}

UINT CSdlSite::SetTimer(UINT id, UINT elapseMs) {
  if (id == 0) return 0;
  TimerEventType();
  auto it = m_timers.find(id);
  if (it != m_timers.end()) {
    SDL_RemoveTimer(it->second.sdlId);
    m_timers.erase(it);
  }
  m_dueTimers.erase(id);
  // Generations are unique, so an event of an earlier run of this id is recognised as stale.
  uint32_t generation = ++m_nGeneration;
  if (generation == 0) generation = ++m_nGeneration;
  SDL_TimerID sdlId = SDL_AddTimer(elapseMs == 0 ? 1 : elapseMs, TimerCallback,
                                   reinterpret_cast<void*>(uintptr_t(generation)));
  if (sdlId == 0) return 0;
  m_timers[id] = Timer{sdlId, generation};
  return id;
}

BOOL CSdlSite::KillTimer(UINT id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return FALSE;
  SDL_RemoveTimer(it->second.sdlId);
  m_timers.erase(it);
  // A killed timer's messages already in the queue are not delivered.
  m_dueTimers.erase(id);
  return TRUE;
}

void CSdlSite::KillAllTimers() {
  for (const auto& [id, t] : m_timers) SDL_RemoveTimer(t.sdlId);
  m_timers.clear();
  m_dueTimers.clear();
}

void CSdlSite::QueueTimerEvent(const SDL_UserEvent& event) {
  const uint32_t generation = uint32_t(reinterpret_cast<uintptr_t>(event.data1));
  for (const auto& [id, t] : m_timers) {
    if (t.generation == generation) {
      m_dueTimers.insert(id);
      return;
    }
  }
}

void CSdlSite::DeliverTimers() {
  // A handler may start or kill timers: take one due id at a time.
  while (!m_dueTimers.empty() && Control()) {
    UINT id = *m_dueTimers.begin();
    m_dueTimers.erase(m_dueTimers.begin());
    Control()->WindowProc(WM_TIMER, id, 0);
  }
}

// ---- capture and cursor ----

void CSdlSite::SetCapture() {
  m_bCapture = true;
  SDL_CaptureMouse(SDL_TRUE);  // may be unsupported; the flag is what the control asks about
}

void CSdlSite::ReleaseCapture() {
  if (!m_bCapture) return;
  m_bCapture = false;
  SDL_CaptureMouse(SDL_FALSE);
}

void CSdlSite::SetCursor(Cursor cursor) {
  CPixelSite::SetCursor(cursor);
  SDL_Cursor* c = cursor == Cursor::SizeWE ? m_pSizeWE : m_pArrow;
  if (c) SDL_SetCursor(c);
}

}  // namespace trelvox
