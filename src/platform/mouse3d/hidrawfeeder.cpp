/*
 * Moves waiting reports from a descriptor to the current Mouse3DInput reader. The notifier
 * triggers readReports(), which drains the descriptor, passes each report to translateReport() and
 * then calls processMotion() at most once. startSystemFeeders() creates such feeders for the
 * matching device nodes.
 */
#include "platform/mouse3d/hidrawfeeder.h"

#include "platform/mouse3d/mouse3dinput.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

HidRawFeeder::HidRawFeeder(int fd, quint16 vendorId, quint16 productId, bool ownsDescriptor, QObject *parent)
    : QObject(parent), m_fd(fd), m_vendorId(vendorId), m_productId(productId),
      m_ownsDescriptor(ownsDescriptor)
{
    // The loop in readReports() ends when a read would block, so a blocking descriptor would hang
    // the thread after the last report. The other flags are kept.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HidRawFeeder::readReports);
}

HidRawFeeder::~HidRawFeeder()
{
    // Goes before the close, so that it does not watch a descriptor number the system may hand out
    // again.
    delete m_notifier;
    if (m_ownsDescriptor && m_fd >= 0)
        ::close(m_fd);
}

void HidRawFeeder::readReports()
{
    // A HID report is at most 64 bytes for these devices; a larger buffer
    // keeps a longer report whole so its length is what the device sent.
    char buffer[1024];
    bool ready = false;
    bool ended = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            // With no current reader the report is still consumed, so old motion does not pile up
            // for a later one.
            Mouse3DInput *reader = Mouse3DInput::current();
            if (reader) {
                // Accumulates over the burst: one ready report among five is enough for the motion
                // round below.
                ready |= reader->translateReport(false, Mouse3DInput::DeviceHandle(m_fd), m_vendorId,
                                                 m_productId, QByteArray(buffer, int(n)));
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // 0: the device went away (or the peer closed); other errors than
        // "nothing more now" end reading too.
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (ready) {
        if (Mouse3DInput *reader = Mouse3DInput::current())
            reader->processMotion();
    }
    // A descriptor at its end stays readable, so an enabled notifier would fire without pause.
    if (ended)
        m_notifier->setEnabled(false);
}

void HidRawFeeder::startSystemFeeders()
{
    static bool started = false;
    // A call before the application object exists leaves the flag clear, so a later call can still
    // do the work.
    if (started || !QCoreApplication::instance())
        return;
    started = true;
    const QDir dev(QStringLiteral("/dev"));
    // Device nodes are not regular files, so they are listed only with the System filter.
    const QStringList nodes = dev.entryList({QStringLiteral("hidraw*")}, QDir::System);
    for (const QString &node : nodes) {
        const QByteArray path = dev.filePath(node).toLocal8Bit();
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        hidraw_devinfo info{};
        // The kernel structure holds the ids as signed 16-bit values; the cast turns -16384 back
        // into 0xC000.
        if (::ioctl(fd, HIDIOCGRAWINFO, &info) < 0 ||
            !Mouse3DInput::acceptsVendor(static_cast<quint16>(info.vendor))) {
            ::close(fd);
            continue;
        }
        // The application object owns the feeder, and the feeder closes the descriptor.
        new HidRawFeeder(fd, static_cast<quint16>(info.vendor), static_cast<quint16>(info.product), true,
                         QCoreApplication::instance());
    }
}
