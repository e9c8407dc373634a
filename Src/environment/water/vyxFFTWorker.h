// A thread that runs one transform at a time beside the main thread, so that the transforms of an
// ocean frame run together. The thread starts with the first transform and stays for the next frames.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "environment/water/vyxFFT2D.h"

class CFFTWorker {
public:
    CFFTWorker() = default;
    ~CFFTWorker();
    CFFTWorker(const CFFTWorker&) = delete;
    CFFTWorker& operator=(const CFFTWorker&) = delete;

    // Starts transforming `data` in place with `fft` (which needs its own plan: the FFT library's
    // plans hold work memory). Until Wait returns, neither may be touched.
    void Start(const CFFT2D& fft, SComplex* data);
    void Wait();

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const CFFT2D* m_fft = nullptr;
    SComplex* m_data = nullptr;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread;
};
