#pragma once
// 抄表器管理: the operator's desk for the hand-held reading terminal. Finds
// the port the terminal hangs on, lists and deletes the terminal's files,
// sends the chosen districts' reading rows as the exchange file and writes
// the readings the terminal brings back into the month's reading rows.
#include "Period.h"
#include "ExchangeFile.h"
#include "FormWindow.h"
#include <QString>
#include <optional>

class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class frmCBJLR : public FormWindow {
    Q_OBJECT
public:
    explicit frmCBJLR(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void findPort();
    void listFiles();
    void sendFile();
    void fetchFile();
    void deleteFile();
    // The port of portBox (1 to 4); nothing, with "串口不正确" shown, otherwise.
    std::optional<int> port();
    // The name in fileNameBox without its blanks; nothing, with a message, when
    // empty, not a plain name or not a name the terminal can hold.
    std::optional<QString> fileName();
    // The fetched file read on a thread of its own while the reading box
    // shows how far it has come; nothing when the operator cancelled.
    // Throws what the read throws.
    std::optional<QList<ExchangeFile::Row>> readFetched(const QString& path);
    void status(const QString& text);

    Period m_period; // the business period when the window opened

    QGroupBox* terminalFrame;
    QLabel *districtsExample, *districtsLabel;
    QLineEdit *districtsBox, *fileNameBox, *statusBox, *portBox;
    QListWidget* fileList;
    QPushButton *findPortButton, *listFilesButton, *sendButton, *fetchButton, *deleteButton, *exitButton;
    // The reading box: shown, application modal, while a fetched file is read.
    QDialog* frmReading;
    QLabel* lblReading;
    QProgressBar* readingProgress;
    QPushButton* cmdCancel;
};
