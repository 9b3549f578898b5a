/*
 * Sets up a counter receipt form: the constructor hands its arguments to ReceiptForm, then adds
 * the four buttons; sizeSheet() applies the window size separately.
 */
#include "CounterReceipt.h"

CounterReceipt::CounterReceipt(const QString& name, const QString& caption, const QString& layoutPath, QWidget* parent)
    : ReceiptForm(name, caption, layoutPath, parent)
{
    addPreviewButton("Command1", QStringLiteral("预揽"));
    addPrintButton("Command2", QStringLiteral("打印"));
    addButton("Command3", QStringLiteral("帮助"));
    addCloseButton("Command4", QStringLiteral("关闭"));
}

void CounterReceipt::sizeSheet() { setClientSizeTwips(9600, 6900); }
