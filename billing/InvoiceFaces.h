#pragma once
// Invoice faces drawn beside the database work. A print run records and
// commits its invoices, then hands their print texts here and goes on with
// its next job while worker threads draw the faces, each thread with its own
// image and painter. Drawing is text shaping and glyph drawing, most of an
// invoice's cost; on the workers it no longer holds the next job's
// statements.
//
// Each worker keeps one page and one painter from face to face and redraws
// only the texts that changed (FacePainter).
//
// Where a printer waits, its pages are still drawn on the window's thread,
// in job order (printInvoiceFaces): a printer is not to be shared between
// threads, and its page stays what it was. The drawers serve where no
// printer waits (a run whose faces go onto images), and a face drawn here is
// the same, to the pixel, as one drawn on the window's thread
// (drawInvoiceFace on the same image).
//
//   FaceDrawer faces(InvoiceLayout::CurrentPeriod);   // on the window's thread
//   ... a job recorded and committed ...
//   faces.add(pages);                                  // returns at once
//   ... the next job ...
//   faces.finish();                                    // every face drawn
#include "BillFace.h"
#include <QImage>
#include <QList>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A page of the invoice form's size at `dotsPerInch` (the 96-dpi screen by
// default), for a face that goes onto an image.
QImage invoicePage(double dotsPerInch = 96);
// Draws one face (print texts, as BillFace::printTexts gives them) onto
// `page`, white first, as PrintBillFace draws it on a printer. Any thread
// (after prepareFaceFonts on the window's thread).
void drawInvoiceFace(QImage& page, const QStringList& texts, InvoiceLayout layout);
// A page kept from face to face, with its painter: each face clears only
// the places whose text changed since the one before (and what overlaps
// them) and draws their new text there, figures composed from glyphs shaped
// once. The page is, to the pixel, what drawInvoiceFace draws from the same
// texts onto a fresh page. One per thread (a worker's own), made on it.
class FacePainter {
public:
    explicit FacePainter(InvoiceLayout layout, double dotsPerInch = 96);
    ~FacePainter();
    FacePainter(const FacePainter&) = delete;
    FacePainter& operator=(const FacePainter&) = delete;
    // Draws the face of `texts` (print texts) and returns the page, drawn
    // over by the next face.
    const QImage& draw(const QStringList& texts);

private:
    struct Glyphs;
    QImage m_page;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<Glyphs> m_glyphs;
    QList<QPointF> m_baseline;   // where each label's text starts, on its baseline
    QStringList m_drawn;         // the texts on the page
    QList<QRect> m_inked;        // the box around each text's ink on the page (empty: none)
};

// Resolves the faces' font on the calling thread, which must be the
// application's: the font database is filled there before any worker
// shapes text with it. FaceDrawer calls it as it starts.
void prepareFaceFonts();

class FaceDrawer {
public:
    // What is done with each face once drawn, on the worker that drew it:
    // the image is the worker's own and is drawn over by its next face. It
    // throws nothing.
    using Drawn = std::function<void(qint64 face, const QImage& page)>;
    // Starts `threads` workers (0: by the machine's cores, one or two).
    explicit FaceDrawer(InvoiceLayout layout, int threads = 0, Drawn drawn = {});
    // Waits for the faces still queued.
    ~FaceDrawer();
    FaceDrawer(const FaceDrawer&) = delete;
    FaceDrawer& operator=(const FaceDrawer&) = delete;

    // Queues a job's faces (print texts each), numbered on from the faces
    // queued before. Returns at once, unless the workers are a long way
    // behind (a few thousand faces): then it waits until they catch up, so
    // that a month of faces never piles up in memory.
    void add(const QList<QStringList>& pages);
    // Faces whose print texts are made on the worker that draws them (the
    // captions of a recorded line, say): the caller's thread only hands
    // them over. What makes them must be safe on another thread (nothing
    // that prompts: a face whose texts would tell the operator something is
    // made on the caller's thread) and throw nothing.
    using Texts = std::function<QStringList()>;
    void add(const QList<Texts>& faces);
    // Waits until every face queued is drawn.
    void finish();
    // The faces drawn so far, and the time the workers spent drawing them
    // (summed over the workers).
    qint64 drawn() const;
    qint64 drawingNs() const;
    int threads() const { return int(m_workers.size()); }

private:
    void work();
    struct Face {
        qint64 number;
        QStringList texts;
        Texts make; // or this, to make them
    };
    void queue(Face face, std::unique_lock<std::mutex>& lock);
    const InvoiceLayout m_layout;
    const Drawn m_onDrawn;
    mutable std::mutex m_mutex;
    std::condition_variable m_queued, m_room, m_done;
    std::deque<Face> m_queue;
    qint64 m_added = 0;
    qint64 m_count = 0; // faces drawn
    qint64 m_ns = 0;
    int m_busy = 0;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};
