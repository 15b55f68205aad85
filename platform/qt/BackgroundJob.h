#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace keln {

// Long work off the window's thread (a survey, a comparison). The work runs on a thread
// of its own and hands over what it has done in a Handover value under a lock; the
// window's thread polls every 30 ms and takes it in, so that the window answers all the
// while. The work looks at the stop flag between its pieces.
template <class Handover> class BackgroundJob {
public:
    // What the work holds: the handover and the stop flag.
    class Channel {
    public:
        // Changes the handover under the lock.
        template <class Change> void hand(Change&& change) {
            const std::lock_guard lock(m_mutex);
            change(m_handover);
        }
        // Set when the window wants the work to end early.
        const std::atomic<bool>* stopFlag() const { return &m_stop; }

    private:
        friend class BackgroundJob;
        std::mutex m_mutex;
        Handover m_handover{};
        bool m_returned = false;
        std::atomic<bool> m_stop{false};
    };

    // poll runs on owner's thread, every 30 ms while a job is under way.
    BackgroundJob(QObject* owner, std::function<void()> poll) : m_poll(new QTimer(owner)) {
        m_poll->setInterval(kPollMs);
        QObject::connect(m_poll, &QTimer::timeout, owner, std::move(poll));
    }
    ~BackgroundJob() { stop(); }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs work on a thread of its own, a fresh handover, and starts polling; a job
    // under way is stopped first.
    void start(std::function<void(Channel&)> work) {
        stop();
        m_channel = std::make_shared<Channel>();
        m_worker = std::thread([channel = m_channel, work = std::move(work)] {
            work(*channel);
            const std::lock_guard lock(channel->m_mutex);
            channel->m_returned = true;
        });
        m_poll->start();
    }
    bool running() const { return m_worker.joinable(); }
    // Asks the work to end early; what it has done is still handed over and taken in.
    void requestStop() {
        if (m_channel) m_channel->m_stop = true;
    }
    // Ends the job at once: the work is asked to stop and waited for, and polling ends.
    void stop() {
        if (!m_worker.joinable()) return;
        m_channel->m_stop = true;
        m_worker.join();
        m_poll->stop();
    }
    // Runs take(handover, returned) under the lock, on the window's thread; returned: the
    // work has returned and hands over nothing more. Before the first job, nothing runs.
    template <class Take> void take(Take&& take) {
        if (!m_channel) return;
        const std::lock_guard lock(m_channel->m_mutex);
        take(m_channel->m_handover, m_channel->m_returned);
    }
    // Once the work has returned and the last of it is taken: the thread ends, polling too.
    void finish() {
        if (m_worker.joinable()) m_worker.join();
        m_poll->stop();
    }

private:
    static constexpr int kPollMs = 30;
    QTimer* m_poll;
    std::shared_ptr<Channel> m_channel;
    std::thread m_worker;
};

} // namespace keln
