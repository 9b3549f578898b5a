#include "InvoiceFaces.h"
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace {
// Faces queued and not yet drawn before add() waits for the workers.
constexpr qsizetype kQueuedAtMost = 4096;
}

QImage invoicePage(double dotsPerInch)
{
    const QSizeF mm = BillFace::pictureSizeMm();
    QImage page(int(mm.width() / 25.4 * dotsPerInch), int(mm.height() / 25.4 * dotsPerInch), QImage::Format_RGB32);
    const int perMetre = int(dotsPerInch / 0.0254 + 0.5);
    page.setDotsPerMeterX(perMetre);
    page.setDotsPerMeterY(perMetre);
    return page;
}

void drawInvoiceFace(QImage& page, const QStringList& texts, InvoiceLayout layout)
{
    page.fill(Qt::white);
    QPainter painter(&page);
    PrintBillFace(painter, texts, layout);
}

void prepareFaceFonts()
{
    // The families known, and the face's font matched and measured once on
    // an image, as the workers will use it.
    QFontDatabase::families();
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(9);
    QImage probe = invoicePage();
    (void)QFontInfo(f).family();
    (void)QFontMetricsF(f, &probe).ascent();
}

FaceDrawer::FaceDrawer(InvoiceLayout layout, int threads, Drawn drawn) : m_layout(layout), m_onDrawn(std::move(drawn))
{
    prepareFaceFonts();
    // Two at most. A face costs a worker more the more workers draw at once
    // (on eight cores about 85 us alone, 105 us two at a time, 145 us four
    // at a time), and more workers take the processor from the database
    // work they are meant to stay beside: a month's district runs took
    // longer on four than on two.
    if (threads <= 0) threads = std::clamp(int(std::thread::hardware_concurrency()) / 4, 1, 2);
    for (int i = 0; i < threads; ++i) m_workers.emplace_back([this] { work(); });
}

FaceDrawer::~FaceDrawer()
{
    finish();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_queued.notify_all();
    for (std::thread& t : m_workers) t.join();
}

void FaceDrawer::queue(Face face, std::unique_lock<std::mutex>& lock)
{
    m_room.wait(lock, [this] { return qsizetype(m_queue.size()) < kQueuedAtMost; });
    face.number = m_added++;
    m_queue.push_back(std::move(face));
    m_queued.notify_one();
}

void FaceDrawer::add(const QList<QStringList>& pages)
{
    std::unique_lock lock(m_mutex);
    for (const QStringList& texts : pages) queue({0, texts, {}}, lock);
}

void FaceDrawer::add(const QList<Texts>& faces)
{
    std::unique_lock lock(m_mutex);
    for (const Texts& make : faces) queue({0, {}, make}, lock);
}

void FaceDrawer::finish()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_queue.empty() && m_busy == 0; });
}

qint64 FaceDrawer::drawn() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

qint64 FaceDrawer::drawingNs() const
{
    std::lock_guard lock(m_mutex);
    return m_ns;
}

void FaceDrawer::work()
{
    // The worker's own page and painter's device, drawn over face after face.
    QImage page = invoicePage();
    QElapsedTimer clock;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) return; // stopped, nothing left
        Face face = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_busy;
        m_room.notify_one();
        lock.unlock();
        clock.start();
        drawInvoiceFace(page, face.make ? face.make() : face.texts, m_layout);
        if (m_onDrawn) m_onDrawn(face.number, page);
        const qint64 ns = clock.nsecsElapsed();
        lock.lock();
        --m_busy;
        ++m_count;
        m_ns += ns;
        if (m_queue.empty() && m_busy == 0) m_done.notify_all();
    }
}
