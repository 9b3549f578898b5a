#include "TestSupport.h"
class tst_inspection_windows : public QObject {
    Q_OBJECT
};
QTEST_MAIN(tst_inspection_windows)
#include "tst_inspection_windows.moc"
