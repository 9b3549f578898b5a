/*
 * Shows and edits one personnel card at a time over a Recordset, for two tables whose differences
 * lie in the settings their window classes pass to PersonCard. The constructor builds the fields
 * from those settings, and load() then reads the cards. Texts, lists and the CV travel through the
 * FieldBinder; the dates and the photo are carried by hand, out of the record set by showDates()
 * and showPhoto() and into it by the pickers' signal and pickPhoto(). Edits gather in the record
 * set until saveClicked() passes them to updateBatch(), and m_editing decides whether that button
 * opens the card or saves it.
 */
#include "Form.h"
#include "PersonCards.h"
#include "DbErrors.h"
#include "FieldBinder.h"
#include "InputFilters.h"
#include "NetworkTables.h"
#include "OrgLogic.h"
#include "Prompt.h"
#include "Recordset.h"
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// This date therefore stands for "no date" and cannot be entered as a real one.
const QDate kNoDate(1900, 1, 1); // a picker at this date shows nothing

QComboBox* list(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = Form::control<QComboBox>(parent, name);
    c->addItems(items);
    // Qt selects the first item when items go into an empty box; -1 leaves nothing chosen.
    c->setCurrentIndex(-1);
    return c;
}

QDateEdit* picker(QWidget* parent, const char* name)
{
    auto* d = Form::control<QDateEdit>(parent, name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(kDateFormat);
    d->setMinimumDate(kNoDate);
    // Qt shows this text instead of the date while the picker stands at its minimum, so the
    // minimum and kNoDate must stay the same date.
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(kNoDate);
    return d;
}
} // namespace

PersonCard::PersonCard(const PersonCardSettings& s, QWidget* parent) : FormWindow(parent), m_settings(s)
{
    setObjectName(s.name);
    setWindowTitle(s.caption);
    m_cards = Form::control<Recordset>(this, "Adodc1");
    m_cards->setTable(s.table);
    m_cards->setLocking(Recordset::Locking::BatchOptimistic);
    m_binder = new FieldBinder(m_cards, this);

    cardFrame = Form::control<QGroupBox>(this, "Frame1");
    auto* fields = new QGridLayout(cardFrame);
    int cell = 0;
    // Fills the grid two fields to a row: cell 5 goes to row 2, column 1. The order of the calls
    // is the order on the card.
    auto place = [&](const QString& label, QWidget* w) {
        Form::place(fields, cell / 2, cell % 2, label, w);
        ++cell;
    };
    // Makes a bound text box and appends it to m_texts, whose order addCard() relies on.
    auto text = [&](const PersonCardSettings::Text& t) {
        QLineEdit* box = Form::box(cardFrame, t.control);
        m_binder->bind(box, t.column);
        m_texts << box;
        return box;
    };
    // The first two texts are taken without a check, so the settings must hold at least two.
    place(s.texts[0].label, text(s.texts[0]));
    place(s.texts[1].label, text(s.texts[1]));
    sexList = list(cardFrame, "Combo1", {"男", "女"});
    place(QStringLiteral("性别"), sexList);
    bornPicker = picker(cardFrame, "DTPicker1");
    place(QStringLiteral("出生日期"), bornPicker);
    nationalityList = list(cardFrame, "Combo2", {"汉", "回", "臧", "满", "维吾尔", "蒙古", "朝鲜", "东乡", "裕固", "哈萨克", "苗",
                                                 "壮", "傣", "土", "白"});
    place(QStringLiteral("民族"), nationalityList);
    educationList = list(cardFrame, "Combo3", {"大学", "大专", "中专", "中技", "高中", "初中", "小学", "文盲"});
    place(QStringLiteral("文化程度"), educationList);
    startedPicker = picker(cardFrame, "DTPicker2");
    place(QStringLiteral("工作时间"), startedPicker);
    for (int i = 2; i < s.texts.size(); ++i) place(s.texts[i].label, text(s.texts[i]));
    // Moves on to a fresh row when the last one is half full, since the address takes a whole row.
    // Six texts end at cell 11, which becomes 12; seven end at 12, which stays. The address stands
    // in row 6 either way.
    cell += cell % 2;
    Form::place(fields, cell / 2, 0, s.address.label, text(s.address), 2);
    m_cv = Form::control<QTextEdit>(cardFrame, s.cv.control);
    // Pasted formatting is dropped, as the column takes the CV as plain text.
    m_cv->setAcceptRichText(false);
    m_binder->bind(m_cv, s.cv.column);
    Form::place(fields, cell / 2 + 1, 0, s.cv.label, m_cv, 2);
    fields->setRowStretch(cell / 2 + 1, 1);
    m_binder->bind(sexList, s.columns.sex);
    m_binder->bind(nationalityList, s.columns.nationality);
    m_binder->bind(educationList, s.columns.education);

    photoLabel = Form::control<QLabel>(this, "Image2");
    photoLabel->setFixedSize(twips(1800), twips(2400));
    photoLabel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    photoLabel->setAlignment(Qt::AlignCenter);

    buttonFrame = Form::control<QGroupBox>(this, "Frame2");
    cmdadd = Form::button(buttonFrame, "cmdadd", QStringLiteral("添加"));
    cmddel = Form::button(buttonFrame, "cmddel", QStringLiteral("删除"));
    cmdpoint = Form::button(buttonFrame, "cmdpoint", QStringLiteral("照片"));
    cmdfirst = Form::button(buttonFrame, "cmdfirst", QStringLiteral("首记录"));
    cmdpre = Form::button(buttonFrame, "cmdpre", QStringLiteral("向前"));
    cmdnext = Form::button(buttonFrame, "cmdnext", QStringLiteral("向后"));
    cmdlast = Form::button(buttonFrame, "cmdlast", QStringLiteral("末记录"));
    cmdsave = Form::button(buttonFrame, "cmdsave", QStringLiteral("修改"));
    Cmdquit = Form::button(buttonFrame, "Cmdquit", QStringLiteral("退出"));
    // The card's own buttons above, the four that move below.
    auto* buttons = new QGridLayout(buttonFrame);
    int column = 0;
    for (QPushButton* b : {cmdadd, cmddel, cmdpoint, cmdsave, Cmdquit}) buttons->addWidget(b, 0, column++);
    column = 0;
    for (QPushButton* b : {cmdfirst, cmdpre, cmdnext, cmdlast}) buttons->addWidget(b, 1, column++);

    auto* top = new QHBoxLayout;
    top->addWidget(cardFrame, 1);
    top->addWidget(photoLabel, 0, Qt::AlignTop);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top, 1);
    l->addWidget(buttonFrame);

    // The dates follow the card shown and go into it as they are picked.
    for (auto [box, field] : {std::pair{bornPicker, s.columns.born}, std::pair{startedPicker, s.columns.started}}) {
        // The init capture gives the lambda its own copy of the column name: C++17 does not let a
        // structured binding be captured directly, and the name must outlive the loop.
        connect(box, &QDateEdit::dateChanged, this, [this, field = field](const QDate& d) {
            // While showDates() sets the pickers their signal must not write back, or merely
            // looking at a card would change it; with no current card there is nothing to write
            // to.
            if (m_showing || m_cards->eof()) return;
            // A picker put back to kNoDate empties the column instead of storing 1900-01-01.
            m_cards->setValue(field, d == kNoDate ? QVariant() : QVariant(d.toString(kDateFormat)));
        });
    }
    // The binder does not know the dates and the photo, so they are refreshed here whenever the
    // cards are read again or another card becomes current.
    connect(m_cards, &Recordset::reset, this, [this] { showDates(); showPhoto(); });
    connect(m_cards, &Recordset::currentChanged, this, [this] { showDates(); showPhoto(); });
    // A negative record number is not tied to one card, so the photo is redrawn for it too. The
    // dates need no redrawing for a pick, as the picker already shows it.
    connect(m_cards, &Recordset::valueChanged, this, [this](int record, int) {
        if (record < 0 || record == m_cards->position()) showPhoto();
    });

    connect(cmdadd, &QPushButton::clicked, this, &PersonCard::addCard);
    connect(cmddel, &QPushButton::clicked, this, &PersonCard::deleteCard);
    connect(cmdpoint, &QPushButton::clicked, this, &PersonCard::pickPhoto);
    // The four move buttons pass their target unchecked and leave the limits to moveTo().
    connect(cmdfirst, &QPushButton::clicked, this, [this] { moveTo(0); });
    connect(cmdlast, &QPushButton::clicked, this, [this] { moveTo(m_cards->recordCount() - 1); });
    connect(cmdnext, &QPushButton::clicked, this, [this] { moveTo(m_cards->position() + 1); });
    connect(cmdpre, &QPushButton::clicked, this, [this] { moveTo(m_cards->position() - 1); });
    connect(cmdsave, &QPushButton::clicked, this, &PersonCard::saveClicked);
    connect(Cmdquit, &QPushButton::clicked, this, [this] { closeForm(); });
    EnterToTab(this);
    setEditing(false);
}

void PersonCard::load()
{
    setClientSizeTwips(8400, 6600);
    placeAt(m_settings.leftTwips, 200);
    DbErrors::attempt(QStringLiteral("读取卡片"), [this] {
        m_cards->setQuery(m_settings.rows);
        m_cards->requery();
        m_cards->moveFirst();
    });
}

// Disabling the frame disables every field inside it. The photo and the buttons lie outside, so
// moving, adding, deleting and choosing a photo work in either mode.
void PersonCard::setEditing(bool on)
{
    m_editing = on;
    cardFrame->setEnabled(on);
    cmdsave->setText(on ? QStringLiteral("保存") : QStringLiteral("修改"));
}

// Sets both pickers from the current card, with m_showing raised so that their dateChanged
// handlers stay quiet.
void PersonCard::showDates()
{
    m_showing = true;
    const PersonCardSettings::Columns& c = m_settings.columns;
    for (auto [box, field] : {std::pair{bornPicker, c.born}, std::pair{startedPicker, c.started}}) {
        const QDate d = QDate::fromString(m_cards->value(field).toString().trimmed(), kDateFormat);
        // Text that does not fit the format, such as "1998/05/03", shows as no date; the column
        // keeps its text until a date is picked.
        box->setDate(d.isValid() ? d : kNoDate);
    }
    m_showing = false;
}

// Draws the stored picture scaled to the label's inside, keeping its proportions. Empty bytes, or
// bytes Qt cannot decode, clear the label so that the previous card's photo does not stay.
void PersonCard::showPhoto()
{
    QPixmap p;
    const QByteArray bytes = m_cards->value(m_settings.columns.photo).toByteArray();
    if (!bytes.isEmpty() && p.loadFromData(bytes))
        photoLabel->setPixmap(p.scaled(photoLabel->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else photoLabel->clear();
}

// Within the cards only: past either end the first or last card stays.
void PersonCard::moveTo(int record)
{
    const int n = m_cards->recordCount();
    if (n == 0) return;
    // With 5 cards, a step to 5 stays at 4 and a step to -1 stays at 0. Without cards qBound would
    // get an upper limit of -1, hence the return above.
    m_cards->move(qBound(0, record, n - 1));
}

void PersonCard::addCard()
{
    // A new card starts empty: texts, lists, dates and photo alike.
    m_cards->addNew();
    // Comes before the focus: Qt gives no focus to a box inside a disabled frame.
    setEditing(true);
    m_texts[1]->setFocus(); // 身份证号
}

void PersonCard::deleteCard()
{
    if (m_cards->eof()) return; // no card
    // Read before the deletion, which may shift the current card. Deleting card 5 leads to card 3;
    // deleting card 0, 1 or 2 leads to card 0.
    const int deleted = m_cards->position();
    m_cards->deleteCurrent(); // from the table at the next 保存
    // Two cards back, as the office has always had it; never before the first.
    moveTo(deleted >= 2 ? deleted - 2 : 0);
}

// Puts the chosen file's bytes into the current card. Each early return, from no card to an
// undecodable file, comes before setValue() and so leaves the old photo and the mode alone.
void PersonCard::pickPhoto()
{
    if (m_cards->eof()) return;
    Prompt::FileRequest request;
    request.title = QStringLiteral("选择照片");
    request.folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    request.filter = QStringLiteral("图片 (*.jpg *.jpeg *.JPG *.png *.bmp)");
    const auto file = Prompt::chooseFile(request);
    if (!file) return;
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly)) {
        Prompt::show({QStringLiteral("照片文件读不出。"), QStringLiteral("提示"), Prompt::Icon::Exclamation,
                      Prompt::Buttons::Ok, f.errorString()});
        return;
    }
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty()) return; // an empty file leaves the photo as it was
    // A trial decoding only: the picture is thrown away and the file's own bytes are stored,
    // neither scaled nor encoded again.
    if (QPixmap p; !p.loadFromData(bytes)) {
        Prompt::show(QStringLiteral("所选文件不是能显示的图片。"), QStringLiteral("提示"), Prompt::Icon::Exclamation);
        return;
    }
    // The valueChanged handler redraws the label, so showPhoto() is not called here.
    m_cards->setValue(m_settings.columns.photo, bytes);
    // The photo button also works outside edit mode; turning it on makes the next click on cmdsave
    // write the photo.
    setEditing(true);
}

// Outside edit mode a click only opens the card; the next one checks the fields and writes all
// waiting changes, not just those of the card shown.
void PersonCard::saveClicked()
{
    if (!m_editing) {
        setEditing(true);
        return;
    }
    try {
        // Runs before the write, so a check that throws keeps updateBatch() from being reached.
        m_binder->check();
        m_cards->updateBatch();
    } catch (const SaveRefused& e) {
        // A card another workstation changed or removed meanwhile shows as it
        // now stands; the other changes stay, and so does edit mode.
        DbErrors::report(e);
        return;
    } catch (const DbError& e) {
        // Nothing was written; the changes stay, and so does edit mode.
        Prompt::show({QStringLiteral("数据错误,请检查数据格式"), QStringLiteral("提示"), Prompt::Icon::None,
                      Prompt::Buttons::Ok, DbErrors::detail(e)});
        DbErrors::logFailure(e, QStringLiteral("保存"));
        return;
    }
    // Reached only when neither call threw; both handlers return before it.
    setEditing(false);
}

namespace {
using schema::ElectricianCards;
using schema::StaffCards;
using T = PersonCardSettings::Text;

// The columns a card keeps besides its texts.
template <class Card> PersonCardSettings::Columns columnsOf()
{
    // The order must follow PersonCardSettings::Columns: all six are strings, so two swapped names
    // would compile and file values in the wrong columns.
    return {Card::sex.name(),  Card::nationality.name(),   Card::education.name(),
            Card::born.name(), Card::employedSince.name(), Card::photo.name()};
}
}

// The staff's card. The braces fill PersonCardSettings by position, and only the statement of
// StaffCardRows() is handed on, so it has to work without binds. The identity card must stay
// second among the texts, where addCard() puts the cursor.
Frmzg::Frmzg(QWidget* parent)
    : PersonCard({QStringLiteral("Frmzg"), QStringLiteral("职工信息管理"), StaffCards::table(),
                  OrgLogic::StaffCardRows().statement, 3000, columnsOf<StaffCards>(),
                  {T{"Text2", "职工姓名", StaffCards::name.name()}, T{"Text1", "身份证号", StaffCards::identityCard.name()},
                   T{"Text7", "籍贯", StaffCards::origin.name()}, T{"Text8", "职称", StaffCards::title.name()},
                   T{"Text9", "职务", StaffCards::post.name()}, T{"Text10", "联系电话", StaffCards::phone.name()}},
                  T{"Text4", "详细地址", StaffCards::address.name()}, T{"Text13", "个人简历", StaffCards::career.name()}},
                 parent)
{
}

// The electricians' card, with one text more than the staff's, the certificate number. The same
// control name may serve another column here: "Text4" is the origin, but the address on the
// staff's card.
FrmCDG::FrmCDG(QWidget* parent)
    : PersonCard({QStringLiteral("FrmCDG"), QStringLiteral("电工信息维护"), ElectricianCards::table(),
                  OrgLogic::ElectricianCardRows().statement, 2400, columnsOf<ElectricianCards>(),
                  {T{"Text2", "电工姓名", ElectricianCards::name.name()},
                   T{"Text1", "身份证号", ElectricianCards::identityCard.name()},
                   T{"Text4", "籍贯", ElectricianCards::origin.name()}, T{"Text8", "职称", ElectricianCards::title.name()},
                   T{"Text7", "证书编号", ElectricianCards::certificate.name()},
                   T{"Text14", "工作岗位", ElectricianCards::post.name()},
                   T{"Text10", "联系电话", ElectricianCards::phone.name()}},
                  T{"Text9", "详细住址", ElectricianCards::address.name()},
                  T{"Text3", "个人简历", ElectricianCards::career.name()}},
                 parent)
{
}
