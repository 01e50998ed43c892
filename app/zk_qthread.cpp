#include "app/zk_qthread.h"

#include <QCoreApplication>
#include <QEvent>

namespace brelka {

void waitForThread(ZkQThread* thread, QObject* receiver) {
    if (thread == nullptr) return;
    thread->requestStop();
    thread->wait();
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

}  // namespace brelka
