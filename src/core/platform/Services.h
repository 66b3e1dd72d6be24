// The services the core uses, chosen once by the program's entry point (the real ones) or by
// a test (fakes). The core reaches the operating system only through these and through the
// free functions of the other headers in this folder.
#pragma once

#include <functional>

namespace wisplets {

// Runs work that nobody waits for on a thread of its own.
class ITaskRunner {
 public:
  virtual ~ITaskRunner() = default;
  virtual void Post(std::function<void()> task) = 0;
};

// The program's runner: one detached thread per task. Such threads end with the process, so
// the program's entry point must keep every service alive until the process ends.
class CDetachedTaskRunner : public ITaskRunner {
 public:
  void Post(std::function<void()> task) override;
};

class IRegistry;
class ITransport;
class IShell;
class IMimeDatabase;
class IRegistration;
class IUserInterface;

struct Services {
  IRegistry* registry = nullptr;
  ITransport* transport = nullptr;
  IShell* shell = nullptr;
  IMimeDatabase* mime = nullptr;
  IRegistration* registration = nullptr;
  IUserInterface* ui = nullptr;
  // Work in the background; without a runner such work runs at once on the calling thread.
  ITaskRunner* background = nullptr;
};

// The services in force. Set before any other thread starts.
const Services& CurrentServices();
void SetServices(const Services& services);

// Puts services in force for a scope and restores the previous ones afterwards.
class CScopedServices {
 public:
  explicit CScopedServices(const Services& services) : saved_(CurrentServices()) {
    SetServices(services);
  }
  ~CScopedServices() { SetServices(saved_); }
  CScopedServices(const CScopedServices&) = delete;
  CScopedServices& operator=(const CScopedServices&) = delete;

 private:
  Services saved_;
};

}  // namespace wisplets
