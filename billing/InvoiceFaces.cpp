#include "InvoiceFaces.h"
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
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

// ------------------------------------------------------------------ the kept page

namespace {
// The characters of figures, amounts, numbers and dates.
const QString kFigures = QStringLiteral("0123456789.- ");
// Pixels around a text's measured ink that its smoothed edges may touch.
constexpr int kInkMargin = 2;

// The glyphs of a text as the text engine shapes it on `device`.
QList<QGlyphRun> shaped(const QString& text, const QFont& font, QPaintDevice* device)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}
}

// The characters of figures, each shaped once: its glyph and how far it
// moves the pen. A figure's text is then its glyphs side by side, which is
// what the text engine makes of it as long as the font pairs none of them
// differently (no kerning among them): checked on every pair as the
// glyphs are taken, and if the font does, every text is shaped whole.
struct FacePainter::Glyphs {
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
        QRectF ink; // from the pen, on the baseline
    };
    QRawFont font;
    QHash<char16_t, Glyph> glyphs;

    Glyphs(const QFont& f, QPaintDevice* device)
    {
        if (!take(f, device)) glyphs.clear();
    }

    bool take(const QFont& f, QPaintDevice* device)
    {
        for (const QChar c : kFigures) {
            // The pen's move is where the next glyph stands in a pair.
            const QList<QGlyphRun> runs = shaped(QString(c) + u'0', f, device);
            if (runs.size() != 1 || runs[0].glyphIndexes().size() != 2) return false;
            const QGlyphRun& run = runs[0];
            if (glyphs.isEmpty()) font = run.rawFont();
            else if (run.rawFont() != font) return false;
            const QList<QPointF> at = run.positions();
            if (at[0].x() != 0 || at[0].y() != at[1].y()) return false;
            Glyph g;
            g.index = run.glyphIndexes()[0];
            g.advance = at[1].x();
            g.ink = font.boundingRect(g.index);
            glyphs.insert(c.unicode(), g);
        }
        for (const QChar a : kFigures)
            for (const QChar b : kFigures) {
                const QList<QGlyphRun> runs = shaped(QString(a) + b, f, device);
                if (runs.size() != 1 || runs[0].rawFont() != font) return false;
                const QList<quint32> index = runs[0].glyphIndexes();
                const QList<QPointF> at = runs[0].positions();
                if (index.size() != 2 || index[0] != glyphs[a.unicode()].index || index[1] != glyphs[b.unicode()].index
                    || at[0].x() != 0 || at[1].x() != glyphs[a.unicode()].advance || at[0].y() != at[1].y())
                    return false;
            }
        return true;
    }

    // The text as one run of glyphs from the pen, and the box of its ink;
    // false when a character of it is not a figure's.
    bool compose(const QString& text, QGlyphRun& run, QRectF& ink) const
    {
        if (glyphs.isEmpty()) return false;
        QList<quint32> index;
        QList<QPointF> at;
        index.reserve(text.size());
        at.reserve(text.size());
        qreal x = 0;
        ink = {};
        for (const QChar c : text) {
            const auto g = glyphs.constFind(c.unicode());
            if (g == glyphs.cend()) return false;
            index << g->index;
            at << QPointF(x, 0);
            ink |= g->ink.translated(x, 0);
            x += g->advance;
        }
        run.setRawFont(font);
        run.setGlyphIndexes(index);
        run.setPositions(at);
        return true;
    }
};

FacePainter::FacePainter(InvoiceLayout layout, double dotsPerInch)
    : m_page(invoicePage(dotsPerInch)), m_painter(std::make_unique<QPainter>()),
      m_drawn(BillFace::kLabels), m_inked(BillFace::kLabels)
{
    m_page.fill(Qt::white);
    m_painter->begin(&m_page);
    // The font and the places as PrintBillFace takes them.
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(9);
    m_painter->setFont(f);
    const QFontMetricsF m(m_painter->font(), m_painter->device());
    const double dotsPerMm = m_painter->device()->logicalDpiX() / 25.4;
    for (const QPointF& at : invoicePrintPositions(layout)) {
        const QPointF topLeft = at * dotsPerMm;
        m_baseline << QPointF(topLeft.x(), topLeft.y() + m.ascent());
    }
    m_glyphs = std::make_unique<Glyphs>(m_painter->font(), &m_page);
}

FacePainter::~FacePainter() = default;

const QImage& FacePainter::draw(const QStringList& texts)
{
    const int n = BillFace::kLabels;
    // The new texts, composed where they are figures, and the box of their ink.
    QList<QString> text(n);
    QList<QRect> inked(n);
    QList<QGlyphRun> runs(n);
    QList<bool> composed(n, false);
    QList<bool> dirty(n, false);
    const QRect pageRect = m_page.rect();
    const QFontMetricsF m(m_painter->font(), m_painter->device());
    for (int i = 0; i < n; ++i) {
        text[i] = texts.value(i);
        if (text[i] == m_drawn[i]) {
            inked[i] = m_inked[i];
            continue;
        }
        dirty[i] = true;
        if (text[i].isEmpty()) continue;
        QRectF ink;
        composed[i] = m_glyphs->compose(text[i], runs[i], ink);
        if (!composed[i])
            ink = m.boundingRect(text[i]) | QRectF(0, -m.ascent(), m.horizontalAdvance(text[i]), m.ascent() + m.descent());
        inked[i] = ink.translated(m_baseline[i])
                       .toAlignedRect()
                       .adjusted(-kInkMargin, -kInkMargin, kInkMargin, kInkMargin)
                       & pageRect;
    }
    // A text left as it was is drawn again where a changed one's old or new
    // ink comes near it: clearing and drawing are then as on a fresh page.
    for (bool grew = true; grew;) {
        grew = false;
        for (int k = 0; k < n; ++k) {
            if (dirty[k] || m_inked[k].isEmpty()) continue;
            for (int i = 0; i < n && !dirty[k]; ++i)
                if (dirty[i] && (m_inked[k].intersects(m_inked[i]) || m_inked[k].intersects(inked[i])))
                    dirty[k] = grew = true;
        }
    }
    for (int i = 0; i < n; ++i)
        if (dirty[i] && !m_inked[i].isEmpty()) m_painter->fillRect(m_inked[i], Qt::white);
    for (int i = 0; i < n; ++i) {
        if (!dirty[i] || text[i].isEmpty()) continue;
        QRectF ink;
        if (text[i] == m_drawn[i]) composed[i] = m_glyphs->compose(text[i], runs[i], ink);
        if (composed[i]) m_painter->drawGlyphRun(m_baseline[i], runs[i]);
        else m_painter->drawText(m_baseline[i], text[i]);
    }
    m_drawn = text;
    m_inked = inked;
    return m_page;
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
    // The worker's own page and painter, drawn over face after face.
    FacePainter painter(m_layout);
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
        const QImage& page = painter.draw(face.make ? face.make() : face.texts);
        if (m_onDrawn) m_onDrawn(face.number, page);
        const qint64 ns = clock.nsecsElapsed();
        lock.lock();
        --m_busy;
        ++m_count;
        m_ns += ns;
        if (m_queue.empty() && m_busy == 0) m_done.notify_all();
    }
}
