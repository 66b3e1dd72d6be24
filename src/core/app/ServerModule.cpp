#include "app/ServerModule.h"

namespace wisplets {

CServerModule::~CServerModule() {
  StopMonitor();
}

CServerModule& CServerModule::Instance() {
  static CServerModule module;
  return module;
}

long CServerModule::Lock() {
  return ++lockCount_;
}

long CServerModule::Unlock() {
  const long count = --lockCount_;
  if (count == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    activity_ = true;
    eventSet_ = true;
    signal_.notify_all();
  }
  return count;
}

void CServerModule::EndWithoutDelay() {
  shutdownTimeoutMs_ = 0;
  pauseMs_ = 0;
}

void CServerModule::StartMonitor(std::function<void()> postQuit) {
  StopMonitor();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
    postQuit_ = std::move(postQuit);
  }
  monitor_ = std::thread([this] { MonitorLoop(); });
}

void CServerModule::StopMonitor() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    signal_.notify_all();
  }
  if (monitor_.joinable()) monitor_.join();
}

void CServerModule::MonitorLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Wait without limit for the lock count to reach 0.
    signal_.wait(lock, [this] { return eventSet_ || stopping_; });
    if (stopping_) return;
    eventSet_ = false;  // auto-reset
    // Then wait for the time-out to pass without new activity; every new signal restarts it.
    bool timedOut = false;
    while (!timedOut) {
      activity_ = false;
      const auto timeout = std::chrono::milliseconds(shutdownTimeoutMs_.load());
      timedOut = !signal_.wait_for(lock, timeout, [this] { return eventSet_ || stopping_; });
      if (stopping_) return;
      if (!timedOut) eventSet_ = false;
    }
    if (!activity_ && lockCount_.load() == 0) {
      auto postQuit = postQuit_;
      lock.unlock();
      if (postQuit) postQuit();
      return;
    }
  }
}

}  // namespace wisplets
