#include "platform/thread.h"

#include "platform/window.h"

namespace platform {

WorkerThread::~WorkerThread() { Join(); }

void WorkerThread::Join() {
  if (!m_thread.joinable()) return;
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();  // the worker let go of its own last handle; it is returning anyway
  } else {
    m_thread.join();
  }
}

ThreadHandle StartWorkerThread(ThreadProc proc, void* argument) {
  ThreadHandle handle(new WorkerThread());
  WorkerThread* worker = handle.get();
  worker->m_thread = std::thread([worker, proc, argument] {
    worker->m_exitCode = proc(argument);
    worker->m_alive.store(false);
    WakeUiThread();
  });
  return handle;
}

}  // namespace platform
