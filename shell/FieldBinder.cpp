/*
 * Keeps input boxes and the current record of a record set in step. Showing goes through
 * refresh(), which hands the field's text to the show function kept with the box. Typing goes from
 * the box's own signal to write(), which stores the text in the record or keeps it on the binding
 * as refused; check() later turns a kept refusal into an exception. m_showing is set in both
 * directions, so that a shown value is not written back and a typed one is not shown again. The
 * drop-down list pairs a displayed text with a key, both read from a second record set.
 */
#include "FieldBinder.h"
#include "Columns.h"
#include "Decimal.h"
#include "Prompt.h"
#include "Recordset.h"
#include <QDate>
#include <QLineEdit>
#include <QTextEdit>

DataCombo::DataCombo(QWidget* parent) : QComboBox(parent)
{
    // QComboBox emits activated for a choice made by the user, not for setCurrentIndex, so showing
    // a record is never mistaken for a choice.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit chosen(boundText()); });
}

void DataCombo::setRowSource(Recordset* rs, const QString& listField, const QString& boundColumn)
{
    m_source = rs;
    m_list = listField;
    m_bound = boundColumn;
    refreshItems();
}

void DataCombo::refreshItems()
{
    // The key is taken before clear() and looked up again after the refill, so the choice survives
    // a changed row order; if its row is gone, nothing is selected. Signals are blocked because
    // the first item added to an empty list becomes current on the way.
    const QString keep = boundText();
    blockSignals(true);
    clear();
    if (m_source) {
        const int lf = m_source->fieldIndex(m_list);
        const int bf = m_bound.isEmpty() ? lf : m_source->fieldIndex(m_bound);
        for (int r = 0; r < m_source->recordCount(); ++r)
            addItem(m_source->textAt(r, lf).trimmed(), m_source->textAt(r, bf));
    }
    setBoundText(keep);
    blockSignals(false);
}

QString DataCombo::boundText() const
{
    if (currentIndex() < 0) return {};
    return currentData().toString();
}

void DataCombo::setBoundText(const QString& key)
{
    int found = -1;
    // The first item equal to the key, exactly or after trimming, wins: a padded "01 " finds the
    // item keyed "01". Without a match found stays -1, which clears the choice.
    for (int i = 0; i < count(); ++i)
        if (itemData(i).toString() == key || itemData(i).toString().trimmed() == key.trimmed()) {
            found = i;
            break;
        }
    setCurrentIndex(found);
}

FieldBinder::FieldBinder(Recordset* rs, QObject* parent) : QObject(parent), m_rs(rs)
{
    connect(rs, &Recordset::reset, this, &FieldBinder::refresh);
    connect(rs, &Recordset::currentChanged, this, &FieldBinder::refresh);
    // A negative record number counts as touching the current record too.
    connect(rs, &Recordset::valueChanged, this, [this](int record, int) {
        if (!m_showing && (record < 0 || record == m_rs->position())) refresh();
    });
}

void FieldBinder::write(Binding* b, const QString& text)
{
    if (!m_rs || m_showing || m_rs->position() < 0 || m_rs->position() >= m_rs->recordCount()) return;
    const int f = m_rs->fieldIndex(b->field);
    if (f < 0) return;
    // A text of the wrong type, or outside the field's domain, stays in the
    // box and out of the record; check() reports it at the save.
    if (!Recordset::fits(m_rs->fieldType(f), text)) {
        b->invalidText = text;
        b->refusal = QString();
        return;
    }
    if (const QString why = m_rs->refusal(f, text); !why.isEmpty()) {
        b->invalidText = text;
        b->refusal = why;
        return;
    }
    // An accepted text wipes an earlier refusal, so check() judges the latest text typed.
    b->invalidText = QString();
    b->refusal = QString();
    // A valueChanged arriving during setValue would otherwise refresh the box under the user's
    // hands: with format "0.00" a typed "1" would turn into "1.00" and the cursor would jump to
    // the start.
    m_showing = true; // the box already shows what was typed
    m_rs->setValue(f, text);
    m_showing = false;
}

void FieldBinder::check() const
{
    for (const Binding& b : m_bindings)
        if (!b.invalidText.isNull()) throw DataFormatError(b.field, b.invalidText, b.refusal);
}

void FieldBinder::bind(QLineEdit* box, const QString& field, const QString& format)
{
    // The format is read from the box's property at each showing, not captured. "0.00" has size 4
    // and its dot at 1, so 4 - 1 - 1 = 2 decimals; "0" has no dot and gives none. Text that does
    // not parse as a number is shown unchanged.
    Binding b{box, field, format, [box](const QString& v) {
                  QString t = v;
                  const QString format = box->property("displayFormat").toString();
                  if (!format.isEmpty() && !t.isEmpty()) {
                      auto d = Decimal::parse(t);
                      if (d) {
                          const int dot = format.indexOf(u'.');
                          t = d->toFixed(dot < 0 ? 0 : int(format.size() - dot - 1));
                      }
                  }
                  box->setText(t);
                  box->setCursorPosition(0);
              }};
    box->setProperty("displayFormat", format);
    m_bindings << b;
    connectBox(box, int(m_bindings.size() - 1), false);
}

namespace {
// The date a text gives, as stored; null when the text is not a date.
QString storedDate(const QString& text)
{
    const QString t = text.trimmed();
    // Empty but not null: clearing the box is a valid entry that empties the field, while the null
    // returned at the end means the text is no date.
    if (t.isEmpty()) return QLatin1String("");
    for (const char* format : {"yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return {};
}
}

void FieldBinder::bindDate(QLineEdit* box, const QString& field)
{
    m_bindings << Binding{box, field, {}, [box](const QString& v) {
                              box->setText(v);
                              box->setCursorPosition(0);
                          }};
    connectBox(box, int(m_bindings.size() - 1), true);
}

void FieldBinder::connectBox(QLineEdit* box, int i, bool isDate)
{
    // The lambda holds an index, not a pointer, because appending a binding may move the list's
    // elements. Bindings are only appended, so the index stays right. setText does not emit
    // textEdited, so showing a value writes nothing.
    connect(box, &QLineEdit::textEdited, this, [this, i, isDate](const QString& t) {
        if (!isDate) {
            write(&m_bindings[i], t);
            return;
        }
        // This runs on each edit. On the way to 2024-3-15, "2024-3-" is kept as refused,
        // "2024-3-1" is stored as 2024-03-01, and the final 5 replaces it with 2024-03-15.
        const QString date = storedDate(t);
        if (date.isNull()) { // reported by check() at the save
            m_bindings[i].invalidText = t;
            m_bindings[i].refusal = QString();
        }
        else write(&m_bindings[i], date);
    });
    refresh();
}

void FieldBinder::bind(QTextEdit* box, const QString& field)
{
    m_bindings << Binding{box, field, {}, [box](const QString& v) { box->setPlainText(v); }};
    const int i = m_bindings.size() - 1;
    connect(box, &QTextEdit::textChanged, this, [this, box, i] {
        // Unlike textEdited, textChanged also fires for setPlainText, so the text put in by
        // refresh() has to be kept out here.
        if (!m_showing) write(&m_bindings[i], box->toPlainText());
    });
    refresh();
}

void FieldBinder::bind(QComboBox* box, const QString& field)
{
    m_bindings << Binding{box, field, {}, [box](const QString& v) {
                              int i = box->findText(v.trimmed());
                              if (i >= 0) box->setCurrentIndex(i);
                              else if (box->isEditable()) box->setEditText(v);
                              else box->setCurrentIndex(-1);
                          }};
    const int i = m_bindings.size() - 1;
    connect(box, &QComboBox::textActivated, this, [this, i](const QString& t) { write(&m_bindings[i], t); });
    refresh();
}

void FieldBinder::bind(DataCombo* box, const QString& field)
{
    m_bindings << Binding{box, field, {}, [box](const QString& v) { box->setBoundText(v); }};
    const int i = m_bindings.size() - 1;
    connect(box, &DataCombo::chosen, this, [this, i](const QString& key) { write(&m_bindings[i], key); });
    refresh();
}

Recordset* FieldBinder::recordset() const { return m_rs.data(); }

QList<FieldBinder::Bound> FieldBinder::bound() const
{
    QList<Bound> out;
    for (const Binding& b : m_bindings)
        if (b.widget) out << Bound{b.widget.data(), b.field};
    return out;
}

void FieldBinder::refresh()
{
    if (!m_rs) return;
    m_showing = true;
    const bool has = m_rs->position() >= 0 && m_rs->position() < m_rs->recordCount();
    for (Binding& b : m_bindings) {
        if (!b.widget) continue;
        // The box is about to be overwritten with the record's value, so a refused text is
        // forgotten along with it.
        b.invalidText = QString();
        b.refusal = QString();
        const int f = m_rs->fieldIndex(b.field);
        // With no current record, or a field the record set does not have, the box is emptied.
        b.show(has && f >= 0 ? m_rs->value(f).toString() : QString());
    }
    m_showing = false;
}

void DataCombo::setRowSource(Recordset* rs, const Schema::ColumnInfo& listField) { setRowSource(rs, listField.name()); }

void DataCombo::setRowSource(Recordset* rs, const Schema::ColumnInfo& listField, const Schema::ColumnInfo& boundColumn)
{
    setRowSource(rs, listField.name(), boundColumn.name());
}

void FieldBinder::bind(QLineEdit* box, const Schema::ColumnInfo& field, const QString& format)
{
    bind(box, field.name(), format);
}

void FieldBinder::bind(QTextEdit* box, const Schema::ColumnInfo& field) { bind(box, field.name()); }

void FieldBinder::bindDate(QLineEdit* box, const Schema::ColumnInfo& field) { bindDate(box, field.name()); }

void FieldBinder::bind(QComboBox* box, const Schema::ColumnInfo& field) { bind(box, field.name()); }

void FieldBinder::bind(DataCombo* box, const Schema::ColumnInfo& field) { bind(box, field.name()); }
