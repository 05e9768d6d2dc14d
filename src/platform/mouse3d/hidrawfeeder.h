#pragma once

#include <QObject>

class QSocketNotifier;

// Stands in for the Windows raw-input registration and message delivery of
// 3D mice: reads HID reports from a Linux hidraw node (or any readable file
// descriptor that delivers one report per read, such as a datagram socket)
// and hands each whole report, unchanged, to the current Mouse3DInput
// reader, which decodes them. A burst of reports available at once ends in
// one motion round, as a drained raw-input queue does.
//
// `startSystemFeeders` opens, once per process, every /dev/hidraw* node the
// user may read whose vendor (HIDIOCGRAWINFO) is an accepted 3D mouse
// vendor. Operators need read access to that node (a udev rule, see the
// README); without it the mouse is simply not read.
//
// Thread: GUI thread (QSocketNotifier).
class HidRawFeeder : public QObject
{
    Q_OBJECT
public:
    // Takes over fd (made non-blocking, closed with the feeder when
    // ownsDescriptor is true). The device handle passed to the reader is
    // the descriptor.
    HidRawFeeder(int fd, quint16 vendorId, quint16 productId, bool ownsDescriptor, QObject *parent = nullptr);
    ~HidRawFeeder() override;

    static void startSystemFeeders();

    // Reads every report that is waiting; public so that a caller can drain
    // without waiting for the notifier.
    void readReports();

private:
    int m_fd = -1;
    quint16 m_vendorId = 0;
    quint16 m_productId = 0;
    bool m_ownsDescriptor = false;
    QSocketNotifier *m_notifier = nullptr;
};
