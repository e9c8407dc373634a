/*
 * Runs transforms on a thread of its own. Start hands over a plan and data and sets m_busy; the
 * thread runs the job outside the lock and clears the flag; Wait blocks until it is cleared.
 */
#include "environment/water/vyxFFTWorker.h"

CFFTWorker::~CFFTWorker() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CFFTWorker::Start(const CFFT2D& fft, SComplex* data) {
    // The thread is created on the first Start and reused after that.
    if (!m_thread.joinable()) m_thread = std::thread(&CFFTWorker::Loop, this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fft = &fft;
        m_data = data;
        m_busy = true;
    }
    m_changed.notify_all();
}

void CFFTWorker::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
}

void CFFTWorker::Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_busy || m_quit; });
        // Quitting wins over a pending job, which is then dropped.
        if (m_quit) return;
        const CFFT2D* fft = m_fft;
        SComplex* data = m_data;
        // The lock is released during the transform, so the caller of Start is never held on the
        // mutex.
        lock.unlock();
        fft->Execute(data);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}
