// Worker threads whose handle tells later whether they still run.
//
// A transfer worker is started with one pointer argument and ends by itself.
// Its handle stays valid after the thread has ended and then answers "not
// alive". After the procedure returns, the wrapper wakes the user-interface
// thread, so that a loop that pumps messages until the worker has ended
// always wakes up.
//
// Thread safety: IsAlive() may be called from any thread. The handle's last
// owner joins the thread when it lets go of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace platform {

using ThreadProc = std::uint32_t (*)(void* argument);

class WorkerThread {
 public:
  ~WorkerThread();  // joins: no thread object is destroyed while joinable
  bool IsAlive() const { return m_alive.load(); }
  void Join();

 private:
  friend std::shared_ptr<WorkerThread> StartWorkerThread(ThreadProc, void*);
  WorkerThread() = default;
  std::atomic<bool> m_alive{true};
  std::uint32_t m_exitCode = 0;
  std::thread m_thread;
};

using ThreadHandle = std::shared_ptr<WorkerThread>;

// Starts `proc(argument)` on a new thread of normal priority.
ThreadHandle StartWorkerThread(ThreadProc proc, void* argument);

// True when `handle` names a worker that has not yet returned.
inline bool IsThreadAlive(const ThreadHandle& handle) { return handle && handle->IsAlive(); }

}  // namespace platform
