// The process's server module: a lock count of reasons to stay alive and the shutdown monitor
// that ends an automation-server process once the count has stayed at 0 for the time-out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace wisplets {

// The lock count of the process's module, as a window holds it: a window takes one lock for
// its lifetime, and the last window to go lets the process end without the shutdown delays.
class IModuleLock {
 public:
  virtual ~IModuleLock() = default;
  virtual long Lock() = 0;
  virtual long Unlock() = 0;
  virtual long LockCount() const = 0;
  // Sets the shutdown time-out and the final pause to 0, so the process ends as soon as the
  // count reaches 0.
  virtual void EndWithoutDelay() = 0;
};

class CServerModule : public IModuleLock {
 public:
  static constexpr uint32_t kDefaultShutdownTimeoutMs = 5000;
  static constexpr uint32_t kDefaultPauseMs = 1000;

  CServerModule() = default;
  ~CServerModule() override;
  CServerModule(const CServerModule&) = delete;
  CServerModule& operator=(const CServerModule&) = delete;

  long Lock() override;
  // Decrements the count; at 0 sets the activity flag and signals the shutdown event.
  long Unlock() override;
  long LockCount() const override { return lockCount_.load(); }
  void EndWithoutDelay() override;

  uint32_t shutdownTimeoutMs() const { return shutdownTimeoutMs_.load(); }
  void setShutdownTimeoutMs(uint32_t ms) { shutdownTimeoutMs_ = ms; }
  uint32_t pauseMs() const { return pauseMs_.load(); }
  void setPauseMs(uint32_t ms) { pauseMs_ = ms; }

  // Starts the monitor thread. `postQuit` runs on that thread when the module shuts down.
  void StartMonitor(std::function<void()> postQuit);
  // Stops a monitor that has not shut the module down yet (the process is ending anyway).
  void StopMonitor();

  // The process's one module.
  static CServerModule& Instance();

 private:
  void MonitorLoop();

  std::atomic<long> lockCount_{0};
  std::atomic<uint32_t> shutdownTimeoutMs_{kDefaultShutdownTimeoutMs};
  std::atomic<uint32_t> pauseMs_{kDefaultPauseMs};

  // The auto-reset shutdown event and the activity flag.
  std::mutex mutex_;
  std::condition_variable signal_;
  bool eventSet_ = false;
  bool activity_ = false;
  bool stopping_ = false;

  std::function<void()> postQuit_;
  std::thread monitor_;
};

}  // namespace wisplets
