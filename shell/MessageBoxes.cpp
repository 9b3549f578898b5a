#include "MessageBoxes.h"
#include "Platform.h"
#include "Prompt.h"
#include "Session.h"
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QSpacerItem>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QInputDialog>
#include <QMessageBox>

namespace Prompt {

namespace {
// Room the title bar takes beside the title: the icon and the close button.
constexpr int kTitleBarButtons = 120;

class BoxHandler : public Handler {
public:
    Answer ask(const Message& m) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setText(m.text);
        // A short text must not make the box so narrow that its title is cut.
        const QString title = m.title.isEmpty() ? kProgramTitle : m.title;
        box.setWindowTitle(title);
        if (!m.detail.isEmpty()) box.setDetailedText(m.detail);
        switch (m.icon) {
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
        }
        QMessageBox::StandardButtons b;
        switch (m.buttons) {
        case Buttons::Ok: b = QMessageBox::Ok; break;
        case Buttons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
        case Buttons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
        case Buttons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case Buttons::RetryCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
        case Buttons::AbortRetryIgnore: b = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
        }
        box.setStandardButtons(b);
        // The box lays itself out anew at each setting: the room goes in last.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            const int wide = box.fontMetrics().horizontalAdvance(title) + kTitleBarButtons;
            grid->addItem(new QSpacerItem(wide, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                          grid->columnCount());
        }
        switch (box.exec()) {
        case QMessageBox::Ok: return Answer::Ok;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Retry: return Answer::Retry;
        case QMessageBox::Abort: return Answer::Abort;
        case QMessageBox::Ignore: return Answer::Ignore;
        default: break;
        }
        // Closing the box answers with its cancelling button.
        switch (m.buttons) {
        case Buttons::Ok: return Answer::Ok;
        case Buttons::YesNo: return Answer::No;
        default: return Answer::Cancel;
        }
    }

    std::optional<QString> input(const QString& text, const QString& title, const QString& initial) override
    {
        bool ok = false;
        QString v = QInputDialog::getText(QApplication::activeWindow(), title, text, QLineEdit::Normal, initial, &ok);
        if (!ok) return std::nullopt;
        return v;
    }

    std::optional<QString> secret(const QString& text, const QString& title) override
    {
        bool ok = false;
        QString v = QInputDialog::getText(QApplication::activeWindow(), title, text, QLineEdit::Password, {}, &ok);
        if (!ok) return std::nullopt;
        return v;
    }

    std::optional<QString> chooseFile(const FileRequest& r) override { return Platform::chooseFile(r); }

    std::optional<int> choose(const ChoiceRequest& r) override
    {
        QDialog dialog(QApplication::activeWindow());
        dialog.setObjectName(QStringLiteral("frmChoose"));
        dialog.setWindowTitle(r.title);
        auto* table = new QTableWidget(int(r.rows.size()), int(r.headers.size()), &dialog);
        table->setObjectName(QStringLiteral("VS"));
        table->setHorizontalHeaderLabels(r.headers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        for (int i = 0; i < r.rows.size(); ++i)
            for (int j = 0; j < r.headers.size(); ++j)
                table->setItem(i, j, new QTableWidgetItem(r.rows[i].value(j)));
        table->resizeColumnsToContents();
        table->horizontalHeader()->setStretchLastSection(true);
        if (!r.rows.isEmpty()) table->selectRow(0);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        QObject::connect(table, &QTableWidget::cellDoubleClicked, &dialog, &QDialog::accept);
        auto* layout = new QVBoxLayout(&dialog);
        if (!r.text.isEmpty()) layout->addWidget(new QLabel(r.text, &dialog));
        layout->addWidget(table);
        layout->addWidget(buttons);
        dialog.resize(560, 280);
        if (dialog.exec() != QDialog::Accepted || table->currentRow() < 0) return std::nullopt;
        return table->currentRow();
    }
};
} // namespace


void installMessageBoxes()
{
    static BoxHandler box;
    setDefaultHandler(&box);
}

} // namespace Prompt
