/*
 * Shows local pages chosen from a list of titles. The base window takes its name, texts and
 * title-to-file pairs from a settings object, and the classes at the end differ only in what they
 * pass. A choice goes through pageOf, which turns the title into a path in the htm folder, and
 * choose then shows either the page or a note. PageBrowser decodes local pages itself, including
 * those reached by links. The prompt blinks until the first choice.
 */
#include "Form.h"
#include "DocumentViewer.h"
#include "Clock.h"
#include "Session.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
const QColor kGreen(0, 128, 0);

// The pages come in UTF-8 or in the office's ANSI code page (GBK).
QString pageText(const QByteArray& bytes)
{
    // Stateless also makes a character cut off at the end count as an error instead of being held
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError means nothing until this
    // line is done.
    const QString text = utf8(bytes);
    // 电 in GBK is the bytes B5 E7, and B5 cannot start a UTF-8 character, so such a page falls
    // through to GBK. Plain ASCII passes here and reads the same either way.
    if (!utf8.hasError()) return text;
    QStringDecoder gbk("GBK");
    return gbk(bytes);
}

// A browser that reads the local pages (and the pages they link to) in
// their own encoding.
class PageBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override
    {
        // Only pages are decoded here; pictures and style sheets go to the base class. Returning a
        // QString rather than bytes keeps the browser from choosing an encoding itself.
        if (type == QTextDocument::HtmlResource && name.isLocalFile()) {
            QFile f(name.toLocalFile());
            if (!f.open(QIODevice::ReadOnly)) return {};
            return pageText(f.readAll());
        }
        return QTextBrowser::loadResource(type, name);
    }
};

using Titles = QList<QPair<QString, QString>>;
QPair<QString, QString> t(const char* title, const char* file) { return {QString::fromUtf8(title), QString::fromUtf8(file)}; }

DocumentSettings settings(const char* name, const char* caption, const char* prompt, const Titles& titles)
{
    return {QString::fromLatin1(name), QString::fromUtf8(caption), QString::fromUtf8(prompt), titles};
}
} // namespace

DocumentViewer::DocumentViewer(const DocumentSettings& s, QWidget* parent) : FormWindow(parent), m_settings(s)
{
    setObjectName(s.name);
    setWindowTitle(s.caption);
    promptLabel = Form::control<QLabel>(this, "Label1");
    promptLabel->setText(s.prompt);
    titleList = Form::control<QComboBox>(this, "Combo1");
    for (const auto& [title, file] : s.titles) titleList->addItem(title);
    // Adding the first title made it current; without this reset the list would open on a title
    // whose page is not loaded.
    titleList->setCurrentIndex(-1);
    titleList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    WebBrowser1 = new PageBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setOpenLinks(true);
    noteLabel = Form::control<QLabel>(this, "Label2");
    noteLabel->hide();
    cmdclose = Form::button(this, "cmdclose", QStringLiteral("关闭(&C)"));
    blinkTimer = new ClockTimer(this);
    blinkTimer->setObjectName(QStringLiteral("Timer1"));

    auto* l = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(promptLabel);
    top->addWidget(titleList);
    top->addStretch();
    top->addWidget(cmdclose);
    l->addLayout(top);
    l->addWidget(WebBrowser1, 1);
    l->addWidget(noteLabel);

    // blink tests for exact black, so the label starts from it rather than from the theme's text
    // colour.
    QPalette pal = promptLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    promptLabel->setPalette(pal);
    connect(blinkTimer, &ClockTimer::timeout, this, &DocumentViewer::blink);
    connect(titleList, &QComboBox::activated, this, &DocumentViewer::choose);
    connect(cmdclose, &QPushButton::clicked, this, [this] { closeForm(); });
    blinkTimer->start(500);
}

void DocumentViewer::load()
{
    setClientSizeTwips(10000, 7100);
    placeAt(2000, 0);
}

bool DocumentViewer::isBlinking() const { return blinkTimer->isActive(); }

void DocumentViewer::blink()
{
    QPalette pal = promptLabel->palette();
    // The label's own colour is the state: black turns green, anything else turns black.
    const bool black = pal.color(QPalette::WindowText) == QColor(Qt::black);
    pal.setColor(QPalette::WindowText, black ? kGreen : QColor(Qt::black));
    promptLabel->setPalette(pal);
}

QString DocumentViewer::pageOf(const QString& title) const
{
    for (const auto& [t, file] : m_settings.titles)
        if (t == title && !file.isEmpty()) return QDir(Paths::inProgramFolder(QStringLiteral("htm"))).filePath(file);
    // A title without a file and an unknown title both end here; 贴费标准 in frmsfzn is an example of
    // the first.
    return {};
}

void DocumentViewer::choose(int index)
{
    // The first choice ends the blinking, whatever it shows.
    blinkTimer->stop();
    if (index < 0) return;
    const QString page = pageOf(titleList->itemText(index));
    if (page.isEmpty()) {
        noteLabel->setText(QStringLiteral("本项暂无资料。"));
        noteLabel->show();
        return;
    }
    if (!QFile::exists(page)) {
        // Clears the page shown before, so it is not taken for the one that is missing.
        WebBrowser1->clear();
        noteLabel->setText(QStringLiteral("找不到资料文件：%1").arg(QDir::toNativeSeparators(page)));
        noteLabel->show();
        return;
    }
    noteLabel->hide();
    // Naming the type makes the request reach PageBrowser as HtmlResource whatever the file is
    // called.
    WebBrowser1->setSource(QUrl::fromLocalFile(page), QTextDocument::HtmlResource);
}

frmzcfg::frmzcfg(QWidget* parent)
    : DocumentViewer(settings("frmzcfg", "电力行业政策法规集", "政策法规选择→",
                              {t("中华人民共和国电力法", "电力法.htm"), t("电力供应与使用条例", "使用条例.htm"),
                               t("供电营业规则", "营业规则.htm"), t("供电监督管理办法", "管理办法.htm"),
                               t("营业区划分与管理办法", "营业区划分.htm"), t("用电检查与管理办法", "用电检查.htm"),
                               t("居民家用电器损坏处理", "处理办法.htm")}),
                     parent)
{
}

frmyygk::frmyygk(QWidget* parent)
    : DocumentViewer(settings("frmyygk", "供电所（站）概况", "操作内容选择→",
                              {t("基本概况", "基本概况.htm"), t("服务监督台", "服务监督台.htm"),
                               t("服务承诺", "服务承诺.htm")}),
                     parent)
{
}

// Title and file name are separate texts: 用户减容规程 opens 用户减容手续.htm, so a changed title needs no
// renamed file.
frmywgc::frmywgc(QWidget* parent)
    : DocumentViewer(settings("frmywgc", "业务规程", "操作内容选择→",
                              {t("用户申请新装用电", "用户申请新装或增加用电.htm"), t("用户变更用电", "用户变更用电.htm"),
                               t("用户减容规程", "用户减容手续.htm"), t("用户暂停规程", "用户暂停手续.htm"),
                               t("用户暂换规程", "用户暂换手续.htm"), t("用户暂拆规程", "用户暂拆手续.htm"),
                               t("用户移址规程", "用户移址手续.htm"), t("用户移表规程", "用户移表手续.htm"),
                               t("用户更名或过户规程", "用户更名或过户手续.htm"), t("用户分户规程", "用户分户手续.htm"),
                               t("用户并户规程", "用户并户手续.htm"), t("用户改压规程", "用户改压手续.htm"),
                               t("用户改类规程", "用户改类手续.htm"), t("用户销户规程", "用户销户手续.htm"),
                               t("依法破产规程", "破产用户手续.htm")}),
                     parent)
{
}

frmaqgl::frmaqgl(QWidget* parent)
    : DocumentViewer(settings("frmaqgl", "安全管理", "操作内容选择→",
                              {t("五个杜绝", "五个杜绝.htm"), t("五防", "五防.htm"),
                               t("六个坚定不移", "六个坚定不移.htm"), t("四个保证体系", "四个保证体系.htm"),
                               t("两票三制", "两票三制.htm"), t("三不放过", "三不放过.htm"),
                               t("严防三违", "严防三违.htm"), t("三不伤害", "三不伤害.htm"),
                               t("管理制度", "举报箱管理制度.htm")}),
                     parent)
{
}

// The last three titles have no file, so choosing one of them shows only the note.
frmsfzn::frmsfzn(QWidget* parent)
    : DocumentViewer(settings("frmsfzn", "收费指南", "操作内容选择→",
                              {t("电量电费计算指南", "电费计算指南.htm"), t("违约金", "违约金的规定.htm"),
                               t("贴费标准", ""), t("电价标准", ""), t("检验收费标准", "")}),
                     parent)
{
}
