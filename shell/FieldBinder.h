#pragma once
// Bound fields: text boxes, choice boxes and bound lists that show a field of
// a record set's current record and write what the user types into it.
#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <functional>

namespace Schema {
struct ColumnInfo;
}
class QLineEdit;
class QTextEdit;
class Recordset;

// A drop-down list bound to a data control: its items are the rows of
// rowSource, it shows listField and its value is boundColumn (listField when
// no bound column is set).
class DataCombo : public QComboBox {
    Q_OBJECT
public:
    explicit DataCombo(QWidget* parent = nullptr);
    void setRowSource(Recordset* rs, const QString& listField, const QString& boundColumn = {});
    // The same by the columns' handles.
    void setRowSource(Recordset* rs, const Schema::ColumnInfo& listField);
    void setRowSource(Recordset* rs, const Schema::ColumnInfo& listField, const Schema::ColumnInfo& boundColumn);
    void refreshItems();                 // ComboRefresh
    QString boundText() const;           // ComboBoundText: key of the chosen item
    void setBoundText(const QString& key); // choose the item with this key; none: empty
signals:
    // The user chose an item.
    void chosen(const QString& key);

private:
    QPointer<Recordset> m_source;
    QString m_list, m_bound;
};

class FieldBinder : public QObject {
    Q_OBJECT
public:
    explicit FieldBinder(Recordset* rs, QObject* parent = nullptr);
    // A text box; `format` like "0.00" for display.
    void bind(QLineEdit* box, const QString& field, const QString& format = {});
    void bind(QTextEdit* box, const QString& field);
    // A date box: only a date (2024-03-05, 2024-3-5 or 2024/3/5) or nothing
    // is taken, stored as yyyy-MM-dd; any other text fails check().
    void bindDate(QLineEdit* box, const QString& field);
    // A plain choice box: its text is the value.
    void bind(QComboBox* box, const QString& field);
    // ComboChoiceToField: the chosen item's key goes into the field.
    void bind(DataCombo* box, const QString& field);
    // The same, the field named by its column's handle.
    void bind(QLineEdit* box, const Schema::ColumnInfo& field, const QString& format = {});
    void bind(QTextEdit* box, const Schema::ColumnInfo& field);
    void bindDate(QLineEdit* box, const Schema::ColumnInfo& field);
    void bind(QComboBox* box, const Schema::ColumnInfo& field);
    void bind(DataCombo* box, const Schema::ColumnInfo& field);
    // Show the current record again.
    void refresh();
    // The record set and the boxes bound to its fields, in the order bound
    // (what a test drives field by field).
    Recordset* recordset() const;
    struct Bound {
        QWidget* box;
        QString field;
    };
    QList<Bound> bound() const;
    // Throws DataFormatError for the first box whose text its field cannot
    // take, by type or by its column's domain (such a text is not written
    // into the record). Windows call it before they save.
    void check() const;

private:
    struct Binding {
        QPointer<QWidget> widget;
        QString field;
        QString format;
        std::function<void(const QString&)> show;
        QString invalidText; // null when the box's text is in the record
        QString refusal;     // why the field's domain refuses it (empty: its type does)
    };
    void write(Binding* b, const QString& text);
    void connectBox(QLineEdit* box, int index, bool isDate);
    QPointer<Recordset> m_rs;
    QList<Binding> m_bindings;
    bool m_showing = false;
};
