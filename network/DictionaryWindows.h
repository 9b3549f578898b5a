#pragma once
// The dictionary windows of the 基础信息录入 menu, each a DictionaryGridEditor
// with its own table, numbering and layout.
#include "DictionaryGridEditor.h"

class QLabel;
class QLineEdit;

// 电价标准维护: the tariffs zd_dj; a new row is "00" for the user to overwrite.
class frmDFBZWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmDFBZWH(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void showClass();
    QLabel* lblClass;
};

// 加价项目维护: the surcharge items zd_jjxm.
class frmJJXMWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmJJXMWH(QWidget* parent = nullptr);
};

// 电价计价方式字典维护: the pricing methods zd_jjfs, one-digit codes.
class frmDJJJFSWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmDJJJFSWH(QWidget* parent = nullptr);
};

// 电表型号/类型维护: meter models zd_dbxh or meter types zd_dblx.
class frmDBXHWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmDBXHWH(QWidget* parent = nullptr);
};

// 变压器型号/类型维护: transformer models zd_byqxh or types zd_byqlx.
class frmBYQXHWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmBYQXHWH(QWidget* parent = nullptr);
};

// 功率因素维护: the power-factor adjustment table zd_glys.
class frmGLYSWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmGLYSWH(QWidget* parent = nullptr);
};

// 变损速查表: the transformer-loss quick table zd_bsb, with a filter by
// model and capacity.
class frmBSSC : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmBSSC(QWidget* parent = nullptr);

private:
    void findClicked();
    QLineEdit* txtrl;
    QLineEdit* txtxh;
};

// 固定变损维护表: the fixed monthly loss per capacity, gdbs.
class frmGDBS : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmGDBS(QWidget* parent = nullptr);
};
