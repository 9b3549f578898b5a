#pragma once
// The picker of a report window that names its choice in the report's head:
// whenever its text changes (a pick, or the window setting it), one head
// cell becomes the fixed label followed by the shown text. It reads nothing
// itself; the window fills its list from the reports' logic.
#include "ReportChoices.h"
#include <QComboBox>

class ReportView;

class ReportStationPicker : public QComboBox {
    Q_OBJECT
public:
    ReportStationPicker(ReportView* grid, const QString& cell, const QString& label, QWidget* parent = nullptr);

    // Fill the list (shown text and key per item). Gives the number of
    // items; the first is chosen.
    int fill(const QList<ReportChoices::Choice>& choices);
    // Fill the list with the business offices (name shown, code the key). With
    // none (or a failed read, which is reported), says "尚未建立营业站信息，
    // 不能操作此模块！" and gives false: the window cannot be used.
    bool fillStations();
    // The bound key of the chosen item (its text when it has none).
    QString key() const;
    // Write the head cell now, with `label` in place of the usual one when given.
    void writeCaption(const QString& label = {});

signals:
    // The operator chose an item; its key.
    void picked(const QString& key);

private:
    ReportView* m_grid;
    QString m_cell, m_label;
};
