// ZkQThread: the application layer's thread base. Its run() calls body(), which subclasses
// override; requestStop() asks the body to end (nothing here: threads whose body can end
// early override it). waitForThread is the one way to end such a thread and finish what it
// posted.
#pragma once

#include <QThread>

class QObject;

namespace brelka {

class ZkQThread : public QThread {
public:
    explicit ZkQThread(QObject* parent = nullptr) : QThread(parent) {}

    // Asks the body to end early; nothing in the base class.
    virtual void requestStop() {}

protected:
    virtual void body() = 0;

private:
    void run() final { body(); }
};

// Ends a thread and delivers what it posted: nothing for a null thread; otherwise asks it
// to stop, waits without time limit for it to end, then delivers the queued calls posted
// to `receiver` (to every object of the calling thread when `receiver` is null), so that
// the slots connected to its finished() have run when this returns.
void waitForThread(ZkQThread* thread, QObject* receiver);

}  // namespace brelka
