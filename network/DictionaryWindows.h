#pragma once
// The dictionary windows of the 基础信息录入 menu, each a DictionaryGridEditor
// with its own table, numbering and layout.
#include "DictionaryGridEditor.h"

class QLabel;
class QLineEdit;

// 电价标准维护: the tariffs (schema::Tariffs); a new row is "00" for the user to overwrite.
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

// 加价项目维护: the surcharge items (Surcharges).
class frmJJXMWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmJJXMWH(QWidget* parent = nullptr);
};

// 电价计价方式字典维护: the pricing methods (PricingModes), one-digit codes.
class frmDJJJFSWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmDJJJFSWH(QWidget* parent = nullptr);
};

// 电表型号/类型维护: meter models (MeterModels) or meter types (MeterKinds).
class frmDBXHWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmDBXHWH(QWidget* parent = nullptr);
};

// 变压器型号/类型维护: transformer models (TransformerModels) or types (TransformerKinds).
class frmBYQXHWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmBYQXHWH(QWidget* parent = nullptr);
};

// 功率因素维护: the power-factor adjustment table (PowerFactorRates).
class frmGLYSWH : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmGLYSWH(QWidget* parent = nullptr);
};

// 变损速查表: the transformer-loss quick table (TransformerLosses), with a filter by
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

// 固定变损维护表: the fixed monthly loss per capacity (FixedLosses).
class frmGDBS : public DictionaryGridEditor {
    Q_OBJECT
public:
    explicit frmGDBS(QWidget* parent = nullptr);
};
